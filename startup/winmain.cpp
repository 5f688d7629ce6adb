// Entry point: the start-up common to every role, then the course the program's mark selects.
#include <windows.h>

#include <cstdlib>

#include "common/path_helpers.h"
#include "startup/command_line.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/roles.h"
#include "startup/setup_kind.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstall_logger.h"
#include "uninstall/uninstaller_mode.h"
#include "wizard/background_window.h"

#include "resources/resource.h"

namespace {

// Everything after CoInitialize; returns to WinMain, which uninitialises COM on every path.
// True when the program is to remove its own file as it ends.
bool RunCommonStartUp(HINSTANCE instance, int showCommand, const char* commandLine, HANDLE mutex)
{
    LoadStringA(instance, IDS_WINDOW_TITLE, g_windowTitle, sizeof g_windowTitle);
    LoadStringA(instance, IDS_WINDOW_CLASS, g_windowClassName, sizeof g_windowClassName);
    RegisterBackgroundClass(instance);

    if (!g_uninstallLogger.CreateTempLog()) {
        ShowUnspecifiedError();
        return false;
    }
    if (!GetModuleFileNameA(instance, g_programPath, MAX_PATH)) {
        ShowUnspecifiedError();
        return false;
    }
    char tempFolder[MAX_PATH];
    if (!GetTempFolder(tempFolder)) {
        ShowFixedError(NULL, "Failed to find path to the temporary files directory.", MB_OK);
        return false;
    }

    switch (GetSetupFileKind(g_programPath)) {
    case Uninstaller:
        return RunUninstaller(instance) == 1;
    case Installer:
        RunInstaller(instance, showCommand, commandLine, mutex, tempFolder);
        break;
    case Plain:
        if (FindSwitchArgument(commandLine, kJoinSplitPartsSwitch)) {
            RunJoiningStage(instance, showCommand, commandLine, mutex, tempFolder);
            return true;  // a copy in the temporary folder
        }
        RunFirstSplitStage(instance, showCommand, commandLine, mutex, tempFolder);
        break;
    default:
        ShowUnspecifiedError();
        break;
    }
    return false;
}

}  // namespace

// An exception that escapes ends the program either way; the library's default handler would
// print its demangled type first and bring a demangler as large as the rest of the stub.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
}  // namespace __gnu_cxx

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // One copy at a time, whatever its role; a second one leaves without a word.
    HANDLE mutex = CreateMutexA(NULL, FALSE, "VurevizarUvozover_mutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;

    CoInitialize(NULL);
    const bool removeSelf = RunCommonStartUp(instance, showCommand, commandLine, mutex);
    CoUninitialize();
    // Last of all: the batch deletes the program file once the process has ended.
    if (removeSelf)
        RemoveSelf();
    return 0;
}
