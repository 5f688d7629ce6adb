// An INI entry's text exactly as the file holds it (common/ini_text.h), read from the file: what
// an installation records before it replaces a value, and what the uninstaller compares with
// what the installation wrote.
#pragma once

enum IniValueRead {
    INI_VALUE_MISSING,  // no such entry (or no such file)
    INI_VALUE_FOUND,
    INI_VALUE_UNKNOWN,  // a file that cannot be read
};

// value receives a heap string the caller frees when the entry was found; sectionFound, when
// not null, whether the section is there (false too when the file is unknown).
IniValueRead ReadIniValueAsWritten(const char* file, const char* section, const char* key, char** value,
                                   bool* sectionFound = nullptr);

// The file's whole text in UTF-8, NUL after it: a heap string the caller frees, or null when
// the file is missing or cannot be read. A file that begins with the UTF-16 mark is read as
// UTF-16, any other in the system's code page, as Windows reads INI files.
char* ReadIniFileText(const char* file, unsigned long* size);
