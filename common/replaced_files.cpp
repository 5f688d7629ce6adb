#include "common/replaced_files.h"

#include <windows.h>
#include <string.h>

#include "common/install_recorder.h"
#include "common/path_helpers.h"
#include "common/wide_calls.h"

namespace {

// A name beside path that nothing uses yet: "~qx" and four hexadecimal digits.
bool UnusedNameBeside(const char* path, char* kept)
{
    char folder[MAX_PATH];
    if (!GetFolderOfPath(path, folder))
        return false;
    if (!folder[0])
        strcpy(folder, ".");
    // GetTempFileNameA with a number of our own makes the name without creating the file.
    UINT unique = GetTickCount();
    for (int tries = 0; tries < 0x10000; ++tries, ++unique) {
        if (!(unique & 0xFFFF))
            continue;  // 0 would have the system make the file itself
        if (!GetTempFileNameU(folder, "~qx", unique & 0xFFFF, kept))
            return false;
        if (GetFileAttributesU(kept) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
    }
    return false;
}

// A copy that the restoring move makes exactly the file it was: the system gives a copy the
// source's write time, but a creation time of its own.
bool CopyWithTimes(const char* path, const char* kept)
{
    if (!CopyFileU(path, kept, TRUE))
        return false;
    FILETIME created, accessed, written;
    HANDLE source = CreateFileU(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE copy = CreateFileU(kept, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool timed = source != INVALID_HANDLE_VALUE && copy != INVALID_HANDLE_VALUE &&
                       GetFileTime(source, &created, &accessed, &written) &&
                       SetFileTime(copy, &created, &accessed, &written);
    if (source != INVALID_HANDLE_VALUE)
        CloseHandle(source);
    if (copy != INVALID_HANDLE_VALUE)
        CloseHandle(copy);
    return timed;
}

enum SetAsideKind { SET_ASIDE_REPLACED, SET_ASIDE_KEPT, SET_ASIDE_REMOVED };

int SetAside(const char* path, char* kept, IInstallRecorder* recorder, SetAsideKind kind)
{
    const bool copy = kind == SET_ASIDE_KEPT;
    kept[0] = '\0';
    const DWORD attributes = GetFileAttributesU(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 1;  // nothing to keep; what follows reports a folder in the way
    // Opened for writing and for nobody else: a file another program holds, or a read-only one,
    // says so here with its own error, before anything has changed.
    HANDLE probe = CreateFileU(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(probe);
    if (!UnusedNameBeside(path, kept)) {
        kept[0] = '\0';
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (recorder && kind == SET_ASIDE_KEPT)
        recorder->LogFileKept(path, kept, attributes);
    else if (recorder && kind == SET_ASIDE_REMOVED)
        recorder->LogFileRemoved(path, kept, attributes);
    else if (recorder)
        recorder->LogFileReplaced(path, kept, attributes);
    if (copy ? !CopyWithTimes(path, kept) : !MoveFileExU(path, kept, 0)) {
        const DWORD error = GetLastError();
        if (copy)
            DeleteFileU(kept);
        kept[0] = '\0';
        SetLastError(error);
        return 0;
    }
    SetFileAttributesU(kept, attributes | FILE_ATTRIBUTE_HIDDEN);
    return 1;
}

}  // namespace

int MoveAsideForReplacing(const char* path, char* kept, IInstallRecorder* recorder)
{
    return SetAside(path, kept, recorder, SET_ASIDE_REPLACED);
}

int CopyAsideForChanging(const char* path, char* kept, IInstallRecorder* recorder)
{
    return SetAside(path, kept, recorder, SET_ASIDE_KEPT);
}

int MoveAsideForRemoving(const char* path, char* kept, IInstallRecorder* recorder)
{
    return SetAside(path, kept, recorder, SET_ASIDE_REMOVED);
}
