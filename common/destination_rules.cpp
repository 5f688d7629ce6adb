#include "common/destination_rules.h"

#include <string.h>

#include "common/path_rules.h"
#include "project/multibyte.h"

namespace {

const size_t kPathSize = 260;

// Copies path into out (kPathSize bytes) in its normalised form; false when it is not a full
// path or does not fit. A root stays a root.
bool Normalized(const char* path, char* out, PathVerdict* verdict)
{
    const size_t length = path ? strlen(path) : 0;
    if (length == 0 || length >= kPathSize)
        return false;
    memcpy(out, path, length + 1);
    *verdict = NormalizeInstallPath(out);
    return *verdict == PATH_REVERSIBLE || *verdict == PATH_ROOT;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same folder, case ignored (letters of other scripts are compared as written).
bool SameFolder(const char* a, const char* b, size_t length)
{
    if (strlen(b) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool IsFolder(const char* path, size_t length, const char* folder)
{
    char normalized[kPathSize];
    PathVerdict verdict = PATH_RELATIVE;
    return Normalized(folder, normalized, &verdict) && SameFolder(path, normalized, length);
}

}  // namespace

DestinationVerdict JudgeDestination(const char* path, const char* const* systemFolders, size_t count,
                                    const char* usersFolder)
{
    char destination[kPathSize];
    PathVerdict verdict = PATH_RELATIVE;
    if (!Normalized(path, destination, &verdict))
        return DESTINATION_NOT_FULL_PATH;
    if (verdict == PATH_ROOT)
        return DESTINATION_ROOT;
    const size_t length = strlen(destination);
    for (size_t i = 0; i < count; ++i) {
        if (systemFolders[i] && IsFolder(destination, length, systemFolders[i]))
            return DESTINATION_SYSTEM_FOLDER;
    }
    if (usersFolder) {
        const char* last = FindLastChar(destination, '\\');
        if (IsFolder(destination, length, usersFolder) ||
            (last && IsFolder(destination, static_cast<size_t>(last - destination), usersFolder)))
            return DESTINATION_SYSTEM_FOLDER;
    }
    return DESTINATION_OWN_FOLDER;
}
