/*
 * Holds the switches and the exit code shared by the run, logs the exit code with its meaning, and
 * checks a destination path, logging why one is refused.
 */
#include "startup/unattended.h"

#include "common/path_helpers.h"
#include "common/path_rules.h"
#include "common/run_log.h"

UserSwitches g_userSwitches;
UINT g_runOutcome = ERROR_INSTALL_FAILURE;

void LogRunOutcome()
{
    const char* meaning = "failed";
    // Any code not listed here, ERROR_INSTALL_FAILURE included, reads as "failed".
    switch (g_runOutcome) {
    case ERROR_SUCCESS:
        meaning = "success";
        break;
    case ERROR_SUCCESS_REBOOT_REQUIRED:
        meaning = "success; some files go at the next restart";
        break;
    case ERROR_INSTALL_USEREXIT:
        meaning = "cancelled by the user";
        break;
    case ERROR_INSTALL_ALREADY_RUNNING:
        meaning = "another copy of the program is running";
        break;
    }
    char code[16];
    // The pieces join as "Exit code 1603 (failed)".
    wsprintfA(code, "%u (", g_runOutcome);
    LogRunEvent("Exit code ", code, meaning, ")");
}

bool IsUsableDestination(const char* path)
{
    if (!IsFullFolderPath(path)) {
        LogRunEvent("The destination is not a full path: ", path);
        return false;
    }
    if (!CanCreateFolderPath(path)) {
        LogRunEvent("The destination cannot be created: ", path);
        return false;
    }
    return true;
}
