// Files for the builder's own reading and writing, failing with BuildError messages that name
// the path. Offsets are 64-bit so that files past 4 GiB are measured, not wrapped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace builder {

// A file opened for reading.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return m_path; }
    std::uint64_t Size();
    void Seek(std::uint64_t offset);
    // Reads exactly size bytes or throws.
    void Read(void* data, std::size_t size);
    void ReadAt(std::uint64_t offset, void* data, std::size_t size);

private:
    std::string m_path;
    std::FILE* m_file;
};

// Output written to a new file beside its final path and put in place by Commit; removed
// again if Commit is never reached, so a failure leaves no partial output behind.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& path);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    std::FILE* File() { return m_file; }
    void Write(const void* data, std::size_t size);
    // Closes the file, reporting a failed final write, and puts it in place.
    void Commit();

private:
    std::string m_target;
    std::string m_temporary;
    std::FILE* m_file;
    bool m_committed = false;
};

}  // namespace builder
