// Character-aware scanning of UTF-8 text, the program's text inside (common/unicode_text.h). No
// byte of a character beyond ASCII reads as a delimiter; the helpers step over whole characters
// so that nothing is cut inside one.
#pragma once

#include <stddef.h>

// The character after the one at p: past a lead byte and its continuation bytes. A line end or
// the terminating NUL is never stepped over.
inline const char* NextChar(const char* p)
{
    ++p;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
        ++p;
    }
    return p;
}

// First occurrence of the ASCII character c in s, or null.
const char* FindChar(const char* s, char c);

// Last occurrence of the ASCII character c in s, or null.
const char* FindLastChar(const char* s, char c);

// Start of the last character of the first length bytes of s, or null when length is 0.
const char* LastChar(const char* s, size_t length);

// The file name and extension of a path: what follows its last "\", "/" or drive colon.
const char* FileNamePart(const char* path);

// Longest prefix of the first length bytes of s that is no longer than limit bytes and does
// not end in the middle of a character.
size_t CutAtCharBoundary(const char* s, size_t length, size_t limit);
