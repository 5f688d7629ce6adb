#include "common/environment_list.h"

#include <string.h>

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of text without one "\" at its end.
size_t WithoutTrailingSeparator(const char* text, size_t length)
{
    return length > 0 && text[length - 1] == '\\' ? length - 1 : length;
}

bool SameEntry(const char* a, size_t aLength, const char* b, size_t bLength)
{
    aLength = WithoutTrailingSeparator(a, aLength);
    bLength = WithoutTrailingSeparator(b, bLength);
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Where the first entry of list equal to entry starts; null when there is none.
const char* FindEntry(const char* list, const char* entry, size_t* length)
{
    const size_t entryLength = strlen(entry);
    for (const char* start = list;;) {
        const char* end = strchr(start, ';');
        const size_t size = end ? static_cast<size_t>(end - start) : strlen(start);
        if (SameEntry(start, size, entry, entryLength)) {
            *length = size;
            return start;
        }
        if (!end)
            return nullptr;
        start = end + 1;
    }
}

}  // namespace

bool ListHoldsEntry(const char* list, const char* entry)
{
    size_t length = 0;
    return FindEntry(list, entry, &length) != nullptr;
}

void AddListEntry(const char* list, const char* entry, bool prepend, char* out)
{
    if (!*list) {
        strcpy(out, entry);
        return;
    }
    const char* first = prepend ? entry : list;
    const char* second = prepend ? list : entry;
    strcpy(out, first);
    // A list that already ends with ";" (or starts with one) needs no second one.
    const size_t length = strlen(out);
    if (!(prepend ? *second == ';' : out[length - 1] == ';'))
        strcat(out, ";");
    strcat(out, second);
}

bool RemoveListEntry(char* list, const char* entry)
{
    size_t length = 0;
    char* start = const_cast<char*>(FindEntry(list, entry, &length));
    if (!start)
        return false;
    char* end = start + length;
    if (*end == ';')
        ++end;  // the entry and the ";" after it
    else if (start > list)
        --start;  // the last entry and the ";" before it
    memmove(start, end, strlen(end) + 1);
    return true;
}
