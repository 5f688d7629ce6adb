#pragma once

#include <stddef.h>

// Where the arguments begin on the command line a process is started with, that is what WinMain
// is given: after the program's name, which ends at the first blank outside double quotes
// (anything up to ' ' is a blank), and after the blanks that follow it. Bytes above 0x7F are
// characters, so a name in any code page stays whole.
size_t ArgumentsOffset(const char* commandLine);

// Switches the program writes for its own child processes: each is followed by one blank and
// an unquoted argument that runs to the end of the command line (or to a "/D=" after it).
extern const char kJoinSplitPartsSwitch[];           // "-joinsplitparts"
extern const char kOriginalSourceDirSwitch[];        // "-originalsourcedirlocation"
// The copy that a run without administrator rights starts elevated: its argument is the handle,
// in the starter, of the pipe that takes the copy's log lines and the programs it leaves to the
// starter (startup/starter_channel.h). The one switch of the program's own that an elevated
// process takes from a starter without the rights.
extern const char kStarterPipeSwitch[];              // "-starterpipe"

// The argument of a switch found anywhere in commandLine (case-sensitive), or null when the
// switch is absent. A switch at the very end, with no blank after it, has an empty argument.
const char* FindSwitchArgument(const char* commandLine, const char* name);

// Longest switch value kept, NUL included (a path).
const size_t kSwitchValueSize = 260;

// Switches that people and deployment tools give the installer and the uninstaller, in the
// common convention of unattended installers (case ignored, each starting a blank-separated
// word):
//   /S         silent: no window, no message box, no question
//   /LOG=FILE  a plain-text log of the run; FILE ends at the next blank unless it is quoted
//   /NCRC      no check of the archive against its digest before the installation
//   /ALLUSERS, /CURRENTUSER  the choice of an InstallScope = Ask project, made without asking
//   /TASKS=a,b  exactly these optional tasks are chosen, in place of each task's default; the
//              names end at the next blank
//   /LANG=L    the language of the run, among the project's ([Languages]): a tag ("ja", "pt-BR")
//              or a decimal LANGID ("1041"); it ends at the next blank
//   /D=PATH    the destination; PATH is the rest of the line, blanks and all, never quoted,
//              so /D= comes last
// /S and /LOG= are looked for only before the program's own switches, whose arguments may
// hold anything.
struct UserSwitches {
    bool silent;
    bool skipArchiveCheck;  // /NCRC
    bool allUsers;          // /ALLUSERS
    bool currentUser;       // /CURRENTUSER
    bool hasTasks;
    char tasks[kSwitchValueSize];  // /TASKS=: names separated by ","
    bool hasLanguage;
    char language[kSwitchValueSize];  // /LANG=
    bool hasLogFile;
    char logFile[kSwitchValueSize];
    bool hasDestination;
    char destination[kSwitchValueSize];  // trailing blanks removed
    // Length of the command line before "/D=" and the blanks in front of it: the part in
    // which the program's own switches and their arguments are found.
    size_t lengthBeforeDestination;
};

// Fills switches from commandLine (null counts as empty). False when a value is longer than
// kSwitchValueSize - 1; that value is then kept cut, and the run must not use it.
bool ParseUserSwitches(const char* commandLine, UserSwitches* switches);

// What an elevated process keeps of the switches a process without administrator rights gave
// it: /S, /D=, /ALLUSERS, /CURRENTUSER, /TASKS= and /LANG= (which only chooses among the
// installer's own catalogues). Not /NCRC, and not /LOG=, whose file the copy must
// never open with administrator rights (its starter writes the lines). The program's own
// switches other than kStarterPipeSwitch are ignored as well (the caller cuts them).
void KeepStarterSwitches(UserSwitches* switches);

// The arguments of the elevated copy that a run without administrator rights starts:
//   [/S] [/ALLUSERS] [/CURRENTUSER] [/TASKS=a,b] [/LANG=L] -starterpipe HANDLE [/D=PATH]
// (the switches as KeepStarterSwitches leaves them; /ALLUSERS also when allUsers, the choice
// made on the scope page). False when they do not fit into size bytes (out is then empty).
bool BuildElevatedCopyArguments(char* out, size_t size, const char* pipeHandle, const UserSwitches& switches,
                                bool allUsers = false);

// The command line of the next program of a split chain: the program (quoted, so that a folder
// with blanks cannot make the system start another program), the user's /S and /LOG=, the
// starter's pipe that an elevated chain hands on (pipeHandle, if any: a handle the next program
// inherits), then ownSwitch (if any) and its argument, and /D= last, as each of them runs to the
// end of the line:
//   "PROGRAM" [/S] [/NCRC] [/ALLUSERS] [/CURRENTUSER] [/TASKS=a,b] [/LANG=L] [/LOG="FILE"] [-starterpipe HANDLE]
//   OWNSWITCH ARGUMENT [/D=PATH]
// False when it does not fit into size bytes (out is then empty).
bool BuildChainCommandLine(char* out, size_t size, const char* program, const char* ownSwitch,
                           const char* argument, const UserSwitches& switches, const char* pipeHandle = nullptr);
