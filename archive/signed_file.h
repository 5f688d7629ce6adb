// Reading a program file that may carry an Authenticode signature behind its mark.
#pragma once

#include <windows.h>

#include <cstdint>

// Reads at an explicit offset, so reads through one handle never depend on a shared position.
bool ReadAt(HANDLE file, DWORD offset, void* buffer, DWORD size);
// ReadAt on a HANDLE passed as void*, for the portable readers (archive::ReadAtFunction).
bool ReadHandleAt(void* file, std::uint32_t offset, void* buffer, std::uint32_t size);

// The end of what the file holds before its signature (archive/program_image.h): its size when
// it is not signed. INVALID_FILE_SIZE when the size cannot be had.
DWORD ContentEnd(HANDLE file);
