/*
 * Implements the platform layer with POSIX calls: stat and utimensat for file times, mkstemp and
 * rename to replace a file, fseeko and fstat for 64-bit positions, /proc/self/exe for the program
 * folder, and iconv for code pages. Failures callers must stop on throw BuildError with the
 * system's message; the others return false.
 */
#include "builder/platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "builder/build_error.h"
#include "builder/file_time.h"

namespace builder {

std::uint64_t FileTimeOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        throw BuildError(path + ": " + std::strerror(errno));
    // UnixToFileTime converts seconds and nanoseconds to the FILETIME scale the rest of the
    // builder compares.
    return UnixToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

bool SetFileTimeOf(const std::string& path, std::uint64_t fileTime) {
    std::int64_t seconds;
    long nanoseconds;
    FileTimeToUnix(fileTime, &seconds, &nanoseconds);
    struct timespec times[2];
    // The access and modification times both receive the same value.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::string CreateFileBeside(const std::string& path) {
    std::string pattern = path + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw BuildError(path + ": cannot create a file beside it: " + std::strerror(errno));
    // mkstemp makes the file private; the output is an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return pattern;
}

void MoveIntoPlace(const std::string& source, const std::string& target) {
    if (std::rename(source.c_str(), target.c_str()) != 0)
        throw BuildError(target + ": cannot write: " + std::strerror(errno));
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool SizeOf(std::FILE* file, std::uint64_t* size) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return false;
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink does not terminate the string, so only length bytes are used; a path whose only
    // slash is the first character gives "/".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == 0 ? "/" : program.substr(0, slash);
}

void MarkExecutable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return;
    // Execute wherever read is allowed.
    const mode_t read = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    chmod(path.c_str(), info.st_mode | read >> 2);
}

bool DecodeCodePage(unsigned codePage, const std::string& text, std::string* utf8) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw BuildError("code page " + std::to_string(codePage) + " is not known on this system");
    std::string in = text;
    // The buffer allows four UTF-8 bytes per input byte, and iconv needs a writable input pointer,
    // hence the copy; a failed conversion appends nothing.
    std::string out(text.size() * 4 + 4, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const bool converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (converted)
        utf8->append(out.data(), static_cast<std::size_t>(outPointer - out.data()));
    return converted;
}

}  // namespace builder
