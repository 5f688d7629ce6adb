#pragma once

#include <windows.h>

// Registers the class of the full-screen background window; 0 on failure.
ATOM RegisterBackgroundClass(HINSTANCE instance);
LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
