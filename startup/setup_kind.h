#pragma once

// The role of a program file, read from the 16-byte mark at its very end.
enum SetupFileKind : unsigned char {
    Plain = 0,          // neither mark: the executable part of a split installation
    Uninstaller = 1,
    Installer = 2,
    Unreadable = 255,   // not opened, or its last 16 bytes not read
};

SetupFileKind GetSetupFileKind(const char* path);
