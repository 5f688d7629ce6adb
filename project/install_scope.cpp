#include "project/install_scope.h"

#include <string.h>

namespace {

const unsigned long kErrorCancelled = 1223;
const unsigned int kInstallUserExit = 1602;
const unsigned int kInstallFailure = 1603;

}  // namespace

const char kPerUserDefaultDir[] = "%LOCALAPPDATA%Programs\\%APPNAME%";

bool ParseInstallScope(const char* value, InstallScope* scope)
{
    *scope = SCOPE_PER_MACHINE;
    if (value == nullptr || value[0] == '\0' || strcmp(value, "PerMachine") == 0)
        return true;
    if (strcmp(value, "PerUser") == 0) {
        *scope = SCOPE_PER_USER;
        return true;
    }
    return false;
}

unsigned int RelaunchFailureOutcome(unsigned long error)
{
    return error == kErrorCancelled ? kInstallUserExit : kInstallFailure;
}

bool NeedsElevatedRelaunch(InstallScope scope, bool elevated)
{
    return scope == SCOPE_PER_MACHINE && !elevated;
}
