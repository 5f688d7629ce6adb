#include "builder/platform.h"

#include <fcntl.h>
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
    return UnixToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

bool SetFileTimeOf(const std::string& path, std::uint64_t fileTime) {
    std::int64_t seconds;
    long nanoseconds;
    FileTimeToUnix(fileTime, &seconds, &nanoseconds);
    struct timespec times[2];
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
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    const std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == 0 ? "/" : program.substr(0, slash);
}

std::u16string AnsiToUtf16(const std::string& text) {
    // Windows-1252 is Latin-1 but for 0x80 to 0x9F; the five bytes it leaves unused map to the
    // C1 controls, as Windows maps them.
    static const char16_t kHighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::u16string wide;
    for (unsigned char c : text)
        wide.push_back(c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c);
    return wide;
}

}  // namespace builder
