// A stdio file that throws BuildError naming the path and the system's reason, and closes
// itself. Offsets are 64-bit so that files past 4 GiB are measured, not wrapped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace builder {

class BinaryFile {
public:
    enum Mode { ForReading, ForUpdating };

    BinaryFile(const std::string& path, Mode mode);
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    const std::string& Path() const { return m_path; }
    std::uint64_t Size();
    void Seek(std::uint64_t offset);
    std::uint64_t Tell();
    // Reads up to size bytes; fewer only at the end of the file.
    std::size_t ReadSome(void* data, std::size_t size);
    // Reads exactly size bytes or throws.
    void ReadExactly(void* data, std::size_t size);
    void ReadAt(std::uint64_t offset, void* data, std::size_t size);
    void Write(const void* data, std::size_t size);
    // Cuts the file at the current position (after rewriting a shorter tail).
    void TruncateHere();
    // Flushes and closes, reporting a failed final write.
    void Close();

private:
    [[noreturn]] void Fail(const char* what);

    std::string m_path;
    std::FILE* m_file;
};

// Last write time of a file as a Win32 FILETIME: 100-nanosecond units since 1601-01-01 UTC.
std::uint64_t FileTimeOf(const std::string& path);

// Converts a Unix time with nanoseconds; times before 1601 clamp to 0.
std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// A new file beside path for writing the output, removed by the destructor unless it was
// renamed onto path with Commit; so a failed build never leaves a partial output behind.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& path);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const std::string& Path() const { return m_temporary; }
    void Commit();

private:
    std::string m_target;
    std::string m_temporary;
    bool m_committed = false;
};

}  // namespace builder
