#include "builder/binary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "builder/build_error.h"

namespace builder {

BinaryFile::BinaryFile(const std::string& path, Mode mode)
    : m_path(path), m_file(std::fopen(path.c_str(), mode == ForReading ? "rb" : "r+b")) {
    if (!m_file)
        Fail(mode == ForReading ? "cannot open" : "cannot open for writing");
}

BinaryFile::~BinaryFile() {
    if (m_file)
        std::fclose(m_file);
}

void BinaryFile::Fail(const char* what) {
    const int error = errno;
    throw BuildError(m_path + ": " + what + (error ? std::string(": ") + std::strerror(error) : ""));
}

std::uint64_t BinaryFile::Size() {
    struct stat info;
    if (fstat(fileno(m_file), &info) != 0)
        Fail("cannot get the size");
    return static_cast<std::uint64_t>(info.st_size);
}

void BinaryFile::Seek(std::uint64_t offset) {
    errno = 0;
    if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0)
        Fail("cannot seek");
}

std::uint64_t BinaryFile::Tell() {
    const off_t position = ftello(m_file);
    if (position < 0)
        Fail("cannot tell the position");
    return static_cast<std::uint64_t>(position);
}

std::size_t BinaryFile::ReadSome(void* data, std::size_t size) {
    errno = 0;
    const std::size_t read = std::fread(data, 1, size, m_file);
    if (read < size && std::ferror(m_file))
        Fail("cannot read");
    return read;
}

void BinaryFile::ReadExactly(void* data, std::size_t size) {
    errno = 0;
    if (ReadSome(data, size) != size)
        Fail("the file ends early");
}

void BinaryFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
    Seek(offset);
    ReadExactly(data, size);
}

void BinaryFile::Write(const void* data, std::size_t size) {
    errno = 0;
    if (size && std::fwrite(data, 1, size, m_file) != size)
        Fail("cannot write");
}

void BinaryFile::TruncateHere() {
    const std::uint64_t end = Tell();
    errno = 0;
    if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), static_cast<off_t>(end)) != 0)
        Fail("cannot set the size");
}

void BinaryFile::Close() {
    std::FILE* file = m_file;
    m_file = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        Fail("cannot write");
}

std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    const std::int64_t since1601 = seconds + kSecondsFrom1601To1970;
    if (since1601 < 0)
        return 0;
    return static_cast<std::uint64_t>(since1601) * 10000000u +
           static_cast<std::uint64_t>(nanoseconds / 100);
}

std::uint64_t FileTimeOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        throw BuildError(path + ": " + std::strerror(errno));
    return UnixToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

TemporaryOutput::TemporaryOutput(const std::string& path) : m_target(path) {
    std::string pattern = path + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw BuildError(path + ": cannot create the output: " + std::strerror(errno));
    close(fd);
    m_temporary = pattern;
}

TemporaryOutput::~TemporaryOutput() {
    if (!m_committed)
        std::remove(m_temporary.c_str());
}

void TemporaryOutput::Commit() {
    // mkstemp makes the file private; an installer is an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(m_temporary.c_str(), 0666 & ~mask);
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw BuildError(m_target + ": cannot write the output: " + std::strerror(errno));
    m_committed = true;
}

}  // namespace builder
