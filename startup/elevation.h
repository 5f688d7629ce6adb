// Administrator rights on demand. The program image runs as the user who starts it; a run that
// needs the rights (a per-machine installation or uninstallation) starts its own file again
// elevated and hands on that copy's exit code, so one image serves both kinds of installation.
#pragma once

#include <windows.h>

// Starts the program file again as administrator ("runas") with the switches of the allow-list
// (BuildElevatedCopyArguments, startup/command_line.h; /ALLUSERS added when allUsers), lets it
// take the single-instance mutex, and serves it until it ends (startup/starter_channel.h): its
// log lines go into this run's log, the programs it leaves to the user run here. Returns its
// exit code; ERROR_INSTALL_USEREXIT when the user refuses the prompt, ERROR_INSTALL_FAILURE
// when it cannot be started. With refused given, a refused prompt takes the mutex back and sets
// *refused, so that the caller may ask again; when another copy has taken the mutex meanwhile,
// the result is ERROR_INSTALL_ALREADY_RUNNING instead.
DWORD RunElevatedCopy(HANDLE mutex, bool allUsers = false, bool* refused = nullptr);

// Starts another copy of the program, path (an installation's uninstaller in its store, which
// the copy in the installation folder hands over to), with the user's switches and the rights
// this run has; lets it take the single-instance mutex, waits for it and returns its exit code,
// or ERROR_INSTALL_FAILURE when it cannot be started.
DWORD RunHandOverCopy(HANDLE mutex, const char* path);
