// Multibyte-aware scanning of texts in the system's ANSI code page. Under an East Asian
// double-byte code page the trail byte of a character can look like '[', '\' or '|', so every
// scan for a delimiter steps over whole characters.
#pragma once

#include <stddef.h>

// True when c starts a double-byte character in the ANSI code page. Always false in the
// builder and the native tests, which treat text as single-byte.
bool IsLeadByte(unsigned char c);

// The character after the one at p. A lead byte followed by the terminating NUL, a CR or a LF
// counts alone: a scan never steps past the end of a string, and a line end is never swallowed
// by a stray lead byte (text saved in another code page).
inline const char* NextChar(const char* p)
{
    const char trail = p[1];
    return (IsLeadByte(static_cast<unsigned char>(*p)) && trail != '\0' && trail != '\r' && trail != '\n') ? p + 2
                                                                                                     : p + 1;
}

// First occurrence of the single-byte character c in s, or null; c is never taken from the
// middle of a double-byte character.
const char* FindChar(const char* s, char c);

// Last occurrence of the single-byte character c in s, or null; never taken from the middle of a
// double-byte character.
const char* FindLastChar(const char* s, char c);

// Start of the last character of the first length bytes of s, or null when length is 0.
const char* LastChar(const char* s, size_t length);

// The file name and extension of a path: what follows its last "\", "/" or drive colon.
const char* FileNamePart(const char* path);

// Longest prefix of the first length bytes of s that is no longer than limit bytes and does
// not end in the middle of a double-byte character.
size_t CutAtCharBoundary(const char* s, size_t length, size_t limit);
