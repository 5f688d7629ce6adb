/*
 * Supplies the builder tests' file and byte helpers: scratch folders from mkdtemp, removed with
 * everything in them; whole-file reading and writing that throws on failure; modification times
 * set through utimensat; and reproducible pseudo-random bytes from a seeded Mersenne Twister. Le32
 * and SetLe32 read and write little-endian words with bounds checks, and SmallProgramImage uses
 * SetLe32 to lay out a three-section PE image at the offsets the header's enum names. FileEntries
 * keeps the directory entries whose kind bits mark neither the solid block nor the digest.
 */
#include "builder_test_util.h"

#include "archive/archive_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace buildertest {

namespace fs = std::filesystem;

// mkdtemp replaces the six X's in place, which is why the pattern's own buffer is passed; on
// failure the constructor throws rather than leave the path unset.
ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "qbtest.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

// The error_code form keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchDir::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Throws when the file cannot be opened; otherwise reads it whole, an empty file giving no bytes.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a short write are both reported.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, Bytes(text.begin(), text.end())); }

void SetUnixTime(const std::string& path, std::int64_t seconds, long nanoseconds) {
    struct timespec times[2];
    // Access and modification time are both set to the same instant; with AT_FDCWD a relative path
    // is taken from the current folder.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = nanoseconds;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

// A fixed seed gives the same bytes on every run; each byte is the low 8 bits of one 32-bit
// output.
Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

// The seed is fixed at 7, so two fake programs of one size are identical.
Bytes FakeProgram(std::size_t size) {
    Bytes bytes = RandomBytes(size, 7);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

std::uint32_t Crc32(const Bytes& bytes) {
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// at() throws std::out_of_range when the four bytes run past the end, as it does in SetLe32.
std::uint32_t Le32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes.at(at)) | std::uint32_t(bytes.at(at + 1)) << 8 |
           std::uint32_t(bytes.at(at + 2)) << 16 | std::uint32_t(bytes.at(at + 3)) << 24;
}

void SetLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(at + i) = static_cast<unsigned char>(value >> (8 * i));
}

// 0xA00 bytes: 0x400 of headers, then three sections of 0x200 raw bytes at file 0x400, 0x600 and
// 0x800, placed in memory at 0x1000, 0x2000 and 0x3000.
Bytes SmallProgramImage() {
    Bytes image(0xA00, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // e_lfanew at 0x3C points to the PE signature at 0x40; the 20-byte file header follows it, so
    // the optional header starts at 0x40 + 4 + 20 = 0x58.
    SetLe32(image, 0x3C, 0x40);
    SetLe32(image, 0x40, 0x4550);
    image[0x44] = 0x4C;  // i386
    image[0x45] = 0x01;
    image[0x46] = 3;      // sections
    image[0x54] = 224;    // optional header size
    image[kOptional] = 0x0B;
    image[kOptional + 1] = 0x01;
    SetLe32(image, kOptional + 32, 0x1000);  // section alignment
    SetLe32(image, kOptional + 36, 0x200);   // file alignment
    SetLe32(image, kOptional + 56, 0x4000);  // size of image
    SetLe32(image, kOptional + 60, 0x400);   // size of headers
    // 16 data directories; entry 2, the resources, spans 16 bytes at 0x2000, a directory with no
    // entries, and entry 5, the relocations, 12 bytes at 0x3000.
    SetLe32(image, kOptional + 92, 16);
    SetLe32(image, kDirectories + 8 * 2, 0x2000);
    SetLe32(image, kDirectories + 8 * 2 + 4, 16);
    SetLe32(image, kDirectories + 8 * 5, 0x3000);
    SetLe32(image, kDirectories + 8 * 5 + 4, 12);
    const char* names[] = {".text", ".rsrc", ".reloc"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = kSections + 40 * i;
        std::copy(names[i], names[i] + std::char_traits<char>::length(names[i]), image.begin() + at);
        SetLe32(image, at + 8, 0x200);
        SetLe32(image, at + 12, 0x1000 * (i + 1));
        SetLe32(image, at + 16, 0x200);
        SetLe32(image, at + 20, 0x400 + 0x200 * i);
    }
    for (int i = 0; i < 0x200; ++i)
        image[0x400 + i] = static_cast<unsigned char>(i * 7);  // the "code"
    // One relocation block of 12 bytes at the .reloc section's file offset, whose third word the
    // resource test looks for after a move.
    SetLe32(image, 0x800, 0x1000);                              // a relocation block
    SetLe32(image, 0x804, 12);
    SetLe32(image, 0x808, 0x3004);
    return image;
}

// An entry is dropped when its compressed word has either kind bit set.
std::vector<builder::ArchiveEntryInfo> FileEntries(const builder::InstallerInfo& info) {
    std::vector<builder::ArchiveEntryInfo> files;
    for (const builder::ArchiveEntryInfo& e : info.entries)
        if (!(e.compressed & (archive::kKindSolidBlock | archive::kKindDigest)))
            files.push_back(e);
    return files;
}

}  // namespace buildertest
