#include "startup/elevation.h"

#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/run_log.h"
#include "common/test_hooks.h"
#include "common/win_owners.h"
#include "project/install_scope.h"
#include "startup/globals.h"

namespace {

char* g_keptSwitches;

}  // namespace

void KeepSwitchesForRelaunch(const char* commandLine)
{
    free(g_keptSwitches);
    g_keptSwitches = _strdup(commandLine);
}

DWORD RunElevatedCopy(HANDLE mutex, const char* choiceSwitch, bool* refused)
{
    LogRunEvent("Starting the program again with administrator rights");
    const char* choice = choiceSwitch ? choiceSwitch : "";
    HeapString switches(static_cast<char*>(malloc(strlen(choice) + strlen(g_keptSwitches) + 2)));
    if (!switches.Get())
        return ERROR_INSTALL_FAILURE;
    strcpy(switches.Get(), choice);
    if (choice[0])
        strcat(switches.Get(), " ");
    strcat(switches.Get(), g_keptSwitches);
    ClearTestHook(kAsInvokerHook);
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "runas";
    // The one place the program needs its own path rather than its open file: Windows starts
    // a file by name.
    info.lpFile = g_programPath;
    info.lpParameters = switches.Get();
    info.nShow = SW_SHOWNORMAL;
    // The copy is this program in the same role: it must not find the mutex.
    CloseHandle(mutex);
    if (!ShellExecuteExA(&info)) {
        DWORD error = GetLastError();
        LogRunEvent(error == ERROR_CANCELLED ? "The administrator prompt was refused"
                                             : "The program could not be started again");
        if (error == ERROR_CANCELLED && refused) {
            // Held until the process ends, as WinMain's was.
            CreateMutexA(NULL, FALSE, kSingleInstanceMutex);
            if (GetLastError() == ERROR_ALREADY_EXISTS)
                return ERROR_INSTALL_ALREADY_RUNNING;
            *refused = true;
        }
        return RelaunchFailureOutcome(error);
    }
    ObjectHandle process(info.hProcess);
    DWORD exitCode = ERROR_INSTALL_FAILURE;
    if (process.IsOpen()) {
        WaitForSingleObject(process.Get(), INFINITE);
        GetExitCodeProcess(process.Get(), &exitCode);
    }
    return exitCode;
}
