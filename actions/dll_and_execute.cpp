// [RegisterDlls]: one DLL path per line, registered through its DllRegisterServer (a 64-bit
// product's 64-bit DLL through the native regsvr32).
// [Execute]: one command line per line, each program run to its end before the next starts
// unless its line says otherwise ("<nowait skipifsilent afterfinish launch>" before it).
#include "actions/install_steps.h"

#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

#include "actions/step_support.h"
#include "common/folder_security.h"
#include "common/native_system.h"
#include "common/path_helpers.h"
#include "common/path_walk.h"
#include "common/run_log.h"
#include "common/system_library.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "startup/starter_channel.h"
#include "uninstall/uninstall_logger.h"

namespace {

const int kNoMemory = 0;
const int kBadPlaceholder = 1;
const int kNotLoaded = 2;
const int kNotRegistered = 3;
const int kLibraryIsALink = 4;
const int kLibraryNotProtected = 5;
const int kNotStarted = 2;

const StepError kDllErrors[] = {
    {"Failed to register dll file due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to register dll file: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {"Failed to register dll file: The following dll file could not be loaded.\n%s\nInstallation will be aborted.",
     nullptr},
    {"Failed to register dll file: The following dll file could not be registered.\n%s\nInstallation will be "
     "aborted.",
     nullptr},
    {nullptr, "LIBRARY_NOT_LOADED_LINK"},
    {nullptr, "LIBRARY_NOT_LOADED_NOT_PROTECTED"},
};

const StepError kExecuteErrors[] = {
    {"Failed to execute file due to memory allocation error.\nInstallation will be aborted.", nullptr},
    {"Failed to execute file: Unable to realize RVX file placeholders.\nInstallation will be aborted.", nullptr},
    {nullptr, "COULD_NOT_EXECUTE_FILE"},
};

typedef HRESULT(STDAPICALLTYPE* RegisterServerFunction)();

// Where program is started from, into path (MAX_PATH bytes): a full path as it stands, a bare
// name from the system folder only. Never by the system's search, which would take a program
// of that name from the folder the installer was started from (a downloads folder), or
// "C:\Program.exe" for an unquoted "C:\Program Files\...". False for a relative path.
bool ResolveProgram(const char* program, char* path)
{
    char folder[MAX_PATH];
    const char* extension = ProgramNeedsExtension(program) ? ".exe" : "";
    switch (ClassifyProgramPath(program)) {
    case PROGRAM_FULL_PATH:
        if (strlen(program) >= MAX_PATH)
            return false;
        strcpy(path, program);
        return true;
    case PROGRAM_SYSTEM_NAME: {
        UINT length = GetSystemDirectoryU(folder, MAX_PATH);
        if (!length || length >= MAX_PATH || !JoinPath(path, folder, program) ||
            strlen(path) + strlen(extension) >= MAX_PATH)
            return false;
        strcat(path, extension);
        return true;
    }
    default:
        return false;
    }
}

// "\"program\" arguments": a heap string the caller frees, null when memory runs out.
char* JoinCommandLine(const char* program, const char* arguments)
{
    size_t programLength = strlen(program);
    size_t argumentsLength = strlen(arguments);
    char* line = static_cast<char*>(malloc(programLength + argumentsLength + 4));
    if (!line)
        return nullptr;
    line[0] = '"';
    memcpy(line + 1, program, programLength);
    line[programLength + 1] = '"';
    char* end = line + programLength + 2;
    if (argumentsLength) {
        *end++ = ' ';
        memcpy(end, arguments, argumentsLength);
        end += argumentsLength;
    }
    *end = '\0';
    return line;
}

// Whether the program lies where the user who started the installer may change it: the folder
// the installer was started from (a downloads folder), the temporary folder, the user's profile;
// but not in the installation folder, whose trust the destination's checks settle, nor in the
// run's private temporary folder (%SETUPTEMP%), which only administrators can change in an
// elevated run and which the run holds so that nobody can rename it. An elevated run must not
// give such a program administrator rights.
bool IsInUsersFolder(const char* path)
{
    char folder[MAX_PATH];
    HeapString main(ExpandPlaceholders("%MAINDIR%"));
    if ((main.Get() && IsPathWithin(path, main.Get())) || IsInSetupTempDir(path))
        return false;
    HeapString source(ExpandPlaceholders("%SOURCEDIR%"));
    return (source.Get() && IsPathWithin(path, source.Get())) || (GetTempFolder(folder) && IsPathWithin(path, folder)) ||
           (GetShellFolderPath(CSIDL_PROFILE, folder) && IsPathWithin(path, folder));
}

// Starts the program as the process's own user, in folder, and waits for it unless told not to.
bool StartProgram(const char* path, char* commandLine, const char* folder, bool wait)
{
    LogRunEvent("Starting ", commandLine);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessU(path, commandLine, NULL, NULL, FALSE, 0, NULL, folder, &startup, &started))
        return false;
    ObjectHandle process(started.hProcess);
    ObjectHandle thread(started.hThread);
    if (wait)
        WaitForSingleObject(process.Get(), INFINITE);
    return true;
}

// Whether the line belongs to this run of the section; logs why a line is left out.
bool RunsNow(unsigned int options, bool afterFinish, bool launch, const char* line)
{
    if (((options & EXECUTE_AFTERFINISH) != 0) != afterFinish)
        return false;
    if ((options & EXECUTE_LAUNCH) && !launch) {
        LogRunEvent(g_silentRun ? "Not launched (a silent run has no Launch box): "
                                : "Not launched (the Launch box was not checked, or the wizard was closed): ",
                    line);
        return false;
    }
    if ((options & EXECUTE_SKIPIFSILENT) && g_silentRun) {
        LogRunEvent("Not run in a silent run: ", line);
        return false;
    }
    return true;
}

// The [Execute] lines of one phase: those of the installation, or those after finishing.
int RunExecuteLines(bool afterFinish, bool launch)
{
    HeapString commandLine;
    try {
        int count = g_fileParser.GetLineCount("Execute");
        for (int i = 0; i < count; ++i) {
            commandLine.Reset(nullptr);
            HeapString raw(ReadSectionLine("Execute", i));
            if (!raw.Get())
                throw kNoMemory;
            ExecuteLine parts;
            if (SplitExecuteLine(raw.Get(), &parts) != EXECUTE_LINE_SPLIT) {
                if (afterFinish)
                    continue;  // the installation has stopped at it already
                commandLine.Reset(ReadExpandedLine("Execute", i, kNoMemory, kBadPlaceholder));
                throw kNotStarted;
            }
            HeapString program(ExpandPlaceholders(parts.program));
            HeapString arguments(ExpandPlaceholders(parts.arguments));
            if (!program.Get() || !arguments.Get())
                throw kBadPlaceholder;
            char path[MAX_PATH];
            bool found = ResolveProgram(program.Get(), path);
            commandLine.Reset(JoinCommandLine(found ? path : program.Get(), arguments.Get()));
            if (!commandLine.Get())
                throw kNoMemory;
            // Refused during the installation even when it would run later, so that the
            // installation is still rolled back. The program's own folder is its current
            // folder, never the one the installer was started in.
            char folder[MAX_PATH];
            if (!found || !GetFolderOfPath(path, folder))
                throw kNotStarted;
            // The programs after finishing (the product the user launches) run as the user who
            // started the installer, not as the administrator whose rights the elevated copy
            // was given: its starter runs them. Every other program gets this run's rights (a
            // split chain without the rights runs them itself).
            const bool toStarter = (parts.options & EXECUTE_AFTERFINISH) && HasStarter() && IsRunElevated();
            if (!toStarter && IsRunElevated() && IsInUsersFolder(path)) {
                LogRunEvent("Not run with administrator rights, as users can change its folder: ", path);
                throw kNotStarted;
            }
            if (!RunsNow(parts.options, afterFinish, launch, commandLine.Get()))
                continue;
            const bool wait = !(parts.options & EXECUTE_NOWAIT);
            if (toStarter)
                RunThroughStarter(path, commandLine.Get(), folder, wait);
            else if (!StartProgram(path, commandLine.Get(), folder, wait))
                throw kNotStarted;
        }
        return 1;
    } catch (int error) {
        const char* args[] = {commandLine.Get()};
        ShowStepMessage(kExecuteErrors, error, args, 1);
        return 0;
    }
}

}  // namespace

int RegisterDllFiles()
{
    HeapString path;
    // The part of the path that a refusal names.
    char part[MAX_PATH] = "";
    try {
        int count = g_fileParser.GetLineCount("RegisterDlls");
        for (int i = 0; i < count; ++i) {
            path.Reset(ReadExpandedLine("RegisterDlls", i, kNoMemory, kBadPlaceholder));
            // Its code runs with the installation's rights: never through a link, and in an
            // elevated run for all users only from where nobody else can change it.
            WalkVerdict verdict;
            {
                NativeFileSystemScope scope(NativeTargets(), path.Get());
                verdict = WalkForLoading(path.Get(), part);
            }
            if (verdict == WALK_LINK || verdict == WALK_UNTRUSTED)
                throw verdict == WALK_LINK ? kLibraryIsALink : kLibraryNotProtected;
            if (IsNativeDll(NativeTargets(), path.Get())) {
                g_uninstallLogger.LogDllRegistered(path.Get());
                if (!RunNativeRegsvr32(path.Get(), false))
                    throw kNotRegistered;
                continue;
            }
            // The DLL's own dependencies are looked for in its folder, never in the folder the
            // installer was started from (a downloads folder holds whatever was dropped there).
            Library dll(LoadRegisteredLibrary(path.Get()));
            if (!dll.IsLoaded())
                throw kNotLoaded;
            RegisterServerFunction registerServer =
                reinterpret_cast<RegisterServerFunction>(GetProcAddress(dll.Get(), "DllRegisterServer"));
            if (!registerServer)
                throw kNotRegistered;
            // Recorded before the call: a registration that fails half-way has written some of
            // its keys, and the roll-back removes them through DllUnregisterServer.
            g_uninstallLogger.LogDllRegistered(path.Get());
            if (registerServer() != S_OK)
                throw kNotRegistered;
        }
        return 1;
    } catch (int error) {
        const char* args[] = {path.Get(), part};
        ShowStepMessage(kDllErrors, error, args, 2);
        return 0;
    }
}

int RunPrograms()
{
    return RunExecuteLines(false, false);
}

int RunProgramsAfterFinish(bool launch)
{
    return RunExecuteLines(true, launch);
}

void RunProgramForElevatedCopy(const char* path, const char* commandLine, const char* folder, bool wait)
{
    HeapString line(_strdup(commandLine));
    if (line.Get() && StartProgram(path, line.Get(), folder, wait))
        return;
    const char* args[] = {commandLine};
    ShowStepMessage(kExecuteErrors, kNotStarted, args, 1);
}

bool HasLaunchLine()
{
    int count = g_fileParser.GetLineCount("Execute");
    for (int i = 0; i < count; ++i) {
        HeapString raw(ReadSectionLine("Execute", i));
        ExecuteLine parts;
        if (raw.Get() && SplitExecuteLine(raw.Get(), &parts) == EXECUTE_LINE_SPLIT &&
            (parts.options & EXECUTE_LAUNCH))
            return true;
    }
    return false;
}
