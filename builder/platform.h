// What the builder needs from the system beyond standard C++: file times, replacing a file
// in one step, 64-bit positions and its own folder. platform_posix.cpp and platform_win32.cpp
// implement it; CMake picks one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace builder {

// The file's last modification time as a Win32 FILETIME (100 ns units since 1601, UTC).
// Throws BuildError when the file cannot be examined.
std::uint64_t FileTimeOf(const std::string& path);

// Gives the file this FILETIME as its modification time; false on failure.
bool SetFileTimeOf(const std::string& path, std::uint64_t fileTime);

// Creates a new empty file with a unique name in the folder of path and returns its path.
// Throws BuildError.
std::string CreateFileBeside(const std::string& path);

// Puts source in place of target in one step, so target is never half written. Throws BuildError.
void MoveIntoPlace(const std::string& source, const std::string& target);

bool SeekTo(std::FILE* file, std::uint64_t offset);

// Size of an open file, or false.
bool SizeOf(std::FILE* file, std::uint64_t* size);

// Folder of the running program, without a trailing separator.
std::string ProgramFolder();

// A text of the project (in the code page the setup program reads it in) as UTF-16: the
// system's ANSI code page on Windows, Windows-1252 elsewhere.
std::u16string AnsiToUtf16(const std::string& text);

}  // namespace builder
