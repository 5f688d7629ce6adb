// An INI file's text read as the system reads it, without its API: the value of a key exactly
// as it stands in the file (quotes kept, any length), and whether a section or the whole file
// holds anything. The system's reader drops a value's quotes and cuts it at its buffer's size,
// so what it returns cannot be written back as it was. Pure text in, pointers into it out.
#pragma once

#include <stddef.h>

struct IniEntry {
    bool sectionFound;
    bool keyFound;
    const char* value;   // keyFound: the text after the key's "=", blanks at both ends left out
    size_t valueLength;  // (a key line without "=" has an empty value)
};

// The first section of that name and its first key of that name, names compared without
// regard to ASCII case and without the blanks around them, as the system does. A "[" line
// starts a section, whatever follows its "]".
IniEntry FindIniEntry(const char* text, size_t length, const char* section, const char* key);

enum IniSectionState {
    INI_SECTION_MISSING,
    INI_SECTION_EMPTY,  // only blank lines follow its header, up to the next section
    INI_SECTION_HOLDS,  // an entry, a comment or any other text
};
IniSectionState GetIniSectionState(const char* text, size_t length, const char* section);

// True when the text holds nothing but blanks and line ends.
bool IniTextIsBlank(const char* text, size_t length);

// True for a text that starts with a UTF-16 byte-order mark: a file that only the system's
// reader reads.
bool IsUtf16IniText(const char* text, size_t length);
