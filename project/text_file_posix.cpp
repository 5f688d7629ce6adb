/*
 * Reads a whole file into a heap buffer whose size comes from seeking to the file's end, with a
 * NUL after the bytes; legacy text passes through unchanged.
 */
#include "project/text_file.h"

#include <stdio.h>
#include <stdlib.h>

char* ReadTextFile(const char* path, unsigned int* size)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0) {
        length = ftell(file);
    }
    char* text = nullptr;
    if (length >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    }
    // A short read, such as from a file that shrank after its length was taken, frees the buffer,
    // so the caller gets null and *size is left untouched.
    if (text != nullptr && fread(text, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length)) {
        free(text);
        text = nullptr;
    }
    fclose(file);
    if (text != nullptr) {
        text[length] = '\0';
        *size = static_cast<unsigned int>(length);
    }
    return text;
}

char* LegacyTextToUtf8(char* text, unsigned int*)
{
    return text;
}
