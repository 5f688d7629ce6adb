/*
 * Reads screen pixels through GDI into ScreenImage. OfWindow turns a window or its client area
 * into a screen rectangle, OfScreenArea copies the on-screen part of it into a top-down 32-bit DIB
 * section, and OfPaintedWindow repeats OfWindow until two reads match. Pixels are kept with their
 * top byte cleared, so that comparisons and At see colours only. SavePng encodes them with zlib
 * into a PNG of three chunks.
 */
#include "support/screenshot.h"

#include <zlib.h>

#include "common/path_helpers.h"
#include "support/test_files.h"

namespace testing_support {

HBITMAP CreateTopDownBitmap(int width, int height, DWORD** bits, HDC dc)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, NULL, 0);
    if (bits)
        *bits = static_cast<DWORD*>(pixels);
    return bitmap;
}

ScreenImage ScreenImage::OfWindow(HWND window, Area area)
{
    RECT rect;
    if (area == WHOLE_WINDOW) {
        if (!GetWindowRect(window, &rect))
            return ScreenImage();
    } else {
        // The client rectangle starts at 0,0; the client origin's screen position moves it, e.g. a
        // 200x100 client area at (50,80) becomes (50,80)-(250,180).
        POINT origin = {0, 0};
        if (!GetClientRect(window, &rect) || !ClientToScreen(window, &origin))
            return ScreenImage();
        OffsetRect(&rect, origin.x, origin.y);
    }
    return OfScreenArea(rect);
}

ScreenImage ScreenImage::OfPaintedWindow(HWND window, Area area)
{
    RedrawWindow(window, NULL, NULL,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ScreenImage last = OfWindow(window, area);
    // At most 30 more reads, 100 ms apart, about 3 s; a screen that never settles still gives its
    // last read.
    for (int attempt = 0; attempt < 30; ++attempt) {
        Sleep(100);
        ScreenImage current = OfWindow(window, area);
        if (current == last)
            return current;
        last = current;
    }
    return last;
}

ScreenImage ScreenImage::OfScreenArea(const RECT& area)
{
    ScreenImage image;
    // The X server reads only what lies on the screen; a maximised window reaches beyond it.
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT visible;
    // An empty or inverted rectangle, or one wholly off the screen, gives an empty image.
    if (area.right <= area.left || area.bottom <= area.top || !IntersectRect(&visible, &area, &screen))
        return image;
    // The image keeps the area's full size even though only the visible part is copied.
    int width = area.right - area.left;
    int height = area.bottom - area.top;

    DWORD* bits = nullptr;
    HDC screenDc = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screenDc);
    HBITMAP target = CreateTopDownBitmap(width, height, &bits, screenDc);
    if (memory && target) {
        HGDIOBJ previous = SelectObject(memory, target);
        RECT part = visible;
        // The visible part moved into image coordinates, e.g. area (-8,-8)-(1032,776) on a
        // 1024x768 screen gives visible (0,0)-(1024,768) and part (8,8)-(1032,776).
        OffsetRect(&part, -area.left, -area.top);
        if (BitBlt(memory, part.left, part.top, part.right - part.left, part.bottom - part.top,
                   screenDc, visible.left, visible.top, SRCCOPY)) {
            // GDI may batch drawing, so it is flushed before the bits are read through the
            // pointer.
            GdiFlush();
            const DWORD* pixels = bits;
            image.m_pixels.assign(pixels, pixels + width * height);
            image.m_width = width;
            image.m_height = height;
            image.m_onScreen = part;
            for (std::uint32_t& pixel : image.m_pixels)
                pixel &= 0xFFFFFF;
        }
        // The bitmap is deselected first because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(memory, previous);
    }
    if (target)
        DeleteObject(target);
    if (memory)
        DeleteDC(memory);
    ReleaseDC(NULL, screenDc);
    return image;
}

COLORREF ScreenImage::At(int x, int y) const
{
    POINT point = {x, y};
    // m_onScreen lies within the image, so this also rejects points outside it.
    if (Empty() || !PtInRect(&m_onScreen, point))
        return CLR_INVALID;
    std::uint32_t pixel = m_pixels[y * m_width + x];
    // Stored 0x00RRGGBB is reordered into COLORREF, whose red is the low byte.
    return RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
}

namespace {

void AppendBigEndian(std::string* out, std::uint32_t value)
{
    // PNG numbers are big-endian: shifts 24, 16, 8, 0 give the most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<char>(value >> shift & 0xFF));
}

void AppendChunk(std::string* png, const char* type, const std::string& data)
{
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the chunk type and data but not the length.
    std::string body = std::string(type, 4) + data;
    png->append(body);
    AppendBigEndian(png, crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                               static_cast<uInt>(body.size())));
}

}  // namespace

bool ScreenImage::SavePng(const std::string& path) const
{
    if (Empty())
        return false;
    std::string rows;
    // Each row takes one filter byte plus three per pixel, e.g. 10x2 pixels give 2 * 31 = 62
    // bytes.
    rows.reserve(static_cast<size_t>(m_height) * (1 + 3 * m_width));
    for (int y = 0; y < m_height; ++y) {
        rows.push_back('\0');  // filter type: none
        for (int x = 0; x < m_width; ++x) {
            std::uint32_t pixel = m_pixels[y * m_width + x];
            rows.push_back(static_cast<char>(pixel >> 16 & 0xFF));
            rows.push_back(static_cast<char>(pixel >> 8 & 0xFF));
            rows.push_back(static_cast<char>(pixel & 0xFF));
        }
    }
    // compressBound is the most compress2 may need; compress2 sets packedSize to the real length,
    // to which packed is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                  reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    AppendBigEndian(&header, static_cast<std::uint32_t>(m_width));
    AppendBigEndian(&header, static_cast<std::uint32_t>(m_height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace

    // The PNG file signature, then IHDR, one IDAT holding all rows, and an empty IEND.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(&png, "IHDR", header);
    AppendChunk(&png, "IDAT", packed);
    AppendChunk(&png, "IEND", "");

    // A bare file name has no folder to create.
    size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos)
        EnsureFolderPath(path.substr(0, slash).c_str());
    return WriteWholeFile(path, png);
}

}  // namespace testing_support
