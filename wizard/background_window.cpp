/*
 * Paints the full-screen window behind the wizard and runs the wizard over it.
 * RegisterBackgroundClass registers the class whose procedure repaints the whole client area
 * through PaintBackground. RunWizard creates that window only when g_useBackground is set, runs
 * the modal wizard owned by it, then destroys it. PaintBackground draws in layers from globals:
 * the gradient first, then the bitmap, then the metafile. LoadBackgroundMetafile turns a metafile
 * file, with or without its placeable header, into the kind of handle PaintMetafile plays.
 */
#include "wizard/background_window.h"

#include <string.h>

#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "resources/resource.h"
#include "startup/globals.h"
#include "startup/installer_run.h"
#include "wizard/gradient.h"
#include "wizard/wizard_controls.h"
#include "wizard/wizard_dialog.h"

namespace {

// The first 32 bits of a placeable ("Aldus") metafile, whose 22-byte header precedes the
// Windows metafile itself.
const DWORD kPlaceableKey = 0x9AC6CDD7;
const DWORD kPlaceableHeaderSize = 22;

void PaintGradient(HDC dc, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // One brush per one-pixel row, deleted at once, so no GDI objects pile up: a
        // 768-pixel-high area makes 768 brushes in turn.
        HBRUSH brush = CreateSolidBrush(GradientRowColor(g_topColor, g_bottomColor, y, height));
        RECT row = {0, y, width, y + 1};
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
}

void PaintBitmap(HDC dc, int width, int height)
{
    HDC memory = CreateCompatibleDC(dc);
    // Without a memory DC the bitmap is skipped and the gradient stays visible.
    if (!memory)
        return;
    HGDIOBJ previous = SelectObject(memory, g_backgroundBitmap);
    // A bitmap given without a placement is drawn the way the default placement draws it.
    const char* placement = g_bitmapPlacement ? g_bitmapPlacement : "STRETCH";
    if (strcmp(placement, "STRETCH") == 0) {
        StretchBlt(dc, 0, 0, width, height, memory, 0, 0, g_bitmapWidth, g_bitmapHeight, SRCCOPY);
    } else if (strcmp(placement, "CENTER") == 0) {
        // Centred without scaling: a 200-pixel-wide bitmap on a 1024-pixel area starts at x 412,
        // and a bitmap wider than the area gets a negative offset and is cropped on both sides.
        BitBlt(dc, (width - g_bitmapWidth) / 2, (height - g_bitmapHeight) / 2, g_bitmapWidth,
               g_bitmapHeight, memory, 0, 0, SRCCOPY);
    } else if (strcmp(placement, "TILE") == 0 && g_bitmapWidth > 0 && g_bitmapHeight > 0) {
        // With an area 100 wide and a bitmap 40 wide, x runs 0, 40, 80, 120, so the last column
        // runs past the edge.
        for (int y = 0; y < height + g_bitmapHeight; y += g_bitmapHeight)
            for (int x = 0; x < width + g_bitmapWidth; x += g_bitmapWidth)
                BitBlt(dc, x, y, g_bitmapWidth, g_bitmapHeight, memory, 0, 0, SRCCOPY);
    }
    // The global bitmap is drawn again on every paint, so it is put back out of the memory DC
    // before that DC is deleted.
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void PaintMetafile(HDC dc, int width, int height)
{
    SaveDC(dc);
    // MM_ANISOTROPIC scales x and y independently, so the picture is stretched to the width x
    // height viewport rather than kept in proportion; SaveDC and RestoreDC keep that mapping from
    // reaching later drawing.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, NULL);
    SetViewportExtEx(dc, width, height, NULL);
    PlayMetaFile(dc, g_backgroundMetafile);
    RestoreDC(dc, -1);
}

// The global memory block that SetMetaFileBitsEx reads; unlocked and freed when done.
class GlobalBlock {
public:
    // A moveable block has to be locked to give a pointer; Data() stays null when either the
    // allocation or the lock fails.
    explicit GlobalBlock(DWORD size) : m_memory(GlobalAlloc(GMEM_MOVEABLE, size)), m_data(nullptr)
    {
        if (m_memory)
            m_data = GlobalLock(m_memory);
    }
    ~GlobalBlock()
    {
        if (m_data)
            GlobalUnlock(m_memory);
        if (m_memory)
            GlobalFree(m_memory);
    }
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;

    BYTE* Data() const { return static_cast<BYTE*>(m_data); }

private:
    HGLOBAL m_memory;
    void* m_data;
};

// Little-endian signed 16-bit value, the form in which the placeable header stores its box
// coordinates.
short ReadShort(const BYTE* bytes)
{
    return static_cast<short>(bytes[0] | bytes[1] << 8);
}

}  // namespace

ATOM RegisterBackgroundClass(HINSTANCE instance)
{
    const WideText className(g_windowClassName);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;  // the gradient spans the whole client area
    windowClass.lpfnWndProc = BackgroundWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_LARGE));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(IDI_SMALL), IMAGE_ICON, 16, 16, 0));
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className.Get();
    return RegisterClassExW(&windowClass);
}

LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        PaintBackground(dc, client.right, client.bottom);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        // RunWizard destroys this window once the wizard ends, which leaves a WM_QUIT in this
        // thread's queue.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int RunWizard(HINSTANCE instance, int showCommand)
{
    HWND background = NULL;
    if (g_useBackground) {
        // The only taskbar entry while the wizard runs: it names the product.
        HeapString title(ExpandedCatalogText("SETUP_CAPTION"));
        // When the catalogue has no SETUP_CAPTION text, the window title falls back to
        // g_windowTitle.
        background = CreateWindowExW(0, WideText(g_windowClassName).Get(),
                                     WideText(title.Get() ? title.Get() : g_windowTitle).Get(),
                                     WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, 0, 0,
                                     GetSystemMetrics(SM_CXMAXIMIZED),
                                     GetSystemMetrics(SM_CYMAXIMIZED), NULL, NULL, instance, NULL);
        if (!background)
            return 0;
        ShowWindow(background, showCommand);
        UpdateWindow(background);
    }
    RunWizardDialog(instance, background);
    // Gone with the wizard: programs started after Finish are not to be covered by it.
    if (background)
        DestroyWindow(background);
    return 1;
}

void PaintBackground(HDC dc, int width, int height)
{
    PaintGradient(dc, width, height);
    if (g_backgroundBitmap)
        PaintBitmap(dc, width, height);
    if (g_backgroundMetafile)
        PaintMetafile(dc, width, height);
}

HMETAFILE LoadBackgroundMetafile(const char* path, RECT* bounds)
{
    // Emptied first, so every failing return leaves bounds empty.
    if (bounds)
        SetRectEmpty(bounds);
    FileHandle file(CreateFileU(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsOpen())
        return NULL;
    BYTE header[kPlaceableHeaderSize];
    DWORD read = 0;
    if (!ReadFile(file.Get(), header, sizeof header, &read, NULL) || read != sizeof header)
        return NULL;

    // The key is read little-endian; the top byte is cast before shifting it by 24, because a byte
    // promoted to int and shifted into the sign bit would overflow.
    bool placeable = (header[0] | header[1] << 8 | header[2] << 16 | static_cast<DWORD>(header[3]) << 24) ==
                     kPlaceableKey;
    DWORD start = placeable ? kPlaceableHeaderSize : 0;
    DWORD fileSize = GetFileSize(file.Get(), NULL);
    // A file holding only the header, or less, has no metafile after it.
    if (fileSize == INVALID_FILE_SIZE || fileSize <= start ||
        SetFilePointer(file.Get(), start, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return NULL;
    DWORD size = fileSize - start;
    HMETAFILE metafile;
    {
        GlobalBlock block(size);
        if (!block.Data() || !ReadFile(file.Get(), block.Data(), size, &read, NULL) || read != size)
            return NULL;
        file.Reset();
        metafile = SetMetaFileBitsEx(size, block.Data());
    }
    // The placeable box is a left, top, right, bottom quartet stored after the 4-byte key and a
    // 2-byte handle.
    if (metafile && placeable && bounds)
        SetRect(bounds, ReadShort(header + 6), ReadShort(header + 8), ReadShort(header + 10),
                ReadShort(header + 12));
    return metafile;
}
