#include "wizard/destination_path.h"

#include <string.h>

#include "project/multibyte.h"

bool JoinBrowsedFolder(const char* chosen, const char* current, char* result, size_t resultSize)
{
    if (resultSize == 0)
        return false;
    size_t chosenLength = strlen(chosen);
    const char* tail = FindLastChar(current, '\\');
    if (tail) {
        const char* last = LastChar(chosen, chosenLength);
        if (last && *last == '\\')
            ++tail;
    } else {
        tail = "";
    }
    size_t tailLength = strlen(tail);
    bool fits = chosenLength + tailLength < resultSize;
    if (!fits)
        tailLength = 0;
    if (chosenLength >= resultSize)
        chosenLength = 0;
    memcpy(result, chosen, chosenLength);
    memcpy(result + chosenLength, tail, tailLength);
    result[chosenLength + tailLength] = '\0';
    return fits;
}

namespace {

// Appends the decimal digits of value at out; returns the end.
char* AppendNumber(char* out, unsigned long long value)
{
    char digits[24];
    int count = 0;
    do {
        // The digit worked out in 32 bits, where it is exact: a 64-bit remainder beside the
        // quotient would link libgcc's division with remainder (464 bytes) as well as the
        // plain division that the progress bar needs.
        const unsigned long long rest = value / 10;
        digits[count++] = static_cast<char>('0' + (static_cast<unsigned>(value) - static_cast<unsigned>(rest) * 10));
        value = rest;
    } while (value);
    while (count)
        *out++ = digits[--count];
    return out;
}

}  // namespace

bool DriveRootOf(const char* path, char* root, size_t size)
{
    size_t length = 0;
    if (path[0] && path[1] == ':' && path[2] == '\\') {
        length = 3;
    } else if (path[0] == '\\' && path[1] == '\\' && path[2] && path[2] != '\\') {
        // The server and the share, each a name of its own.
        const char* share = FindChar(path + 2, '\\');
        if (!share || !share[1] || share[1] == '\\')
            return false;
        const char* end = FindChar(share + 1, '\\');
        length = end ? static_cast<size_t>(end - path) + 1 : strlen(path);
    } else {
        return false;
    }
    const bool slash = path[length - 1] == '\\';
    if (length + (slash ? 1 : 2) > size)
        return false;
    memcpy(root, path, length);
    if (!slash)
        root[length++] = '\\';
    root[length] = '\0';
    return true;
}

DriveState DriveStateOfError(unsigned long error)
{
    // The system's error codes (winerror.h), named here to keep this file portable.
    switch (error) {
    case 2:     // ERROR_FILE_NOT_FOUND
    case 3:     // ERROR_PATH_NOT_FOUND
    case 15:    // ERROR_INVALID_DRIVE
    case 53:    // ERROR_BAD_NETPATH
    case 55:    // ERROR_DEV_NOT_EXIST
    case 67:    // ERROR_BAD_NET_NAME
    case 1203:  // ERROR_NO_NET_OR_BAD_PATH
        return DRIVE_MISSING;
    case 21:    // ERROR_NOT_READY
    case 1112:  // ERROR_NO_MEDIA_IN_DRIVE
    case 1785:  // ERROR_UNRECOGNIZED_MEDIA
        return DRIVE_NOT_READY;
    default:
        return DRIVE_AVAILABLE;
    }
}

void FormatDiskSize(unsigned long long bytes, char* result, size_t resultSize)
{
    const unsigned long long kilo = 1024;
    const unsigned long long kilobytes = bytes / kilo + (bytes % kilo != 0);
    char text[32];
    char* end;
    if (bytes < kilo * kilo) {
        end = AppendNumber(text, kilobytes);
        memcpy(end, " KB", 4);
    } else {
        const bool giga = bytes >= kilo * kilo * kilo;
        // In tenths, 10 at least: a point goes before the last digit.
        end = AppendNumber(text, bytes * 10 / (giga ? kilo * kilo * kilo : kilo * kilo));
        end[0] = end[-1];
        end[-1] = '.';
        memcpy(end + 1, giga ? " GB" : " MB", 4);
    }
    if (resultSize == 0)
        return;
    size_t length = strlen(text);
    if (length >= resultSize)
        length = resultSize - 1;
    memcpy(result, text, length);
    result[length] = '\0';
}
