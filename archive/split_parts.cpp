/*
 * Derives the names of a split set's part files from the executable part's path.
 */
#include "archive/split_parts.h"

#include <string.h>

#include "project/multibyte.h"

size_t SplitBaseLength(const char* path)
{
    const char* name = FileNamePart(path);
    const char* dot = FindLastChar(name, '.');
    return dot ? static_cast<size_t>(dot - path) : strlen(path);
}

int SplitPartName(const char* base, unsigned part, char* out, size_t outSize)
{
    const size_t length = strlen(base);
    // Five bytes: ".000" and the NUL.
    if (part < 1 || part > kMaxSplitParts || length + 5 > outSize)
        return 0;
    memcpy(out, base, length);
    char* digits = out + length;
    memcpy(digits, ".000", 5);
    // Fills digits from the last place leftward: part 7 leaves ".007", part 123 ".123".
    for (char* p = digits + 3; part; --p, part /= 10)
        *p = static_cast<char>('0' + part % 10);
    return 1;
}
