// The icons a window shows in its title bar and on the taskbar, as Wine hands them to the X
// server: the property _NET_WM_ICON of the window's X window, from which window managers and
// taskbars draw them. Wine sets it from the window's WM_SETICON icons (else its class's); it
// answers no other process's WM_GETICON (ERROR_INVALID_CURSOR_HANDLE) and gives no other
// process's class icons (GetClassLongPtr(GCLP_HICON) is null), so that is where a test sees
// another program's icons. The property is read with xprop (x11-utils), run as a Unix program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// An icon's pixels, row by row from the top, each 0xAARRGGBB.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

// The images of the window's _NET_WM_ICON (both sizes Wine gives, 32 and 16 pixels square);
// empty, with *problem saying why, when there are none within a few seconds.
std::vector<IconPixels> TaskbarIcons(HWND window, std::string* problem);

// The icon resource `id` of a program file at size x size pixels, as the system draws it for a
// window: the opaque pixels with alpha 0xFF, the others 0.
IconPixels ProgramIcon(const std::string& file, int id, int size);

// "" when the window shows the program file's icons (IDI_LARGE at 32 pixels and IDI_SMALL at 16)
// in its title bar and on the taskbar: pixel for pixel where both are opaque, and opaque in the
// same places; else what differs.
std::string ProgramIconsMismatch(HWND window, const std::string& programFile);

}  // namespace testing_support
