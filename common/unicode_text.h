// The program's one rule for text: inside it, every text and every name (paths, registry keys,
// catalogue texts, the command line) is UTF-8; the Windows functions are called in their wide
// forms at the edges (common/wide_calls.h), which convert with the functions here. Files that
// earlier versions wrote in the system's ANSI code page are converted to UTF-8 where they are
// read. Portable, so that the builder and the native tests share it.
#pragma once

#include <stddef.h>

// The UTF-8 byte order mark that new text files of the program start with.
const char kUtf8Bom[] = "\xEF\xBB\xBF";
const size_t kUtf8BomLength = 3;

// The character that starts at p of UTF-8 text and the position after it. A byte that starts
// no well-formed character (stray continuation byte, overlong form, surrogate, cut sequence)
// stands alone as U+FFFD, so a scan always advances.
unsigned NextCodePoint(const unsigned char** p);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(const char* text, size_t length);

// UTF-8 (NUL-terminated) to UTF-16: writes at most capacity units, the NUL included, when out
// is not null. Returns the units the whole text needs with its NUL; the text fits when that is
// at most capacity.
size_t Utf8ToUtf16(const char* text, char16_t* out, size_t capacity);

// UTF-16 (NUL-terminated) to UTF-8, the same way in bytes. An unpaired surrogate becomes U+FFFD.
size_t Utf16ToUtf8(const char16_t* text, char* out, size_t capacity);

// Where to cut UTF-8 text of length bytes so that it keeps at most limit bytes and does not end
// inside a character.
size_t Utf8CutPoint(const char* text, size_t length, size_t limit);

// The simple case folding of a character as Windows file names ignore case: letters of Latin
// (ASCII, Latin-1, Latin Extended-A), Greek, Cyrillic and the full-width forms fold to their
// small forms; every other character is itself.
unsigned FoldCase(unsigned codePoint);

// Compares two NUL-terminated UTF-8 names character by character by their folded forms, like
// strcmp (negative, 0, positive).
int CompareFolded(const char* a, const char* b);
