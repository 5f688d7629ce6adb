// Entry point: the start-up common to every role, then the course the program's mark selects.
#include <windows.h>

#include <cstdlib>

#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/system_library.h"
#include "common/wide_calls.h"
#include "startup/archive_check.h"
#include "startup/command_line.h"
#include "startup/elevation.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/roles.h"
#include "startup/setup_kind.h"
#include "startup/starter_channel.h"
#include "startup/unattended.h"
#include "uninstall/self_removal.h"
#include "uninstall/uninstall_logger.h"
#include "uninstall/uninstaller_mode.h"
#include "wizard/background_window.h"

#include "resources/resource.h"

namespace {

// How a course leaves the end of the run to WinMain. The installer run releases COM itself,
// since a joined copy must do so before it removes itself; the other courses leave both to
// WinMain.
enum CourseEnd {
    END_RELEASE_COM,
    END_RELEASE_COM_AND_REMOVE_SELF,  // the program file is a copy that must go
    END_DONE,
};

// Closes (and so deletes) the run's roll-back log when it goes out of scope.
class RollBackLogOwner {
public:
    RollBackLogOwner() = default;
    ~RollBackLogOwner() { g_uninstallLogger.CloseLog(); }
    RollBackLogOwner(const RollBackLogOwner&) = delete;
    RollBackLogOwner& operator=(const RollBackLogOwner&) = delete;
};

// Everything after CoInitialize.
CourseEnd RunCommonStartUp(HINSTANCE instance, int showCommand, const char* commandLine,
                           HANDLE mutex)
{
    LoadStringU(instance, IDS_WINDOW_TITLE, g_windowTitle, sizeof g_windowTitle);
    LoadStringU(instance, IDS_WINDOW_CLASS, g_windowClassName, sizeof g_windowClassName);
    RegisterBackgroundClass(instance);

    // The program's own file first, before anyone has had long to put another under its name.
    if (!GetModuleFileNameU(instance, g_programPath, MAX_PATH) || !OpenProgramFile()) {
        ShowUnspecifiedError();
        return END_RELEASE_COM;
    }
    char tempRoot[MAX_PATH];
    if (!GetTempFolder(tempRoot)) {
        ShowFixedError(NULL, "Failed to find path to the temporary files directory.", MB_OK);
        return END_RELEASE_COM;
    }
    // The temporary folder is the user's own: what the elevated run extracts, joins and starts,
    // and the roll-back's record of its changes, go into a folder of its own there that the
    // user's unelevated processes cannot touch.
    PrivateTempFolder temp;
    if (!temp.Create(tempRoot)) {
        ShowFixedError(NULL, "Failed to create a private folder in the temporary files directory.", MB_OK);
        return END_RELEASE_COM;
    }
    const char* tempFolder = temp.Path();
    g_runTempFolder = tempFolder;
    // Deleted before the folder goes.
    RollBackLogOwner rollBackLog;
    if (!g_uninstallLogger.CreateTempLog(tempFolder)) {
        ShowUnspecifiedError();
        return END_RELEASE_COM;
    }

    LogRunEvent("Program: ", g_programPath);
    switch (GetSetupFileKind(g_programFile.Get())) {
    case Uninstaller:
        LogRunEvent("Role: uninstaller");
        return RunUninstaller(instance, mutex) == 1 ? END_RELEASE_COM_AND_REMOVE_SELF : END_RELEASE_COM;
    case Installer:
        LogRunEvent("Role: installer");
        RunInstaller(instance, showCommand, commandLine, mutex, tempFolder);
        return END_DONE;
    case Plain:
        if (FindSwitchArgument(commandLine, kJoinSplitPartsSwitch)) {
            LogRunEvent("Role: joining the parts of a split installation");
            RunJoiningStage(instance, showCommand, commandLine, mutex, tempFolder);
            return END_RELEASE_COM_AND_REMOVE_SELF;  // a copy in the temporary folder
        }
        if (IsCutInstaller()) {
            LogRunEvent("Role: installer cut short");
            break;
        }
        LogRunEvent("Role: executable part of a split installation");
        RunFirstSplitStage(instance, showCommand, commandLine, mutex, tempFolder);
        break;
    default:
        ShowUnspecifiedError();
        break;
    }
    return END_RELEASE_COM;
}

// Ends an unattended or attended run alike: the outcome goes to the log, the log is closed.
int EndRun()
{
    LogRunOutcome();
    ReportOutcomeToStarter(g_runOutcome);
    CloseRunLog();
    return static_cast<int>(g_runOutcome);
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    // The switches in UTF-8 from the wide command line, so that a /D= or /LOG= name outside
    // the system code page arrives as it is. Kept for the whole run.
    char* const wholeLine = NewUtf8(GetCommandLineW());
    if (!wholeLine)
        return ERROR_INSTALL_FAILURE;
    char* const commandLine = wholeLine + ArgumentsOffset(wholeLine);
    // Before the first file is opened, the run's log included.
    const bool redirectionTrust = TurnOnRedirectionTrust();
    const bool switchesFit = ParseUserSwitches(commandLine, &g_userSwitches);
    g_silentRun = g_userSwitches.silent;
    // An elevated process started by one without the rights (its own starter, or anybody who
    // asked for the prompt) takes only the switches of the allow-list, and of the program's own
    // only the starter's pipe, which takes its log lines: it never opens the /LOG= file itself.
    const bool fromUnelevated = IsRunElevated() && !StartedByElevatedParent();
    if (fromUnelevated) {
        ConnectToStarter(FindSwitchArgument(commandLine, kStarterPipeSwitch));
        KeepStarterSwitches(&g_userSwitches);
    } else {
        // The programs of a split chain hand the starter's pipe on, each to the next: in an
        // elevated chain only from an elevated parent (above), in one without the rights from
        // the user's own.
        const char* pipe = FindSwitchArgument(commandLine, kStarterPipeSwitch);
        if (pipe && static_cast<size_t>(pipe - commandLine) < g_userSwitches.lengthBeforeDestination)
            ConnectToStarter(pipe, true);
    }

    // One copy at a time, whatever its role; a second one leaves without a window, telling
    // only its log and its exit code.
    HANDLE mutex = CreateMutexA(NULL, FALSE, kSingleInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        g_runOutcome = ERROR_INSTALL_ALREADY_RUNNING;
        if (switchesFit && (HasStarter() || (g_userSwitches.hasLogFile && OpenRunLog(g_userSwitches.logFile))))
            LogRunEvent("Command line: ", commandLine);
        return EndRun();
    }

    // A path that was cut must not be used, not even for the log.
    if (!switchesFit) {
        ShowFixedError(NULL, "A path given with /D= or /LOG= is too long.", MB_ICONERROR);
        return EndRun();
    }
    if (g_userSwitches.hasLogFile && !OpenRunLog(g_userSwitches.logFile)) {
        ShowFixedError(NULL, "Failed to open the log file given with /LOG=.", MB_ICONERROR);
        return EndRun();
    }
    LogRunEvent("Command line: ", commandLine);
    if (fromUnelevated)
        LogRunEvent("Started with administrator rights by a program without them: only /S, /D=, /ALLUSERS, "
                    "/CURRENTUSER and /TASKS= taken");
    LogRunEvent(redirectionTrust ? "Redirection trust for links: on"
                                 : "Redirection trust for links: not offered by this system");
    // The courses search the rest for the program's own switches, whose arguments run to the
    // end of what they are given; the destination has been copied out. Those of an elevated
    // process started without the rights are not taken.
    commandLine[fromUnelevated ? 0 : g_userSwitches.lengthBeforeDestination] = '\0';

    CoInitialize(NULL);
    const CourseEnd end = RunCommonStartUp(instance, showCommand, commandLine, mutex);
    if (end != END_DONE)
        CoUninitialize();
    // Last of all: the batch deletes the program file once the process has ended. The file is
    // let go first, so that it can be moved aside for the batch.
    if (end == END_RELEASE_COM_AND_REMOVE_SELF) {
        g_programFile.Reset();
        RemoveSelf();
    }
    return EndRun();
}
