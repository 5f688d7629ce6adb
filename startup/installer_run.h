// Values the installer run reads from the project file before the wizard starts; the wizard,
// the install sequence and the background window only read them afterwards.
#pragma once

#include <windows.h>

#include "project/install_scope.h"
#include "translations/language_choice.h"

extern char g_destinationDir[MAX_PATH];  // proposed, then chosen, destination folder
extern int g_allowChangeInstallDir;
extern InstallScope g_installScope;  // [Global] InstallScope
extern int g_showEulaPage;
// The licence from the archive's file named by [Global] EULAFile, line ends CR LF; a heap
// string, or null when the licence page shows the catalogue's EULA_BOX_TEXT.
extern char* g_licenceText;
extern int g_useBackground;
extern DWORD g_topColor;     // COLORREF
extern DWORD g_bottomColor;  // COLORREF
extern HBITMAP g_backgroundBitmap;
extern int g_bitmapWidth;
extern int g_bitmapHeight;
extern char* g_bitmapPlacement;  // "STRETCH", "CENTER", "TILE" or other; heap string or null
extern HMETAFILE g_backgroundMetafile;
// The run's language, among the project's ([Languages]): its tag, "" for a project of one
// catalogue; and the archive entry of its catalogue, which the installation copies for the
// uninstaller.
extern char g_runLanguage[kLanguageTagSize];
extern char g_catalogueEntry[kLanguageEntrySize];
