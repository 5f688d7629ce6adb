// What the builder needs from the system beyond standard C++: file times, replacing a file
// in one step, 64-bit positions and its own folder. platform_posix.cpp and platform_win32.cpp
// implement it; CMake picks one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// Lets everyone who may read the file run it, as a compiler does with what it links.
void MarkExecutable(const std::string& path);

// Appends text saved in the Windows code page to *utf8, converted. False when a byte is no
// character of the code page (and nothing is appended). Throws BuildError for a code page this
// system lacks.
bool DecodeCodePage(unsigned codePage, const std::string& text, std::string* utf8);

}  // namespace builder
