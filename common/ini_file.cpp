/*
 * Reads an INI file from disk and converts its whole text to UTF-8, choosing UTF-16 or the code
 * page as the system's reader does. It then finds an entry with FindIniEntry and copies the value
 * out before the text is freed.
 */
#include "common/ini_file.h"

#include <windows.h>
#include <string.h>

#include "common/ini_text.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"

char* ReadIniFileText(const char* file, unsigned long* size)
{
    FileHandle handle(CreateFileU(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsOpen())
        return nullptr;
    const DWORD length = GetFileSize(handle.Get(), nullptr);
    if (length == INVALID_FILE_SIZE)
        return nullptr;
    // The extra byte holds a NUL, so the code-page conversion can be given length+1 and include
    // the terminator.
    HeapString text(static_cast<char*>(malloc(length + 1)));
    DWORD read = 0;
    if (!text.Get() || !ReadFile(handle.Get(), text.Get(), length, &read, nullptr) || read != length)
        return nullptr;
    text.Get()[length] = '\0';
    // Windows reads an INI file that begins with the UTF-16 mark as UTF-16, any other in the
    // system's code page; the program reads it in UTF-8.
    char* utf8 = nullptr;
    if (IsUtf16IniText(text.Get(), length)) {
        // The two mark bytes are skipped and an odd last byte dropped: 11 bytes give 4 units.
        const size_t units = (length - 2) / 2;
        HeapPtr<wchar_t> wide(static_cast<wchar_t*>(malloc((units + 1) * sizeof(wchar_t))));
        if (!wide.Get())
            return nullptr;
        memcpy(wide.Get(), text.Get() + 2, units * sizeof(wchar_t));
        wide.Get()[units] = L'\0';
        utf8 = NewUtf8(wide.Get());
    } else {
        utf8 = AnsiToUtf8(text.Get(), static_cast<int>(length) + 1);
    }
    // size is the UTF-8 byte count without the NUL; on failure it is left untouched.
    if (utf8)
        *size = static_cast<unsigned long>(strlen(utf8));
    return utf8;
}

IniValueRead ReadIniValueAsWritten(const char* file, const char* section, const char* key, char** value,
                                   bool* sectionFound)
{
    bool found = false;
    // When the caller passes null, the flag goes to a local instead, so the writes below need no
    // checks.
    if (!sectionFound)
        sectionFound = &found;
    *sectionFound = false;
    unsigned long size = 0;
    HeapString text(ReadIniFileText(file, &size));
    if (!text.Get())
        return GetFileAttributesU(file) == INVALID_FILE_ATTRIBUTES ? INI_VALUE_MISSING : INI_VALUE_UNKNOWN;
    const IniEntry entry = FindIniEntry(text.Get(), size, section, key);
    *sectionFound = entry.sectionFound;
    if (!entry.keyFound)
        return INI_VALUE_MISSING;
    *value = static_cast<char*>(malloc(entry.valueLength + 1));
    if (!*value)
        return INI_VALUE_UNKNOWN;
    memcpy(*value, entry.value, entry.valueLength);
    (*value)[entry.valueLength] = '\0';
    return INI_VALUE_FOUND;
}
