/*
 * Reads whole files by a UTF-8 path through the program's wide-character file calls, and turns
 * text without a byte order mark from the system's ANSI code page into UTF-8.
 */
#include "project/text_file.h"

#include "common/win_owners.h"
#include "common/wide_calls.h"

#include <stdlib.h>
#include <string.h>

char* ReadTextFile(const char* path, unsigned int* size)
{
    // Shared as the C library shares a file it reads: another program may hold it open to write.
    FileHandle file(CreateFileU(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    // A handle that failed to open and a size that cannot be read both end as INVALID_FILE_SIZE,
    // so one check covers both.
    const DWORD length = file.IsOpen() ? GetFileSize(file.Get(), nullptr) : INVALID_FILE_SIZE;
    if (length == INVALID_FILE_SIZE) {
        return nullptr;
    }
    char* text = static_cast<char*>(malloc(length + 1));
    DWORD read = 0;
    if (text == nullptr || !ReadFile(file.Get(), text, length, &read, nullptr) || read != length) {
        free(text);
        return nullptr;
    }
    text[length] = '\0';
    *size = length;
    return text;
}

char* LegacyTextToUtf8(char* text, unsigned int* size)
{
    // The count includes the NUL that ReadTextFile puts after the text, and strlen then takes the
    // new length from the converted text.
    char* converted = AnsiToUtf8(text, static_cast<int>(*size) + 1);
    free(text);
    if (converted != nullptr) {
        *size = static_cast<unsigned int>(strlen(converted));
    }
    return converted;
}
