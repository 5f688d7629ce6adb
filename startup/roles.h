// The courses a run can take once start-up has read the program's mark. Each receives what
// start-up holds: the instance, the show command and command line of WinMain, the
// single-instance mutex (the split stages close it before starting their child) and the
// temporary folder.
#pragma once

#include <windows.h>

void RunInstaller(HINSTANCE instance, int showCommand, const char* commandLine, HANDLE mutex,
                  const char* tempFolder);
void RunFirstSplitStage(HINSTANCE instance, int showCommand, const char* commandLine,
                        HANDLE mutex, const char* tempFolder);
void RunJoiningStage(HINSTANCE instance, int showCommand, const char* commandLine, HANDLE mutex,
                     const char* tempFolder);
