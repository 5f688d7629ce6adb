// Entry point: the start-up common to every role, then the course the program's mark selects.
#include <windows.h>

#include <cstdlib>

#include "common/path_helpers.h"
#include "common/system_library.h"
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

// Everything after CoInitialize. Returns whether WinMain must still uninitialise COM: the
// installer run does that itself, since a joined copy releases COM before it removes itself.
bool RunCommonStartUp(HINSTANCE instance, int showCommand, const char* commandLine, HANDLE mutex)
{
    LoadStringA(instance, IDS_WINDOW_TITLE, g_windowTitle, sizeof g_windowTitle);
    LoadStringA(instance, IDS_WINDOW_CLASS, g_windowClassName, sizeof g_windowClassName);
    RegisterBackgroundClass(instance);

    if (!g_uninstallLogger.CreateTempLog()) {
        ShowUnspecifiedError();
        return true;
    }
    if (!GetModuleFileNameA(instance, g_programPath, MAX_PATH)) {
        ShowUnspecifiedError();
        return true;
    }
    char tempFolder[MAX_PATH];
    if (!GetTempFolder(tempFolder)) {
        ShowFixedError(NULL, "Failed to find path to the temporary files directory.", MB_OK);
        return true;
    }

    switch (GetSetupFileKind(g_programPath)) {
    case Uninstaller:
        RunUninstaller(instance);
        break;
    case Installer:
        RunInstaller(instance, showCommand, commandLine, mutex, tempFolder);
        return false;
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
    return true;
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

// First of all, before any global object is built and before the first call into a
// delay-loaded system DLL (cmake/delay_imports.cmake): the folder the program was started
// from may hold planted DLLs.
__attribute__((constructor(101))) static void RestrictDllSearchFirst()
{
    RestrictDllSearchToSystemFolder();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand)
{
    // One copy at a time, whatever its role; a second one leaves without a word.
    HANDLE mutex = CreateMutexA(NULL, FALSE, "VurevizarUvozover_mutex");
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;

    CoInitialize(NULL);
    if (RunCommonStartUp(instance, showCommand, commandLine, mutex))
        CoUninitialize();
    return 0;
}
