// Unattended runs: what the person or deployment tool that started the program asked for on
// the command line, and the exit code it gets back.
#pragma once

#include <windows.h>

#include "startup/command_line.h"

// Parsed by WinMain before anything else. The courses read the destination (/D=) and pass
// the switches along to the programs they start.
extern UserSwitches g_userSwitches;

// The process exit code, in the codes that installers share with Windows Installer, so that
// scripts and deployment tools can tell the outcome:
//   ERROR_SUCCESS (0)                    installed, or uninstalled
//   ERROR_INSTALL_USEREXIT (1602)        cancelled by the user (No to the uninstaller's question)
//   ERROR_INSTALL_FAILURE (1603)         failed; whatever the installation did is rolled back
//   ERROR_INSTALL_ALREADY_RUNNING (1618) another copy of the program is running
// It starts as ERROR_INSTALL_FAILURE, so only a course that has really succeeded, or seen the
// user cancel, says otherwise.
extern UINT g_runOutcome;

// Writes the exit code and its meaning to the run's log.
void LogRunOutcome();

// Whether path will do as the destination: a full path (a relative one would depend on the
// folder the tool happened to start in) whose levels can all be file names ("C:\Tools\a:b"
// cannot), and whose folders exist or can be created. The path is rewritten into the one form
// the installation records (NormalizeFolder: "C:/QA/x." is "C:\QA\x"). When it will not do,
// the reason goes to the run's log.
bool IsUsableDestination(char* path);
// The destination rewritten into that form, when it is a full path whose levels can all be file
// names; false (nothing logged) otherwise.
bool NormalizeDestination(char* path);
