// What the screen shows: pixels read back from a window's area, and PNG files of them so that
// anyone can look at what users see.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A 32-bit DIB section with top-down rows, compatible with dc (the screen when null); bits,
// when not null, receives its pixels. The caller deletes it with DeleteObject.
HBITMAP CreateTopDownBitmap(int width, int height, DWORD** bits, HDC dc = NULL);

class ScreenImage {
public:
    enum Area { WHOLE_WINDOW, CLIENT_AREA };

    // The screen's pixels under the window or its client area (whatever covers them
    // included); empty when they cannot be read.
    static ScreenImage OfWindow(HWND window, Area area = WHOLE_WINDOW);
    // The same once the window is painted: it is repainted at once, then read until the screen
    // shows the same twice in a row (Wine brings a window's painting to the screen later).
    static ScreenImage OfPaintedWindow(HWND window, Area area = WHOLE_WINDOW);

    bool operator==(const ScreenImage& other) const
    {
        return m_width == other.m_width && m_height == other.m_height && m_pixels == other.m_pixels;
    }

    // The size of the window or client area, of which only what lies on the screen is read.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Empty() const { return m_pixels.empty(); }
    // The pixel at x, y as a COLORREF; CLR_INVALID outside the image or off the screen.
    COLORREF At(int x, int y) const;
    // Writes the image as an 8-bit RGB PNG (black off the screen), creating the file's folder.
    bool SavePng(const std::string& path) const;

private:
    static ScreenImage OfScreenArea(const RECT& area);

    int m_width = 0;
    int m_height = 0;
    RECT m_onScreen = {};                 // the part that was read, in image coordinates
    std::vector<std::uint32_t> m_pixels;  // 0x00RRGGBB, rows top to bottom
};

}  // namespace testing_support
