/*
 * Builds archive files for the tests: a program image, then each entry's stored bytes, then a
 * directory of one row per entry and a trailer giving the entry count, the directory's length plus
 * the trailer's, and the installer mark. AppendDirectoryEntry and Trailer serve both
 * ArchiveFileWriter, which streams this layout to a file as entries are added, and
 * BuildInstallerInOrder, which builds it as a string; BuildInstaller sorts the entries first.
 * CompressedDirectory writes a deflated, column-wise directory instead, and HeldDamageCases lists
 * ways to spoil its rows, held content and flags.
 */
#include "archive/test_archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "archive/archive_format.h"

namespace archive_test {

namespace {

void AppendLe32(std::string* out, std::uint32_t value)
{
    unsigned char bytes[4];
    archive::WriteLe32(bytes, value);
    out->append(reinterpret_cast<const char*>(bytes), 4);
}

// An override replaces the stored bytes whatever the compressed flag says, while the directory's
// CRC stays that of the content.
std::string StoredBytes(const TestEntry& entry)
{
    if (entry.storedOverride)
        return *entry.storedOverride;
    return entry.compressed ? Deflate(entry.content) : entry.content;
}

// Each row holds the stored bytes' file offset, the compressed flag, the content's CRC, the low
// and high halves of the 64-bit file time, and the name's length counting its NUL, then the name
// with its NUL.
void AppendDirectoryEntry(std::string* directory, const TestEntry& entry, std::uint32_t offset)
{
    AppendLe32(directory, offset);
    AppendLe32(directory, entry.compressed ? 1 : 0);
    AppendLe32(directory, Crc32(entry.content));
    AppendLe32(directory, static_cast<std::uint32_t>(entry.fileTime));
    AppendLe32(directory, static_cast<std::uint32_t>(entry.fileTime >> 32));
    AppendLe32(directory, static_cast<std::uint32_t>(entry.name.size() + 1));
    directory->append(entry.name.c_str(), entry.name.size() + 1);
}

std::string Trailer(std::uint32_t count, std::uint32_t directoryLength)
{
    std::string trailer;
    AppendLe32(&trailer, count);
    // The second word is the distance from the directory's start to the file's end: a 40-byte
    // directory gives 40 + kTrailerSize.
    AppendLe32(&trailer, directoryLength + static_cast<std::uint32_t>(archive::kTrailerSize));
    trailer.append(reinterpret_cast<const char*>(archive::kInstallerMark), archive::kMarkSize);
    return trailer;
}

}  // namespace

std::string Deflate(const std::string& content)
{
    // compressBound gives room for the worst case; compress2 writes a zlib stream and sets size to
    // its length, which the resize keeps.
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
              reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()),
              Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

std::string CompressedDirectory(const std::vector<DirectoryRow>& rows, const std::string& held, std::uint32_t flags)
{
    std::string columns;
    const auto words = [](const DirectoryRow& row) {
        return std::vector<std::uint32_t>{row.dataOffset, row.compressed, row.crc, row.timeLow, row.timeHigh,
                                          static_cast<std::uint32_t>(row.name.size() + 1)};
    };
    // Rows are written column by column; the data-offset and time-low columns hold each row's
    // difference from the previous row (the first from 0), with unsigned wrap: offsets 0, 120, 300
    // are written 0, 120, 180.
    for (std::size_t w = 0; w < archive::kEntryWords; ++w) {
        const bool difference = w * 4 == archive::kEntryDataOffset || w * 4 == archive::kEntryTimeLow;
        std::uint32_t previous = 0;
        for (const DirectoryRow& row : rows) {
            AppendLe32(&columns, difference ? words(row)[w] - previous : words(row)[w]);
            previous = words(row)[w];
        }
    }
    // Names with their NULs follow the columns, and the held content follows the names; all of it
    // is deflated together.
    for (const DirectoryRow& row : rows)
        columns.append(row.name.c_str(), row.name.size() + 1);
    columns += held;
    std::string directory;
    // The header word is the method with the caller's flags, plus the holds-content flag only when
    // held content is given; the next word is the uncompressed length.
    AppendLe32(&directory, archive::kMethodZlib | flags | (held.empty() ? 0 : archive::kDirectoryHoldsContent));
    AppendLe32(&directory, static_cast<std::uint32_t>(columns.size()));
    directory += Deflate(columns);
    // The compressed-directory bit rides in the trailer's count word, and the length covers the
    // header and the deflated bytes.
    return directory + Trailer(static_cast<std::uint32_t>(rows.size()) | archive::kDirectoryCompressed,
                               static_cast<std::uint32_t>(directory.size()));
}

namespace {

DirectoryRow& Row(std::vector<DirectoryRow>& rows, const char* name)
{
    // The name must be among the rows; the found row is dereferenced as it is.
    return *std::find_if(rows.begin(), rows.end(), [name](const DirectoryRow& row) { return row.name == name; });
}

}  // namespace

std::vector<HeldDamage> HeldDamageCases()
{
    using Rows = std::vector<DirectoryRow>;
    // Each case changes a well-formed set of rows, held content and flags; the offset cases take
    // default.rvx to start the held content at 0, with Translations.ini after it.
    return {
        {"entries held in a directory that says it holds nothing",
         [](Rows&, std::string& held, std::uint32_t&) { held.clear(); }},
        {"the flag without held content",
         [](Rows& rows, std::string& held, std::uint32_t& flags) {
             // Clearing kKindInDirectory from every row leaves the flag as the only claim of held
             // content.
             held.clear();
             flags |= archive::kDirectoryHoldsContent;
             for (DirectoryRow& row : rows)
                 row.compressed &= ~archive::kKindInDirectory;
         }},
        {"an unknown flag", [](Rows&, std::string&, std::uint32_t& flags) { flags |= 0x400; }},
        {"a held entry beyond the held content",
         [](Rows& rows, std::string& held, std::uint32_t&) { Row(rows, "Translations.ini").dataOffset = std::uint32_t(held.size()); }},
        {"two held entries starting together",
         [](Rows& rows, std::string&, std::uint32_t&) { Row(rows, "Translations.ini").dataOffset = 0; }},
        {"held content whose start no entry has",
         [](Rows& rows, std::string&, std::uint32_t&) { Row(rows, "default.rvx").dataOffset = 1; }},
        {"held entries out of directory order",
         [](Rows& rows, std::string&, std::uint32_t&) {
             Row(rows, "default.rvx").dataOffset = Row(rows, "Translations.ini").dataOffset;
             Row(rows, "Translations.ini").dataOffset = 0;
         }},
        {"a held entry with a method",
         [](Rows& rows, std::string&, std::uint32_t&) { Row(rows, "Translations.ini").compressed |= archive::kMethodZlib; }},
        {"a held entry that is also a solid member",
         [](Rows& rows, std::string&, std::uint32_t&) { Row(rows, "default.rvx").compressed |= archive::kKindSolidMember; }},
    };
}

std::uint32_t Crc32(const std::string& content)
{
    // zlib's CRC-32 started from 0, the value each row stores for its content.
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                            static_cast<uInt>(content.size())));
}

// Entry offsets start after the program image, so they are file offsets; after a failed write m_ok
// stays false and later writes are skipped, while offsets and the directory still advance.
ArchiveFileWriter::ArchiveFileWriter(const std::string& path, const std::string& programImage)
    : m_file(std::fopen(path.c_str(), "wb")), m_offset(0), m_count(0), m_ok(m_file != nullptr)
{
    if (m_ok)
        m_ok = std::fwrite(programImage.data(), 1, programImage.size(), m_file) == programImage.size();
    m_offset = static_cast<std::uint32_t>(programImage.size());
}

// Closes the file only when Finish has not run, since Finish sets m_file to null.
ArchiveFileWriter::~ArchiveFileWriter()
{
    if (m_file)
        std::fclose(m_file);
}

void ArchiveFileWriter::Add(const TestEntry& entry)
{
    const std::string stored = StoredBytes(entry);
    AppendDirectoryEntry(&m_directory, entry, m_offset);
    if (m_ok)
        m_ok = std::fwrite(stored.data(), 1, stored.size(), m_file) == stored.size();
    m_offset += static_cast<std::uint32_t>(stored.size());
    ++m_count;
}

// Called once after the last Add: writes the directory and the trailer, and a failing fclose also
// makes the result false.
bool ArchiveFileWriter::Finish()
{
    const std::string trailer = Trailer(m_count, static_cast<std::uint32_t>(m_directory.size()));
    if (m_ok)
        m_ok = std::fwrite(m_directory.data(), 1, m_directory.size(), m_file) == m_directory.size() &&
               std::fwrite(trailer.data(), 1, trailer.size(), m_file) == trailer.size();
    if (m_file && std::fclose(m_file) != 0)
        m_ok = false;
    m_file = nullptr;
    return m_ok;
}

std::string BuildInstaller(const std::string& programImage, std::vector<TestEntry> entries,
                           archive::LeadByteTest leadBytes)
{
    // A stable sort keeps entries whose names compare equal in the order given.
    std::stable_sort(entries.begin(), entries.end(), [&](const TestEntry& a, const TestEntry& b) {
        return archive::CompareEntryNames(a.name.c_str(), b.name.c_str(), leadBytes) < 0;
    });
    return BuildInstallerInOrder(programImage, entries);
}

// Writes the entries in the order given, with no sorting.
std::string BuildInstallerInOrder(const std::string& programImage, const std::vector<TestEntry>& entries)
{
    std::string file = programImage;
    std::string directory;
    for (const TestEntry& entry : entries) {
        AppendDirectoryEntry(&directory, entry, static_cast<std::uint32_t>(file.size()));
        file += StoredBytes(entry);
    }
    file += directory;
    file += Trailer(static_cast<std::uint32_t>(entries.size()), static_cast<std::uint32_t>(directory.size()));
    return file;
}

}  // namespace archive_test
