#include "archive/signed_file.h"

#include <string.h>

#include "archive/program_image.h"

bool ReadHandleAt(void* file, std::uint32_t offset, void* buffer, std::uint32_t size)
{
    return ReadAt(static_cast<HANDLE>(file), offset, buffer, size);
}

bool ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD size)
{
    OVERLAPPED at;
    memset(&at, 0, sizeof at);
    at.Offset = offset;
    DWORD read = 0;
    return ReadFile(file, buffer, size, &read, &at) && read == size;
}

DWORD ContentEnd(HANDLE file)
{
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        return size;
    return archive::SignedContentEnd(ReadHandleAt, file, size);
}
