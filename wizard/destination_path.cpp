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
