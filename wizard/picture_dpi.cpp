#include "wizard/picture_dpi.h"

namespace {

// The bitmap drawn at width by height with halftone stretching, which averages the source
// pixels: a 16-colour picture stretched pixel by pixel gets uneven bands of dithering.
HBITMAP StretchSmoothly(HBITMAP source, const BITMAP& size, int width, int height)
{
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
    if (from && to && scaled) {
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, scaled);
        SetStretchBltMode(to, HALFTONE);
        SetBrushOrgEx(to, 0, 0, nullptr);
        StretchBlt(to, 0, 0, width, height, from, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    if (from)
        DeleteDC(from);
    if (to)
        DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return scaled;
}

}  // namespace

HBITMAP ScalePictureToSystemDpi(HWND picture)
{
    // In a mirrored wizard (a right-to-left language) the picture takes its mirrored place, but
    // is drawn as it is: its lettering must not read backwards.
    SetWindowLongA(picture, GWL_EXSTYLE, GetWindowLongA(picture, GWL_EXSTYLE) & ~WS_EX_LAYOUTRTL);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    HBITMAP shown = reinterpret_cast<HBITMAP>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP size;
    if (dpi == 96 || !shown || !GetObjectA(shown, sizeof size, &size))
        return nullptr;
    HBITMAP scaled = StretchSmoothly(shown, size, MulDiv(size.bmWidth, dpi, 96), MulDiv(size.bmHeight, dpi, 96));
    if (!scaled)
        return nullptr;
    // The control hands back the bitmap it loaded from the template; it is ours to delete now.
    HANDLE previous = reinterpret_cast<HANDLE>(
        SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled)));
    if (previous && previous != scaled)
        DeleteObject(previous);
    return scaled;
}
