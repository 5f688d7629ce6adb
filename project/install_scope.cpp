#include "project/install_scope.h"

#include <string.h>

namespace {

const unsigned long kErrorCancelled = 1223;
const unsigned int kInstallUserExit = 1602;
const unsigned int kInstallFailure = 1603;

const char kMachineRoot[] = "HKEY_LOCAL_MACHINE";
const char kUserRoot[] = "HKEY_CURRENT_USER";

}  // namespace

const char kPerUserDefaultDir[] = "%LOCALAPPDATA%Programs\\%APPNAME%";
const char kPerMachineDefaultDir[] = "%PROGRAMFILES%%APPNAME%";

bool ParseInstallScope(const char* value, InstallScope* scope)
{
    *scope = SCOPE_PER_MACHINE;
    // *scope is already per-machine, so a rejected value leaves it there; matching is
    // case-sensitive, so "peruser" returns false.
    if (value == nullptr || value[0] == '\0' || strcmp(value, "PerMachine") == 0)
        return true;
    if (strcmp(value, "PerUser") == 0) {
        *scope = SCOPE_PER_USER;
        return true;
    }
    if (strcmp(value, "Ask") == 0) {
        *scope = SCOPE_ASK;
        return true;
    }
    return false;
}

InstallScope ChooseInstallScope(InstallScope scope, bool allUsers, bool currentUser, bool silent)
{
    if (scope != SCOPE_ASK)
        return scope;
    if (allUsers)
        return SCOPE_PER_MACHINE;
    if (currentUser)
        return SCOPE_PER_USER;
    // An Ask project with neither switch: a silent run gets per machine, an interactive one stays
    // SCOPE_ASK for the choice page.
    return silent ? SCOPE_PER_MACHINE : SCOPE_ASK;
}

unsigned int RelaunchFailureOutcome(unsigned long error)
{
    return error == kErrorCancelled ? kInstallUserExit : kInstallFailure;
}

bool NeedsElevatedRelaunch(InstallScope scope, bool elevated)
{
    return scope == SCOPE_PER_MACHINE && !elevated;
}

const char* ProposedDefaultDir(InstallScope written, InstallScope chosen, const char* defaultDir)
{
    if (written != SCOPE_ASK)
        return defaultDir ? defaultDir : written == SCOPE_PER_USER ? kPerUserDefaultDir : kPerMachineDefaultDir;
    if (chosen == SCOPE_PER_USER)
        return defaultDir && FindPlaceholder(defaultDir, IsMachineOnlyFolder) == PLACEHOLDER_COUNT ? defaultDir
                                                                                                 : kPerUserDefaultDir;
    return defaultDir ? defaultDir : kPerMachineDefaultDir;
}

PlaceholderId PersonalPlaceholder(PlaceholderId id)
{
    switch (id) {
    case PLACEHOLDER_COMMONPROGRAMS:
        return PLACEHOLDER_PROGRAMS;
    case PLACEHOLDER_COMMONDESKTOP:
        return PLACEHOLDER_DESKTOP;
    case PLACEHOLDER_COMMONAPPDATA:
        return PLACEHOLDER_LOCALAPPDATA;
    default:
        return id;
    }
}

bool IsMachineOnlyFolder(PlaceholderId id)
{
    // %COMMONDESKTOP% maps to %DESKTOP% and so gives false; %PROGRAMFILES% maps to itself and
    // gives true.
    return PlaceholderIsAllUsersFolder(id) && PersonalPlaceholder(id) == id;
}

void MoveMachineRootToUser(char* line)
{
    const size_t machine = sizeof kMachineRoot - 1;
    // Only the whole root name matches: "HKEY_LOCAL_MACHINE/Software" and a bare root change,
    // "HKEY_LOCAL_MACHINEX" does not.
    if (strncmp(line, kMachineRoot, machine) != 0 || (line[machine] != '/' && line[machine] != '\0'))
        return;
    memcpy(line, kUserRoot, sizeof kUserRoot - 1);
    // The user root is 17 bytes against 18, so the rest, NUL included, moves one byte left and the
    // line never grows.
    memmove(line + sizeof kUserRoot - 1, line + machine, strlen(line + machine) + 1);
}
