#include "wizard/picture_dpi.h"

HBITMAP ScalePictureToSystemDpi(HWND picture, HINSTANCE instance, int bitmapId)
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    HANDLE shown = reinterpret_cast<HANDLE>(SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP size;
    if (dpi == 96 || !shown || !GetObjectA(shown, sizeof size, &size))
        return nullptr;
    HANDLE scaled = LoadImageA(instance, MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP,
                               MulDiv(size.bmWidth, dpi, 96), MulDiv(size.bmHeight, dpi, 96), 0);
    if (!scaled)
        return nullptr;
    // The control hands back the bitmap it loaded from the template; it is ours to delete now.
    HANDLE previous = reinterpret_cast<HANDLE>(
        SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled)));
    if (previous && previous != scaled)
        DeleteObject(previous);
    return static_cast<HBITMAP>(scaled);
}
