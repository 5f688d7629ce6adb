// Files for the builder's own reading and writing, failing with BuildError messages that name
// the path. Offsets are 64-bit so that files past 4 GiB are measured, not wrapped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace builder {

// A file opened for reading, or several files read as one after another (the executable part
// and the further parts of a split installer).
class InputFile {
public:
    explicit InputFile(const std::string& path);
    // firstSize, when given, takes only that many leading bytes of the first file (a split
    // set's program image, without the digest block and signature behind it).
    explicit InputFile(const std::vector<std::string>& paths, std::uint64_t firstSize = UINT64_MAX);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The first file's path.
    const std::string& Path() const { return m_pieces.front().path; }
    std::uint64_t Size() const { return m_size; }
    void Seek(std::uint64_t offset);
    // Reads exactly size bytes or throws.
    void Read(void* data, std::size_t size);
    void ReadAt(std::uint64_t offset, void* data, std::size_t size);
    // Reads size bytes from offset on and hands them to take chunk by chunk.
    void ReadRange(std::uint64_t offset, std::uint64_t size,
                   const std::function<void(const unsigned char* data, std::size_t size)>& take);
    // For messages about the bytes at offset: empty for a single file, else " (in A)" or
    // " (in A to C)", naming the files that hold them.
    std::string Where(std::uint64_t offset, std::uint64_t size) const;

private:
    struct Piece {
        std::string path;
        std::FILE* file = nullptr;
        std::uint64_t start = 0;  // offset of its first byte in the whole
        std::uint64_t size = 0;
    };
    const Piece& PieceAt(std::uint64_t offset) const;

    std::vector<Piece> m_pieces;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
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
    // Closes the file, reporting a failed final write; it stays at TemporaryPath() until
    // Commit or the end of this object.
    void Close();
    const std::string& TemporaryPath() const { return m_temporary; }
    // Closes the file and puts it in place.
    void Commit();

private:
    std::string m_target;
    std::string m_temporary;
    std::FILE* m_file;
    bool m_committed = false;
};

// Writes text as the whole of a new or emptied file. Throws BuildError.
void WriteTextFile(const std::string& path, const std::string& text);

// Copies size bytes from offset of from to the end of to.
void CopyRange(InputFile& from, std::uint64_t offset, std::uint64_t size, TemporaryOutput& to);

}  // namespace builder
