/*
 * Implements the platform layer with Win32 calls on narrow paths: attribute queries and
 * SetFileTime for times, GetTempFileNameA and MoveFileExA to replace a file, the C runtime's
 * 64-bit seek and length calls, GetModuleFileNameA for the program folder, and a round trip
 * through UTF-16 for code pages. Failures callers must stop on throw BuildError carrying the
 * GetLastError code.
 */
#include "builder/platform.h"

#include <windows.h>

#include <io.h>

#include "builder/build_error.h"

namespace builder {

namespace {

// Joins the two 32-bit halves of a FILETIME into the single 64-bit count used everywhere else.
std::uint64_t FromFiletime(const FILETIME& time) {
    return std::uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    // Keeps the trailing separator, and a path without any separator yields the current folder
    // ".".
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

std::string LastError() { return "system error " + std::to_string(GetLastError()); }

}  // namespace

std::uint64_t FileTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        throw BuildError(path + ": " + LastError());
    return FromFiletime(data.ftLastWriteTime);
}

bool SetFileTimeOf(const std::string& path, std::uint64_t fileTime) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(fileTime);
    time.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    // The creation, access and write times all receive the same value.
    const BOOL ok = SetFileTime(file, &time, &time, &time);
    CloseHandle(file);
    return ok != FALSE;
}

std::string CreateFileBeside(const std::string& path) {
    char name[MAX_PATH];
    // With a unique value of 0, GetTempFileNameA creates the empty file itself under a name built
    // from the prefix, so no other caller can take that name.
    if (!GetTempFileNameA(Folder(path).c_str(), "rvx", 0, name))
        throw BuildError(path + ": cannot create a file beside it: " + LastError());
    return name;
}

void MoveIntoPlace(const std::string& source, const std::string& target) {
    if (!MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw BuildError(target + ": cannot write: " + LastError());
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool SizeOf(std::FILE* file, std::uint64_t* size) {
    const __int64 length = _filelengthi64(_fileno(file));
    if (length < 0)
        return false;
    *size = static_cast<std::uint64_t>(length);
    return true;
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A length equal to the buffer size means the path was truncated, so the current folder is
    // used instead.
    if (length == 0 || length >= sizeof path)
        return ".";
    const std::string program(path, length);
    const std::size_t slash = program.find_last_of("\\/");
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

void MarkExecutable(const std::string&) {}  // Windows runs a program by its name

bool DecodeCodePage(unsigned codePage, const std::string& text, std::string* utf8) {
    CPINFO info;
    if (!GetCPInfo(codePage, &info))
        throw BuildError("code page " + std::to_string(codePage) + " is not known on this system");
    // Empty text returns before the conversion, because a 0 result for empty input would otherwise
    // read as failure.
    if (text.empty())
        return true;
    // Each direction takes two passes, one to size the buffer and one to fill it;
    // MB_ERR_INVALID_CHARS makes a byte with no character fail the first pass, so nothing is
    // appended.
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &wide[0], length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &converted[0], bytes, nullptr, nullptr);
    *utf8 += converted;
    return true;
}

}  // namespace builder
