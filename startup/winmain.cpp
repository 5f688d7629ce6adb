// Entry point: the start-up common to every role, then the course the program's mark selects.
#include <windows.h>

#include <cstdlib>

#include "common/path_helpers.h"
#include "startup/command_line.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/roles.h"
#include "startup/setup_kind.h"
#include "uninstall/uninstall_logger.h"
#include "uninstall/uninstaller_mode.h"
#include "wizard/background_window.h"

#include "resources/resource.h"

namespace {

// Everything after CoInitialize; returns to WinMain, which uninitialises COM on every path.
void RunCommonStartUp(HINSTANCE instance, int showCommand, const char* commandLine, HANDLE mutex)
{
    LoadStringA(instance, IDS_WINDOW_TITLE, g_windowTitle, sizeof g_windowTitle);
    LoadStringA(instance, IDS_WINDOW_CLASS, g_windowClassName, sizeof g_windowClassName);
    RegisterBackgroundClass(instance);

    if (!g_uninstallLogger.CreateTempLog()) {
        ShowUnspecifiedError();
        return;
    }
    if (!GetModuleFileNameA(instance, g_programPath, MAX_PATH)) {
        ShowUnspecifiedError();
        return;
    }
    char tempFolder[MAX_PATH];
    if (!GetTempFolder(tempFolder)) {
        ShowFixedError(NULL, "Failed to find path to the temporary files directory.", MB_OK);
        return;
    }

    switch (GetSetupFileKind(g_programPath)) {
    case Uninstaller:
        RunUninstaller(instance);
        break;
    case Installer:
        RunInstaller(instance, showCommand, commandLine, mutex, tempFolder);
        break;
    case Plain:
        if (FindSwitchArgument(commandLine, kJoinSplitPartsSwitch))
            RunJoiningStage(instance, showCommand, commandLine, mutex, tempFolder);
        else
            RunFirstSplitStage(instance, showCommand, commandLine, mutex, tempFolder);
        break;
    default:
        ShowUnspecifiedError();
        break;
    }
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
    RunCommonStartUp(instance, showCommand, commandLine, mutex);
    CoUninitialize();
    return 0;
}
