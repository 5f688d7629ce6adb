#include "builder/binary_file.h"

#include <cerrno>
#include <cstring>

#include "builder/build_error.h"
#include "builder/platform.h"

namespace builder {

namespace {

[[noreturn]] void Fail(const std::string& path, const char* what) {
    const int error = errno;
    throw BuildError(path + ": " + what + (error ? std::string(": ") + std::strerror(error) : ""));
}

}  // namespace

InputFile::InputFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "rb")) {
    if (!m_file)
        Fail(path, "cannot open");
}

InputFile::~InputFile() { std::fclose(m_file); }

std::uint64_t InputFile::Size() {
    std::uint64_t size = 0;
    if (!SizeOf(m_file, &size))
        Fail(m_path, "cannot get the size");
    return size;
}

void InputFile::Seek(std::uint64_t offset) {
    errno = 0;
    if (!SeekTo(m_file, offset))
        Fail(m_path, "cannot seek");
}

void InputFile::Read(void* data, std::size_t size) {
    errno = 0;
    if (std::fread(data, 1, size, m_file) != size)
        Fail(m_path, std::ferror(m_file) ? "cannot read" : "the file ends early");
}

void InputFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
    Seek(offset);
    Read(data, size);
}

TemporaryOutput::TemporaryOutput(const std::string& path)
    : m_target(path), m_temporary(CreateFileBeside(path)), m_file(std::fopen(m_temporary.c_str(), "wb")) {
    if (!m_file) {
        std::remove(m_temporary.c_str());
        Fail(m_temporary, "cannot open for writing");
    }
}

TemporaryOutput::~TemporaryOutput() {
    if (m_file)
        std::fclose(m_file);
    if (!m_committed)
        std::remove(m_temporary.c_str());
}

void TemporaryOutput::Write(const void* data, std::size_t size) {
    errno = 0;
    if (size && std::fwrite(data, 1, size, m_file) != size)
        Fail(m_target, "cannot write");
}

void TemporaryOutput::Commit() {
    std::FILE* file = m_file;
    m_file = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        Fail(m_target, "cannot write");
    MoveIntoPlace(m_temporary, m_target);
    m_committed = true;
}

}  // namespace builder
