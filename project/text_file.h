// Reading the program's own text files (the project file, the uninstall log) by a UTF-8 path, and
// the rule for text without a byte order mark that earlier versions wrote: it is in the ANSI code
// page of the system, and becomes UTF-8 where it is read (common/unicode_text.h).
#pragma once

// The whole file as a new heap text with a NUL after its *size bytes, or null.
char* ReadTextFile(const char* path, unsigned int* size);

// Text of an earlier version's file, size bytes that begin with no UTF-8 byte order mark, as a
// new heap UTF-8 text (its length in *size), or null; text itself is freed either way. The
// setup program converts from the system's code page; the builder and the native tests, which
// read such text as single-byte, keep the bytes.
char* LegacyTextToUtf8(char* text, unsigned int* size);
