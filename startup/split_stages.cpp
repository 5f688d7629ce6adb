// The two stages of a split installation. The executable part on the media copies itself to
// the temporary folder and starts the copy with "-joinsplitparts"; the copy joins the parts
// into a complete installer there and starts it with "-originalsourcedirlocation" and the
// folder the user started from. Each process starts the next and ends without waiting.
#include "startup/roles.h"

#include "archive/split_parts.h"
#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "startup/command_line.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/split_join.h"
#include "startup/unattended.h"

namespace {

// Holds the quoted program path, a switch and a path argument, and the user's switches that go
// along: /S, /LOG= and /D= with their paths.
const int kCommandLineSize = 4 * MAX_PATH + 64;

// A new empty file in the temporary folder for the next program; shows the failure.
bool CreateNextProgramFile(const char* tempFolder, char* target)
{
    if (GetTempFileNameU(tempFolder, "EXE", 0, target))
        return true;
    ShowFixedError(NULL, "Failed to create temporary file in temporary files directory.", MB_OK);
    return false;
}

// Starts program with the switch and its argument, and the user's switches, so that a silent
// run stays silent down the chain. The mutex is let go first, since the child is this program
// again and would otherwise end at once as a second copy. On failure the message is shown and
// the program file deleted. The run's exit code says only whether the next program started.
void StartNextProgram(const char* program, const char* switchName, const char* argument,
                      HANDLE mutex)
{
    char commandLine[kCommandLineSize];
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    CloseHandle(mutex);
    if (BuildChainCommandLine(commandLine, sizeof commandLine, program, switchName, argument,
                              g_userSwitches)) {
        LogRunEvent("Starting the next program: ", commandLine);
        if (CreateProcessU(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            g_runOutcome = ERROR_SUCCESS;
            return;
        }
    }
    ShowFixedError(NULL, "Failed to launch child process", MB_ICONERROR);
    DeleteFileU(program);
}

}  // namespace

void RunFirstSplitStage(HINSTANCE instance, int, const char*, HANDLE mutex, const char* tempFolder)
{
    char target[MAX_PATH];
    if (!CreateNextProgramFile(tempFolder, target))
        return;
    // D:\SETUP\PRODUCT.EXE is the executable part of D:\SETUP\PRODUCT.001, .002, ...
    char base[MAX_PATH];
    lstrcpynA(base, g_programPath, static_cast<int>(SplitBaseLength(g_programPath)) + 1);
    if (!JoinSplitParts(instance, target, base, 1)) {
        ShowFixedError(NULL,
                       "Failed to copy executable part of split installation to temporary files directory.",
                       MB_ICONERROR);
        DeleteFileU(target);
        return;
    }
    StartNextProgram(target, kJoinSplitPartsSwitch, base, mutex);
}

void RunJoiningStage(HINSTANCE instance, int, const char* commandLine, HANDLE mutex,
                     const char* tempFolder)
{
    const char* base = FindSwitchArgument(commandLine, kJoinSplitPartsSwitch);
    char target[MAX_PATH];
    if (!CreateNextProgramFile(tempFolder, target))
        return;
    if (!JoinSplitParts(instance, target, base, 0)) {
        DeleteFileU(target);
        return;
    }
    // The folder of the executable part that the user started, without its last backslash.
    char sourceFolder[MAX_PATH];
    lstrcpynA(sourceFolder, base, MAX_PATH);
    char* lastBackslash = FindLastChar(sourceFolder, '\\');
    if (lastBackslash)
        *lastBackslash = '\0';
    else
        sourceFolder[0] = '\0';
    StartNextProgram(target, kOriginalSourceDirSwitch, sourceFolder, mutex);
}
