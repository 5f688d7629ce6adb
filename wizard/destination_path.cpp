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
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count)
        *out++ = digits[--count];
    return out;
}

}  // namespace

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
        const unsigned long long tenths = bytes * 10 / (giga ? kilo * kilo * kilo : kilo * kilo);
        end = AppendNumber(text, tenths / 10);
        *end++ = '.';
        end = AppendNumber(end, tenths % 10);
        memcpy(end, giga ? " GB" : " MB", 4);
    }
    if (resultSize == 0)
        return;
    size_t length = strlen(text);
    if (length >= resultSize)
        length = resultSize - 1;
    memcpy(result, text, length);
    result[length] = '\0';
}
