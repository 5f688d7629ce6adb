#include "archive/signed_file.h"

#include <winternl.h>

#include "archive/program_image.h"
#include "common/system_library.h"

bool ReadHandleAt(void* file, std::uint32_t offset, void* buffer, std::uint32_t size)
{
    return ReadAt(static_cast<HANDLE>(file), offset, buffer, size);
}

bool ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD size)
{
    // ReadFile takes the offset in an OVERLAPPED, which it also hands on as the read's
    // completion context: under Wine, every such read is followed by a request to the
    // wineserver (one per file stored on its own, as the installation reads them). Asked of
    // ntdll with the offset alone, the read is the same on every system.
    typedef LONG(NTAPI * NtReadFileProcedure)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                              PLARGE_INTEGER, PULONG) noexcept;
    typedef ULONG(NTAPI * RtlNtStatusToDosErrorProcedure)(LONG) noexcept;
    const NtReadFileProcedure readFile = NtdllProcedure<NtReadFileProcedure>("NtReadFile");
    if (!readFile)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    IO_STATUS_BLOCK status;
    status.Information = 0;
    const LONG result = readFile(file, nullptr, nullptr, nullptr, &status, buffer, size, &at, nullptr);
    if (result >= 0)
        return status.Information == size;
    // The caller may choose its message by the error, as after ReadFile.
    if (const RtlNtStatusToDosErrorProcedure convert =
            NtdllProcedure<RtlNtStatusToDosErrorProcedure>("RtlNtStatusToDosError"))
        SetLastError(convert(result));
    return false;
}

DWORD ContentEnd(HANDLE file)
{
    DWORD size = GetFileSize(file, nullptr);
    if (size == INVALID_FILE_SIZE)
        return size;
    return archive::SignedContentEnd(ReadHandleAt, file, size);
}
