#include "startup/setup_kind.h"

#include <windows.h>

#include <cstring>

#include "archive/archive_format.h"
#include "archive/signed_file.h"

SetupFileKind GetSetupFileKind(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return Unreadable;

    // A signed file's mark lies just before its certificate table.
    unsigned char mark[archive::kMarkSize];
    DWORD end = ContentEnd(file);
    bool ok = end != INVALID_FILE_SIZE && end >= sizeof mark && ReadAt(file, end - sizeof mark, mark, sizeof mark);
    CloseHandle(file);
    if (!ok)
        return Unreadable;

    if (std::memcmp(mark, archive::kUninstallerMark, sizeof mark) == 0)
        return Uninstaller;
    if (std::memcmp(mark, archive::kInstallerMark, sizeof mark) == 0)
        return Installer;
    return Plain;
}
