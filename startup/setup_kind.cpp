#include "startup/setup_kind.h"

#include <windows.h>

#include <cstring>

#include "archive/archive_format.h"

SetupFileKind GetSetupFileKind(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Unreadable;

    unsigned char mark[archive::kMarkSize];
    DWORD read = 0;
    bool ok = SetFilePointer(file, -static_cast<LONG>(sizeof mark), NULL, FILE_END) !=
                  INVALID_SET_FILE_POINTER &&
              ReadFile(file, mark, sizeof mark, &read, NULL) && read == sizeof mark;
    CloseHandle(file);
    if (!ok)
        return Unreadable;

    if (std::memcmp(mark, archive::kUninstallerMark, sizeof mark) == 0)
        return Uninstaller;
    if (std::memcmp(mark, archive::kInstallerMark, sizeof mark) == 0)
        return Installer;
    return Plain;
}
