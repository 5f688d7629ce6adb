/*
 * Reads and writes the builder's files, turning every failure into a BuildError that names the
 * path. InputFile lays one or more opened files end to end as a single byte range; it keeps its
 * own logical position, and Read maps that position to the piece holding it, seeking that piece's
 * FILE before each chunk. TemporaryOutput writes into a file created beside the target and only
 * moves it into place on Commit, removing it otherwise. CopyRange joins the two by streaming a
 * range through ReadRange into Write.
 */
#include "builder/binary_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "builder/build_error.h"
#include "builder/platform.h"

namespace builder {

namespace {

// errno is captured first, since building the message may change it; callers set errno to 0
// beforehand so a stale code is not appended.
[[noreturn]] void Fail(const std::string& path, const char* what) {
    const int error = errno;
    throw BuildError(path + ": " + what + (error ? std::string(": ") + std::strerror(error) : ""));
}

}  // namespace

InputFile::InputFile(const std::string& path) : InputFile(std::vector<std::string>{path}) {}

// Each piece starts at the running total, so pieces sit back to back: files of 100 and 50 bytes
// with firstSize 80 give pieces [0, 80) and [80, 130) and a Size of 130.
InputFile::InputFile(const std::vector<std::string>& paths, std::uint64_t firstSize) {
    m_pieces.reserve(paths.size());
    try {
        for (const std::string& path : paths) {
            Piece piece;
            piece.path = path;
            piece.start = m_size;
            piece.file = std::fopen(path.c_str(), "rb");
            if (!piece.file)
                Fail(path, "cannot open");
            // The piece is stored before its size is asked for, so the catch below also closes
            // this file when that query fails.
            m_pieces.push_back(piece);
            if (!SizeOf(piece.file, &m_pieces.back().size))
                Fail(path, "cannot get the size");
            if (m_pieces.size() == 1)
                m_pieces.back().size = std::min(m_pieces.back().size, firstSize);
            m_size += m_pieces.back().size;
        }
    } catch (...) {
        // A throwing constructor runs no destructor, so every file opened so far is closed here
        // before rethrowing.
        for (Piece& piece : m_pieces)
            std::fclose(piece.file);
        throw;
    }
}

InputFile::~InputFile() {
    for (Piece& piece : m_pieces)
        std::fclose(piece.file);
}

const InputFile::Piece& InputFile::PieceAt(std::uint64_t offset) const {
    for (const Piece& piece : m_pieces) {
        if (offset < piece.start + piece.size)
            return piece;
    }
    // An offset past the end yields the last piece, so Read still has a path to put in its
    // message.
    return m_pieces.back();
}

void InputFile::Seek(std::uint64_t offset) { m_position = offset; }

void InputFile::Read(void* data, std::size_t size) {
    unsigned char* out = static_cast<unsigned char*>(data);
    while (size) {
        const Piece& piece = PieceAt(m_position);
        // Tested after PieceAt so that the message can name the last piece.
        if (m_position >= m_size)
            Fail(piece.path, "the file ends early");
        // A chunk stops at the end of the current piece: reading 20 bytes at 70 from pieces [0,
        // 80) and [80, 130) reads 10 from the first file, then 10 from the second at its offset 0.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, piece.start + piece.size - m_position));
        errno = 0;
        // Seeking before every chunk keeps m_position as the only position that counts, whatever
        // an earlier read left in the FILE.
        if (!SeekTo(piece.file, m_position - piece.start))
            Fail(piece.path, "cannot seek");
        if (std::fread(out, 1, chunk, piece.file) != chunk)
            Fail(piece.path, std::ferror(piece.file) ? "cannot read" : "the file ends early");
        out += chunk;
        size -= chunk;
        m_position += chunk;
    }
}

void InputFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
    Seek(offset);
    Read(data, size);
}

void InputFile::ReadRange(std::uint64_t offset, std::uint64_t size,
                          const std::function<void(const unsigned char* data, std::size_t size)>& take) {
    // At most 64 KiB, less for a smaller range; a size of 0 reads nothing and calls take never.
    std::vector<unsigned char> buffer(std::min<std::uint64_t>(size, 64 * 1024));
    Seek(offset);
    while (size) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        Read(buffer.data(), chunk);
        take(buffer.data(), chunk);
        size -= chunk;
    }
}

std::string InputFile::Where(std::uint64_t offset, std::uint64_t size) const {
    if (m_pieces.size() == 1)
        return std::string();
    const std::string& first = PieceAt(offset).path;
    const std::string& last = PieceAt(size ? offset + size - 1 : offset).path;
    // The two references are compared as objects, so one piece is named once.
    return " (in " + first + (&first == &last ? "" : " to " + last) + ")";
}

namespace {

// The output goes first to a file beside it, so its folder must be there.
const std::string& InExistingFolder(const std::string& path) {
    // A bare file name has an empty parent, the current folder, and is accepted; a failed
    // directory check counts as a missing folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        throw BuildError(path + ": the folder " + folder.string() + " does not exist; create it first");
    return path;
}

}  // namespace

void WriteTextFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The file is closed even when the write failed, and a failing close also counts, as it may
    // flush the last bytes.
    if (!file || std::fclose(file) != 0 || !written)
        throw BuildError(path + ": cannot write");
}

TemporaryOutput::TemporaryOutput(const std::string& path)
    : m_target(path), m_temporary(CreateFileBeside(InExistingFolder(path))), m_file(std::fopen(m_temporary.c_str(), "wb")) {
    if (!m_file) {
        // No destructor runs after this throw, so the file just created beside the target is
        // removed here.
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

void TemporaryOutput::Close() {
    std::FILE* file = m_file;
    // m_file is cleared before closing so that the destructor never closes it a second time, even
    // when Fail throws.
    m_file = nullptr;
    errno = 0;
    if (file && std::fclose(file) != 0)
        Fail(m_target, "cannot write");
}

void TemporaryOutput::Commit() {
    Close();
    MoveIntoPlace(m_temporary, m_target);
    // Set only after the move succeeds; if Close or MoveIntoPlace throws, the destructor removes
    // the temporary file.
    m_committed = true;
}

void CopyRange(InputFile& from, std::uint64_t offset, std::uint64_t size, TemporaryOutput& to) {
    from.ReadRange(offset, size, [&](const unsigned char* data, std::size_t chunk) { to.Write(data, chunk); });
}

}  // namespace builder
