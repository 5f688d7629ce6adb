// The order of archive entry names. The writer sorts the directory by it and the reader
// binary-searches it, so both must use the one comparison of the archive's names.
#pragma once

namespace archive {

// Nonzero when the byte starts a double-byte character in the code page the names are in.
typedef int (*LeadByteTest)(unsigned char byte);

// The upper-case form of a double-byte character (lead << 8 | trail) in the code page the names
// are in; the character itself when it has none.
typedef unsigned (*DoubleByteUpper)(unsigned character);

// The order of the names of archives that carry kNamesUtf8 (archive_format.h): UTF-8 names
// compared character by character by their case-folded forms (FoldCase, common/unicode_text.h),
// the way Windows file names ignore case. Two names equal by it are one file on Windows, and one
// entry to the reader.
int CompareUtf8EntryNames(const char* a, const char* b);

// The order of earlier builders' names, in an ANSI code page. Compares two NUL-terminated names
// without regard to case: ASCII letters compare as their
// lower-case forms (so "_" sorts before the letters) and every other byte by its value.
// With isLeadByte given, a lead byte and its trail byte form one character that compares as
// (lead << 8 | trail), above every single byte, and the trail byte is never case-folded; with
// upper given too, a double-byte character compares as its upper-case form.
// Returns a negative number, 0 or a positive number like strcmp.
int CompareEntryNames(const char* a, const char* b, LeadByteTest isLeadByte = nullptr,
                      DoubleByteUpper upper = nullptr);

}  // namespace archive
