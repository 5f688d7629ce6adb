/*
 * Reads a program file's role from the 16-byte mark that ends its content, and opens the running
 * program's own file for reading.
 */
#include "startup/setup_kind.h"

#include <cstring>

#include "archive/archive_format.h"
#include "archive/signed_file.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "startup/globals.h"

SetupFileKind GetSetupFileKind(const char* path)
{
    // Sharing write access lets a file that another process holds open for writing still be
    // classified.
    FileHandle file(CreateFileU(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL));
    return file.IsOpen() ? GetSetupFileKind(file.Get()) : Unreadable;
}

SetupFileKind GetSetupFileKind(HANDLE file)
{
    // A signed file's mark lies just before its certificate table.
    unsigned char mark[archive::kMarkSize];
    DWORD end = ContentEnd(file);
    // A file whose content is shorter than the mark, say 10 bytes, counts as Unreadable instead of
    // being read before offset 0.
    if (end == INVALID_FILE_SIZE || end < sizeof mark || !ReadAt(file, end - sizeof mark, mark, sizeof mark))
        return Unreadable;

    if (std::memcmp(mark, archive::kUninstallerMark, sizeof mark) == 0)
        return Uninstaller;
    if (std::memcmp(mark, archive::kInstallerMark, sizeof mark) == 0)
        return Installer;
    // Any other last 16 bytes count as Plain.
    return Plain;
}

bool OpenProgramFile()
{
    g_programFile.Reset(CreateFileU(g_programPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
    return g_programFile.IsOpen();
}
