// Whom an installation is for: everyone on the machine (the default, which needs administrator
// rights), only the user who runs it (no administrator rights, nothing outside the user's own
// folders and registry), or either, as the user chooses. Read from [Global] InstallScope by the
// setup program and the builder's check alike.
#pragma once

#include "project/placeholder_expansion.h"

enum InstallScope {
    SCOPE_PER_MACHINE,
    SCOPE_PER_USER,
    // Only as the project writes it: a run turns it into one of the two above (ChooseInstallScope,
    // then the choice page) before it installs anything.
    SCOPE_ASK,
};

// The value of [Global] InstallScope ("PerMachine", "PerUser" or "Ask", written exactly; empty
// or missing is per-machine). False for any other value, which leaves scope per-machine.
bool ParseInstallScope(const char* value, InstallScope* scope);

// The scope of a run of a project written with scope, from the switches /ALLUSERS and
// /CURRENTUSER: they choose for an Ask project (/ALLUSERS first when both are given) and are
// ignored by the others. An Ask project without either installs per machine in a silent run;
// SCOPE_ASK means the user chooses on the choice page.
InstallScope ChooseInstallScope(InstallScope scope, bool allUsers, bool currentUser, bool silent);

// True when a run of this scope must start its own program again with administrator rights
// before it changes anything.
bool NeedsElevatedRelaunch(InstallScope scope, bool elevated);

// The exit code of a run whose elevated copy could not be started, from the error of the start:
// 1602 (cancelled by the user) when the user refused the administrator prompt
// (ERROR_CANCELLED, 1223), 1603 (failed) otherwise.
unsigned int RelaunchFailureOutcome(unsigned long error);

// The destination proposed to a per-user installation whose project names no DefaultDir, and to
// a per-machine one.
extern const char kPerUserDefaultDir[];
extern const char kPerMachineDefaultDir[];

// The DefaultDir text a run proposes, before expansion: defaultDir as written (null when the
// project has none) or the default of the scope the project is written with (written) and the
// run installs with (chosen): kPerMachineDefaultDir or kPerUserDefaultDir;
// per user it proposes kPerUserDefaultDir in place of a DefaultDir that names a folder only
// administrators may write to (IsMachineOnlyFolder).
const char* ProposedDefaultDir(InstallScope written, InstallScope chosen, const char* defaultDir);

// A per-user installation of an Ask project writes what the project puts in all users' places
// into the user's own: the all-users Start menu, desktop and application data become the user's
// Start menu, desktop and local application data (ProgramData does not roam, nor does
// %LOCALAPPDATA%). Other placeholders stay.
PlaceholderId PersonalPlaceholder(PlaceholderId id);

// The folders only administrators may write to that have no personal counterpart:
// %PROGRAMFILES%, %WINDOWS%, %SYSTEM% and the 32-bit %PROGRAMFILESX86%, %SYSTEMX86%.
bool IsMachineOnlyFolder(PlaceholderId id);

// The same installation's registry lines: an expanded line ("ROOT/key..." of [SysRegUninstall],
// [SysRegInt], [SysRegString]) under HKEY_LOCAL_MACHINE names HKEY_CURRENT_USER instead, changed
// in place (the name is shorter); other roots stay.
void MoveMachineRootToUser(char* line);
