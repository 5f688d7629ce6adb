// The full-screen window behind the wizard: a vertical colour gradient, optionally a bitmap
// over it and a metafile over both, as the project's [Background] section asks.
#pragma once

#include <windows.h>

// Registers the class of the full-screen background window; 0 on failure.
ATOM RegisterBackgroundClass(HINSTANCE instance);
LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the background window when the project wants one, then runs the wizard owned by it.
// 1 once the wizard has ended; 0 when the background window could not be created. Throws what
// the wizard's finishing steps threw (see RunWizardDialog).
int RunWizard(HINSTANCE instance, int showCommand);

// Paints a width x height area of dc as the background window's client area: the gradient of
// g_topColor and g_bottomColor, then g_backgroundBitmap by g_bitmapPlacement (stretched when
// no placement is given), then g_backgroundMetafile stretched over the whole area.
void PaintBackground(HDC dc, int width, int height);

// Loads a Windows metafile, with or without the 22-byte placeable header; null when the file
// cannot be read or holds no metafile. bounds (may be null) receives the placeable header's
// bounding box, and is left empty for a metafile without one.
HMETAFILE LoadBackgroundMetafile(const char* path, RECT* bounds);
