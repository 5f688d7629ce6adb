// Whom an installation is for: everyone on the machine (the default, which needs administrator
// rights) or only the user who runs it (no administrator rights, nothing outside the user's own
// folders and registry). Read from [Global] InstallScope by the setup program and the builder's
// check alike.
#pragma once

enum InstallScope {
    SCOPE_PER_MACHINE,
    SCOPE_PER_USER,
};

// The value of [Global] InstallScope ("PerMachine" or "PerUser", written exactly; empty or
// missing is per-machine). False for any other value, which leaves scope per-machine.
bool ParseInstallScope(const char* value, InstallScope* scope);

// True when a run of this scope must start its own program again with administrator rights
// before it changes anything.
bool NeedsElevatedRelaunch(InstallScope scope, bool elevated);

// The exit code of a run whose elevated copy could not be started, from the error of the start:
// 1602 (cancelled by the user) when the user refused the administrator prompt
// (ERROR_CANCELLED, 1223), 1603 (failed) otherwise.
unsigned int RelaunchFailureOutcome(unsigned long error);

// The destination proposed to a per-user installation whose project names no DefaultDir.
extern const char kPerUserDefaultDir[];
