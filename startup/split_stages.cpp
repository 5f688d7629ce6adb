// The two stages of a split installation. The executable part on the media copies itself to
// the temporary folder and starts the copy with "-joinsplitparts"; the copy joins the parts
// into a complete installer there and starts it with "-originalsourcedirlocation" and the
// folder the user started from. The copies start the next program and end without waiting.
// When the installation needs administrator rights, the executable part first starts itself
// again with them, and the elevated chain runs from a folder in the Windows folder's Temp; when
// the chain may learn only later that it needs them (the installer's choice page), the executable
// part waits for it and starts itself again with them when the installer asks. Where the
// executable part waits, it ends with the outcome the chain tells it.
#include "startup/roles.h"

#include "archive/split_parts.h"
#include "common/folder_security.h"
#include "common/path_helpers.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/install_scope.h"
#include "startup/command_line.h"
#include "startup/elevation.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/split_join.h"
#include "startup/starter_channel.h"
#include "startup/unattended.h"

namespace {

// Holds the quoted program path, a switch and a path argument, and the user's switches that go
// along: /S, /LOG= and /D= with their paths.
const int kCommandLineSize = 4 * MAX_PATH + 64;

// A new empty file for the next program; shows the failure. A run without administrator rights
// puts it into its private folder in the temporary folder. An elevated run puts it into a folder
// of its own in the Windows folder's Temp (chainFolder), where users can neither change nor
// replace it: the program removes itself there by path once it has ended, and the user's
// temporary folder is the user's to rename.
bool CreateNextProgramFile(const char* tempFolder, PrivateTempFolder* chainFolder, char* target)
{
    char root[MAX_PATH];
    const char* folder = tempFolder;
    if (IsRunElevated()) {
        folder = GetAdministratorsTempFolder(root) && chainFolder->Create(root) ? chainFolder->Path() : nullptr;
        if (folder)
            LogRunEvent("The next program's folder: ", folder);
    }
    if (folder && GetTempFileNameU(folder, "EXE", 0, target))
        return true;
    ShowFixedError(NULL, "Failed to create temporary file in temporary files directory.", MB_OK);
    return false;
}

// Starts program with the switch and its argument, and the user's switches, so that a silent
// run stays silent down the chain. The mutex is let go first, since the child is this program
// again and would otherwise end at once as a second copy. The starter's pipe goes along: the
// one this run was handed, or ownPipe, the argument of a pipe this run serves itself. On
// failure the message is shown and the program file deleted, and null returned; otherwise the
// child's process handle, which the caller owns.
HANDLE StartNextProgram(const char* program, const char* switchName, const char* argument,
                        HANDLE mutex, const char* ownPipe = nullptr)
{
    char commandLine[kCommandLineSize];
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    CloseHandle(mutex);
    // The next program takes its own switch only from a parent with administrator rights
    // (startup/starter_channel.h), and this one may end without waiting: the handle to this
    // process that it inherits keeps this process's record, and its number, from going before it
    // looks.
    HANDLE self = NULL;
    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                    PROCESS_QUERY_INFORMATION | SYNCHRONIZE, TRUE, 0);
    ObjectHandle inherited(self);
    // The starter of a chain serves its pipe until the last program has ended.
    char pipe[16];
    const char* pipeArgument = ownPipe ? ownPipe : HandStarterOn(pipe) ? pipe : nullptr;
    if (BuildChainCommandLine(commandLine, sizeof commandLine, program, switchName, argument,
                              g_userSwitches, pipeArgument)) {
        LogRunEvent("Starting the next program: ", commandLine);
        if (CreateProcessU(NULL, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
            CloseHandle(process.hThread);
            if (pipeArgument)
                NoteChainHandedOn();
            g_runOutcome = ERROR_SUCCESS;
            return process.hProcess;
        }
    }
    ShowFixedError(NULL, "Failed to launch child process", MB_ICONERROR);
    DeleteFileU(program);
    return NULL;
}

// The scope the set's installer runs with, as it chooses without its page (an Ask set with
// /ALLUSERS or /CURRENTUSER, or silent); SCOPE_ASK when its page will ask.
InstallScope ExpectedScope(archive::SplitScope scope)
{
    return ChooseInstallScope(static_cast<InstallScope>(scope - archive::SPLIT_SCOPE_PER_MACHINE),
                              g_userSwitches.allUsers, g_userSwitches.currentUser, g_silentRun);
}

// Whether the executable part asks for administrator rights before it joins: its set's
// installation is for all users and it runs without them.
bool JoinsWithRights(archive::SplitScope scope)
{
    return scope != archive::SPLIT_SCOPE_UNKNOWN && NeedsElevatedRelaunch(ExpectedScope(scope), IsRunElevated());
}

// Whether a chain that starts without administrator rights may learn only later that it needs
// them: the installer of an Ask set asks on its page, and a set built without its scope in the
// digest block cannot say. The executable part then serves the chain, and starts itself again
// with the rights when its installer asks it to; the installer never asks for them itself.
bool MayAskForRights(archive::SplitScope scope)
{
    return !IsRunElevated() && (scope == archive::SPLIT_SCOPE_UNKNOWN || ExpectedScope(scope) == SCOPE_ASK);
}

// The executable part as the starter of its chain: serves it to its end, and when its
// installer asks for administrator rights, starts this file again with them, for all users and
// in the language the run chose. Returns the installation's outcome.
DWORD ServeChain(StarterPipe* pipe, HANDLE process)
{
    ObjectHandle joining(process);
    const DWORD outcome = pipe->Serve(joining.Get());
    if (!pipe->RightsAsked())
        return outcome;
    if (pipe->Language()[0]) {
        g_userSwitches.hasLanguage = true;
        lstrcpynA(g_userSwitches.language, pipe->Language(), sizeof g_userSwitches.language);
    }
    // The mutex went with the chain, whose last program has ended.
    return RunElevatedCopy(NULL, true);
}

}  // namespace

void RunFirstSplitStage(HINSTANCE instance, int, const char*, HANDLE mutex, const char* tempFolder)
{
    // The file the user started asks, signed as it is, before anything is written: the rest of
    // the chain then runs in the elevated process's folder, and the joined installer asks no more.
    const archive::SplitScope scope = ReadOwnSplitScope();
    if (JoinsWithRights(scope)) {
        g_runOutcome = RunElevatedCopy(mutex);
        return;
    }
    char target[MAX_PATH];
    PrivateTempFolder chainFolder;
    if (!CreateNextProgramFile(tempFolder, &chainFolder, target))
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
    StarterPipe pipe;
    char pipeArgument[16];
    if (MayAskForRights(scope) && pipe.IsOpen() && pipe.InheritableArgument(pipeArgument)) {
        HANDLE joining = StartNextProgram(target, kJoinSplitPartsSwitch, base, mutex, pipeArgument);
        if (joining)
            g_runOutcome = ServeChain(&pipe, joining);
        return;
    }
    CloseHandle(StartNextProgram(target, kJoinSplitPartsSwitch, base, mutex));
}

void RunJoiningStage(HINSTANCE instance, int, const char* commandLine, HANDLE mutex,
                     const char* tempFolder)
{
    const char* base = FindSwitchArgument(commandLine, kJoinSplitPartsSwitch);
    char target[MAX_PATH];
    PrivateTempFolder chainFolder;
    if (!CreateNextProgramFile(tempFolder, &chainFolder, target))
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
    CloseHandle(StartNextProgram(target, kOriginalSourceDirSwitch, sourceFolder, mutex));
}
