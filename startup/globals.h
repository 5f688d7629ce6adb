// Process-wide objects and values of the setup program.
#pragma once

#include <windows.h>

class CExeFileSystemLogged;
class CTranslations;
class CUninstallLogger;
class CFileParser;

// Constructed before WinMain in this order, destroyed at exit in reverse order.
extern CExeFileSystemLogged g_exeFileSystem;
extern CTranslations g_translations;
extern CUninstallLogger g_uninstallLogger;
extern CFileParser g_fileParser;

extern char g_programPath[MAX_PATH];
extern char g_windowTitle[100];
extern char g_windowClassName[100];
