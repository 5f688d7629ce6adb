// Values the installer run reads from the project file before the wizard starts; the wizard,
// the install sequence and the background window only read them afterwards.
#pragma once

#include <windows.h>

extern char g_destinationDir[MAX_PATH];  // proposed, then chosen, destination folder
extern int g_allowChangeInstallDir;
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
