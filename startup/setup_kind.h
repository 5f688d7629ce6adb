#pragma once

#include <windows.h>

// The role of a program file, read from the 16-byte mark at its very end.
enum SetupFileKind : unsigned char {
    Plain = 0,          // neither mark: the executable part of a split installation
    Uninstaller = 1,
    Installer = 2,
    Unreadable = 255,   // not opened, or its last 16 bytes not read
};

SetupFileKind GetSetupFileKind(const char* path);
// The same for a file open for reading.
SetupFileKind GetSetupFileKind(HANDLE file);

// Opens g_programPath into g_programFile, through which the program reads its own file for the
// rest of the run; false when it cannot. Shared for reading only: while the program runs its
// file can be neither written nor renamed nor deleted, and a file put under its name later
// would not be the one read anyway.
bool OpenProgramFile();
