#include "startup/elevation.h"

#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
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
    SetEnvironmentVariableU(kAsInvokerHook, NULL);
    const WideText file(g_programPath);
    const WideText parameters(switches.Get());
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    // The one place the program needs its own path rather than its open file: Windows starts
    // a file by name.
    info.lpFile = file.Get();
    info.lpParameters = parameters.Get();
    info.nShow = SW_SHOWNORMAL;
    // The copy is this program in the same role: it must not find the mutex.
    CloseHandle(mutex);
    if (!ShellExecuteExW(&info)) {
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

DWORD RunHandOverCopy(HANDLE mutex, const char* path)
{
    LogRunEvent("Handing over to ", path);
    HeapString commandLine(static_cast<char*>(malloc(strlen(path) + strlen(g_keptSwitches) + 4)));
    if (!commandLine.Get())
        return ERROR_INSTALL_FAILURE;
    strcpy(commandLine.Get(), "\"");
    strcat(commandLine.Get(), path);
    strcat(commandLine.Get(), "\" ");
    strcat(commandLine.Get(), g_keptSwitches);
    // It works in its own folder, never in the installation folder it removes.
    char folder[MAX_PATH];
    if (!GetFolderOfPath(path, folder))
        return ERROR_INSTALL_FAILURE;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    CloseHandle(mutex);
    if (!CreateProcessU(path, commandLine.Get(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &started))
        return ERROR_INSTALL_FAILURE;
    CloseHandle(started.hThread);
    ObjectHandle process(started.hProcess);
    DWORD exitCode = ERROR_INSTALL_FAILURE;
    WaitForSingleObject(process.Get(), INFINITE);
    GetExitCodeProcess(process.Get(), &exitCode);
    return exitCode;
}
