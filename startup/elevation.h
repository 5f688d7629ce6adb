// Administrator rights on demand. The program image runs as the user who starts it; a run that
// needs the rights (a per-machine installation or uninstallation) starts its own file again
// elevated and hands on that copy's exit code, so one image serves both kinds of installation.
#pragma once

#include <windows.h>

// Keeps the switches the program was started with, before WinMain cuts them up.
void KeepSwitchesForRelaunch(const char* commandLine);

// True when the process holds administrator rights. Test hook: with the environment variable
// QUARRIX_AS_INVOKER set to 1, a process that holds them acts as if it did not (Wine gives them
// to every process), and the elevated copy is started without the variable.
bool IsRunElevated();

// Starts the program file again as administrator ("runas") with the kept switches, lets it take
// the single-instance mutex, waits for it and returns its exit code; ERROR_INSTALL_USEREXIT
// when the user refuses the prompt, ERROR_INSTALL_FAILURE when it cannot be started.
DWORD RunElevatedCopy(HANDLE mutex);
