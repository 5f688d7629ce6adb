// Process-wide objects and values of the setup program.
#pragma once

#include <windows.h>

#include "common/win_owners.h"

class CExeFileSystemLogged;
class CTranslations;
class CUninstallLogger;
class CFileParser;

// Constructed before WinMain in this order, destroyed at exit in reverse order.
extern CExeFileSystemLogged g_exeFileSystem;
extern CTranslations g_translations;
extern CUninstallLogger g_uninstallLogger;
extern CFileParser g_fileParser;

// The name of the mutex that keeps the program to one running copy, whatever its role.
extern const char kSingleInstanceMutex[];

extern char g_programPath[MAX_PATH];
// The run's private folder in the temporary folder (PrivateTempFolder), with its trailing "\";
// a journal names it, so that the run that finishes a killed one removes it too.
extern const char* g_runTempFolder;
// The program's own file, opened once at start (OpenProgramFile) and read only through this
// handle: the role, the archive, the image of Uninstall.exe and the split stages' copies.
extern FileHandle g_programFile;
extern char g_windowTitle[100];
extern char g_windowClassName[100];
