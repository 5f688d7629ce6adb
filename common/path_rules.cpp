#include "common/path_rules.h"

#include <string.h>

#include "project/multibyte.h"

const char* const kRegistryRootNames[kRegistryRootCount] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_CONFIG"};

namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The end of the level that starts at p: the next separator or the end of the text.
const char* LevelEnd(const char* p)
{
    while (*p && !IsSeparator(*p))
        p = NextChar(p);
    return p;
}

// [begin, end) without its trailing dots and blanks, which the system drops from a name.
const char* TrimmedEnd(const char* begin, const char* end)
{
    // Dots and blanks are never trail bytes of a double-byte character.
    while (end > begin && (end[-1] == '.' || end[-1] == ' '))
        --end;
    return end;
}

bool HoldsForbiddenCharacter(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; p = NextChar(p)) {
        if (strchr("*?\"<>|:", *p) || static_cast<unsigned char>(*p) < 32)
            return true;
    }
    return false;
}

bool IsName(const char* begin, const char* end)
{
    return TrimmedEnd(begin, end) > begin && !HoldsForbiddenCharacter(begin, end);
}

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The length of the root that starts path ("X:" and its separator, or "\\server\share"), or 0
// when it starts with none.
size_t RootLength(const char* path)
{
    if (IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]))
        return 3;
    if (!IsSeparator(path[0]) || !IsSeparator(path[1]))
        return 0;
    const char* server = path + 2;
    const char* serverEnd = LevelEnd(server);
    if (!*serverEnd || !IsName(server, serverEnd))
        return 0;
    const char* share = serverEnd + 1;
    const char* shareEnd = LevelEnd(share);
    if (!IsName(share, shareEnd))
        return 0;
    return static_cast<size_t>(shareEnd - path);
}

}  // namespace

bool IsFullFolderPath(const char* path)
{
    return path && RootLength(path) > 0;
}

size_t FullPathRootLength(const char* path)
{
    return RootLength(path);
}

PathVerdict NormalizeInstallPath(char* path)
{
    const size_t rootLength = RootLength(path);
    if (rootLength == 0)
        return PATH_RELATIVE;
    // The root is written "X:" or "\\server\share", each level after it as "\" and its name.
    // Nothing is ever written ahead of what has been read, so the rewrite works in place.
    char* out = path;
    if (rootLength == 3) {
        out += 2;
    } else {
        for (char* p = path; p < path + rootLength; ++p)
            *p = IsSeparator(*p) ? '\\' : *p;
        out += rootLength;
    }
    char* const rootEnd = out;
    const char* level = path + rootLength;
    while (*level) {
        if (IsSeparator(*level)) {
            ++level;
            continue;
        }
        const char* end = LevelEnd(level);
        const size_t length = static_cast<size_t>(end - level);
        if (length == 2 && level[0] == '.' && level[1] == '.') {
            *out = '\0';
            char* previous = out > rootEnd ? const_cast<char*>(FindLastChar(rootEnd, '\\')) : nullptr;
            out = previous ? previous : rootEnd;
        } else if (!(length == 1 && level[0] == '.')) {
            if (!IsName(level, end))
                return PATH_BAD_LEVEL;
            const size_t kept = static_cast<size_t>(TrimmedEnd(level, end) - level);
            *out++ = '\\';
            memmove(out, level, kept);
            out += kept;
        }
        level = end;
    }
    if (out == rootEnd) {
        if (rootLength == 3)
            *out++ = '\\';
        *out = '\0';
        return PATH_ROOT;
    }
    *out = '\0';
    return PATH_REVERSIBLE;
}

KeyVerdict NormalizeRegistryPath(char* path, int* root, char** keyPath)
{
    char* slash = const_cast<char*>(FindChar(path, '/'));
    if (!slash)
        return KEY_NO_SLASH;
    int index = 0;
    while (index < kRegistryRootCount &&
           (strncmp(path, kRegistryRootNames[index], static_cast<size_t>(slash - path)) != 0 ||
            kRegistryRootNames[index][slash - path] != '\0'))
        ++index;
    if (index == kRegistryRootCount)
        return KEY_UNKNOWN_ROOT;
    char* const keyStart = slash + 1;
    char* out = keyStart;
    const char* level = keyStart;
    while (*level) {
        if (IsSeparator(*level)) {
            ++level;
            continue;
        }
        const char* end = LevelEnd(level);
        if (out > keyStart)
            *out++ = '/';
        memmove(out, level, static_cast<size_t>(end - level));
        out += end - level;
        level = end;
    }
    *out = '\0';
    if (out == keyStart)
        return KEY_WHOLE_ROOT;
    if (root)
        *root = index;
    if (keyPath)
        *keyPath = keyStart;
    return KEY_REVERSIBLE;
}
