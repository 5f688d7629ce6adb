/*
 * Scans text with NextChar, so each step lands on the start of a character and no byte inside a
 * multi-byte character is compared with an ASCII target.
 */
#include "project/multibyte.h"

#include "common/unicode_text.h"

const char* FindChar(const char* s, char c)
{
    for (const char* p = s; *p != '\0'; p = NextChar(p)) {
        if (*p == c) {
            return p;
        }
    }
    return nullptr;
}

const char* FindLastChar(const char* s, char c)
{
    const char* found = nullptr;
    for (const char* p = s; *p != '\0'; p = NextChar(p)) {
        if (*p == c) {
            found = p;
        }
    }
    return found;
}

const char* LastChar(const char* s, size_t length)
{
    const char* last = nullptr;
    // When length ends inside a character, the last step passes s + length, but last still holds
    // that character's start.
    for (const char* p = s; p < s + length; p = NextChar(p)) {
        last = p;
    }
    return last;
}

const char* FileNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; p = NextChar(p)) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            name = p + 1;
        }
    }
    return name;
}

size_t CutAtCharBoundary(const char* s, size_t length, size_t limit)
{
    return Utf8CutPoint(s, length, limit);
}
