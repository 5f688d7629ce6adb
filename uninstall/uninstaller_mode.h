#pragma once

#include <windows.h>

// Runs Uninstall.exe: 1 after an uninstallation, 0 when the user declined.
int RunUninstaller(HINSTANCE instance);
