#include "common/path_helpers.h"

#include <windows.h>
#include <string.h>

#include "common/folder_security.h"
#include "common/trust_rules.h"
#include "common/wide_calls.h"
#include "project/multibyte.h"
#include "common/install_recorder.h"

char* FindFirstChar(char* text, char c)
{
    return const_cast<char*>(FindChar(text, c));
}

char* FindLastChar(char* text, char c)
{
    return const_cast<char*>(FindLastChar(static_cast<const char*>(text), c));
}

static bool EndsWithBackslash(char* text)
{
    size_t length = strlen(text);
    return length > 0 && FindLastChar(text, '\\') == text + length - 1;
}

int GetFolderOfPath(const char* path, char* folder)
{
    size_t length = strlen(path);
    if (length >= MAX_PATH)
        return 0;
    memcpy(folder, path, length + 1);
    char* backslash = FindLastChar(folder, '\\');
    char* slash = FindLastChar(folder, '/');
    char* last = backslash > slash ? backslash : slash;
    if (last)
        last[1] = '\0';
    else if (folder[0] && folder[1] == ':')
        folder[2] = '\0';
    else
        folder[0] = '\0';
    return 1;
}

bool IsLink(const char* path)
{
    const DWORD attributes = GetFileAttributesU(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsPathWithin(const char* path, const char* folder)
{
    size_t length = strlen(folder);
    while (length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/'))
        --length;
    return length > 0 && strlen(path) >= length && (path[length] == '\0' || path[length] == '\\' || path[length] == '/') &&
           CompareStringU(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(length), folder,
                          static_cast<int>(length)) == CSTR_EQUAL;
}

int GetTempFolder(char* folder)
{
    DWORD length = GetTempPathU(MAX_PATH, folder);
    return length != 0 && length < MAX_PATH;
}

int JoinPath(char* out, const char* folder, const char* name)
{
    size_t folderLength = strlen(folder);
    const char* last = LastChar(folder, folderLength);
    bool separator = !last || (*last != '\\' && *last != '/');
    size_t nameLength = strlen(name);
    if (folderLength + separator + nameLength >= MAX_PATH)
        return 0;
    memcpy(out, folder, folderLength);
    if (separator)
        out[folderLength] = '\\';
    memcpy(out + folderLength + separator, name, nameLength + 1);
    return 1;
}

// -1 when the path is not a drive root ("X:\" and nothing more), else 1 when that drive exists
// and 0 when it does not. A file search on a root finds nothing, so roots need their own test.
static int DriveRootState(const char* path)
{
    if (!path[0] || path[1] != ':' || path[2] != '\\' || path[3] != '\0')
        return -1;
    const char root[4] = {path[0], ':', '\\', '\0'};
    return GetDriveTypeU(root) != DRIVE_NO_ROOT_DIR;
}

// 1 and the attributes of what the path names, or 0 when a search finds nothing.
static int FindAttributes(const char* path, DWORD* attributes)
{
    if (!path || !*path)
        return 0;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileU(path, &data);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    *attributes = data.dwFileAttributes;
    return 1;
}

int FileExists(const char* path)
{
    DWORD attributes;
    return FindAttributes(path, &attributes) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int FolderExists(const char* path)
{
    if (!path || !*path)
        return 0;
    int root = DriveRootState(path);
    if (root >= 0)
        return root;
    DWORD attributes;
    return FindAttributes(path, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Copies path into buffer (MAX_PATH bytes) ending in exactly one "\". With stripOne, one
// trailing "\" is removed first, so "C:\a\" and "C:\a" walk alike.
static int CopyFolderPath(const char* path, char* buffer, bool stripOne)
{
    size_t length = strlen(path);
    if (length >= MAX_PATH)
        return 0;
    memcpy(buffer, path, length + 1);
    if (EndsWithBackslash(buffer)) {
        if (!stripOne)
            return 1;
        buffer[--length] = '\0';
    }
    if (length + 1 >= MAX_PATH)
        return 0;
    buffer[length] = '\\';
    buffer[length + 1] = '\0';
    return 1;
}

bool IsPlainFolderPath(const char* path)
{
    for (const char* p = path; *p; ++p) {
        const char c = *p;
        if (c == '*' || c == '?' || c == '<' || c == '>' || c == '"' || c == '/' ||
            (c == ':' && p != path + 1))
            return false;
        if (c == '\\' && p > path && (p[-1] == '.' || p[-1] == ' ' || (p[-1] == '\\' && p > path + 1)))
            return false;
    }
    return true;
}

// FolderExists for one level of a walk. For a plain path the attributes tell the same as a file
// search and cost far less: under Wine a search opens the parent folder, and a walk asks for
// every level of every extracted file's folder.
static bool LevelExists(const char* level, bool plain)
{
    if (!plain)
        return FolderExists(level) != 0;
    DWORD attributes = GetFileAttributesU(level);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Walks a path that ends in "\" level by level and creates each missing folder, counting them in
// created and recording them through recorder. The first component is never created, nor the
// server and share of a UNC path. 1 when the whole path exists afterwards; after a failure the
// path is cut back to the parent of the folder that could not be created.
static int WalkFolderPath(char* path, IInstallRecorder* recorder, int* created)
{
    char* cursor = FindFirstChar(path, '\\');
    if (!cursor)
        return 1;
    if (cursor == path && path[1] == '\\') {
        cursor = FindFirstChar(path + 2, '\\');
        if (cursor)
            cursor = FindFirstChar(cursor + 1, '\\');
        if (!cursor)
            return 0;
    }
    // In a plain path a level exists only when all the levels above it do: when the last one
    // exists the walk has nothing to create, so it need not ask level by level.
    const bool plain = IsPlainFolderPath(path);
    char* last = FindLastChar(path, '\\');
    if (plain && last != cursor) {
        *last = '\0';
        const bool complete = LevelExists(path, true);
        *last = '\\';
        if (complete)
            return 1;
    }
    for (;;) {
        char* next = FindFirstChar(cursor + 1, '\\');
        if (!next)
            return 1;
        *next = '\0';
        if (!LevelExists(path, plain)) {
            // What an elevated run for all users creates, standard users may read but not change.
            const BOOL made = ProtectsInstalledFolders() ? CreateFolderWithAccess(path, kProtectedFolderAccess)
                                                         : CreateDirectoryU(path, nullptr);
            if (!made) {
                *cursor = '\0';
                return 0;
            }
            ++*created;
            if (recorder)
                recorder->LogDirectoryCreated(path);
        }
        *next = '\\';
        cursor = next;
    }
}

int CreateFolderPath(const char* path, IInstallRecorder* recorder)
{
    char buffer[MAX_PATH];
    if (!path || !*path || !CopyFolderPath(path, buffer, false))
        return 0;
    int created = 0;
    return WalkFolderPath(buffer, recorder, &created);
}

int EnsureFolderPath(const char* path)
{
    if (!path || !*path)
        return 0;
    int root = DriveRootState(path);
    if (root >= 0)
        return root;
    char buffer[MAX_PATH];
    if (!CopyFolderPath(path, buffer, true))
        return 0;
    int created = 0;
    return WalkFolderPath(buffer, nullptr, &created);
}

int DeleteFolderTree(const char* folder)
{
    char path[MAX_PATH];
    if (!JoinPath(path, folder, "*"))
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileU(path, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..") || !JoinPath(path, folder, found.cFileName))
                continue;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    SetFileAttributesU(path, FILE_ATTRIBUTE_NORMAL);
                DeleteFileU(path);
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                RemoveDirectoryU(path);
            } else {
                DeleteFolderTree(path);
            }
        } while (FindNextFileU(search, &found));
        FindClose(search);
    }
    return RemoveDirectoryU(folder) || GetFileAttributesU(folder) == INVALID_FILE_ATTRIBUTES;
}

int CanCreateFolderPath(const char* path)
{
    char buffer[MAX_PATH];
    if (!path || !CopyFolderPath(path, buffer, false))
        return 0;
    int created = 0;
    int result = WalkFolderPath(buffer, nullptr, &created);
    if (EndsWithBackslash(buffer))
        buffer[strlen(buffer) - 1] = '\0';
    // Deepest first; the created folders are always the last levels of what is left.
    while (created > 0 && RemoveDirectoryU(buffer)) {
        char* last = FindLastChar(buffer, '\\');
        if (!last)
            break;
        *last = '\0';
        --created;
    }
    return result;
}
