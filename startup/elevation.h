// Administrator rights on demand. The program image runs as the user who starts it; a run that
// needs the rights (a per-machine installation or uninstallation) starts its own file again
// elevated and hands on that copy's exit code, so one image serves both kinds of installation.
#pragma once

#include <windows.h>

// Keeps the switches the program was started with, before WinMain cuts them up.
void KeepSwitchesForRelaunch(const char* commandLine);

// Starts the program file again as administrator ("runas") with the kept switches and without
// the test hook of IsRunElevated (common/test_hooks.h), lets it take the single-instance
// mutex, waits for it and returns its exit code; ERROR_INSTALL_USEREXIT when the user refuses
// the prompt, ERROR_INSTALL_FAILURE when it cannot be started. choiceSwitch (may be null) goes
// before the kept switches, so that /D= stays last. With refused given, a refused prompt takes
// the mutex back and sets *refused, so that the caller may ask again; when another copy has
// taken the mutex meanwhile, the result is ERROR_INSTALL_ALREADY_RUNNING instead.
DWORD RunElevatedCopy(HANDLE mutex, const char* choiceSwitch = nullptr, bool* refused = nullptr);
