#include "startup/elevation.h"

#include <shellapi.h>
#include <stdlib.h>

#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/test_hooks.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/install_scope.h"
#include "startup/globals.h"
#include "startup/command_line.h"
#include "startup/starter_channel.h"
#include "startup/unattended.h"

DWORD RunElevatedCopy(HANDLE mutex, bool allUsers, bool* refused)
{
    LogRunEvent("Starting the program again with administrator rights");
    StarterPipe pipe;
    char pipeArgument[16];
    char arguments[kSwitchValueSize + 64];
    if (!pipe.IsOpen())
        return ERROR_INSTALL_FAILURE;
    pipe.Argument(pipeArgument);
    if (!BuildElevatedCopyArguments(arguments, sizeof arguments, pipeArgument, g_userSwitches, allUsers))
        return ERROR_INSTALL_FAILURE;
    // In the test image, the copy is elevated and knows that its starter was not.
    ClearTestHook(kAsInvokerHook);
    SetTestHook(kStartedByInvokerHook);
    const WideText file(g_programPath);
    const WideText parameters(arguments);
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
    const BOOL started = ShellExecuteExW(&info);
    const DWORD error = GetLastError();
    ClearTestHook(kStartedByInvokerHook);
    if (!started) {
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
    return process.IsOpen() ? pipe.Serve(process.Get()) : ERROR_INSTALL_FAILURE;
}

DWORD RunHandOverCopy(HANDLE mutex, const char* path)
{
    LogRunEvent("Handing over to ", path);
    // On the heap: room for every switch is too big for a stack frame.
    const size_t size = MAX_PATH + 4 * kSwitchValueSize;
    HeapString commandLine(static_cast<char*>(malloc(size)));
    if (!commandLine.Get() ||
        !BuildChainCommandLine(commandLine.Get(), size, path, nullptr, nullptr, g_userSwitches))
        return ERROR_INSTALL_FAILURE;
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
