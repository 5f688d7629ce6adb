// The wizard's picture at the system DPI. The program is system DPI aware, so its dialogs grow
// with the system font while a bitmap keeps its pixels: above 96 DPI the picture is stretched
// by DPI / 96 with halftone averaging and fills its place as it does at 96 DPI, where it stays
// the resource's exact pixels.
#pragma once

#include <windows.h>

// Gives the SS_BITMAP control its bitmap scaled to the system DPI, drawn unmirrored in a mirrored
// window. Returns the scaled bitmap, which the caller deletes once the control is destroyed, or
// null when none was needed (96 DPI) or could be made.
HBITMAP ScalePictureToSystemDpi(HWND picture);
