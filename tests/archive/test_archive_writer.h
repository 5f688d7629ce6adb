// A small archive writer for the reader's tests and benchmarks: it appends entries to a program
// image as the installer format lays them out, and lets a test store bytes that do not match
// their directory entry (a wrong CRC, a stream cut short) to see how the reader copes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_names.h"

namespace archive_test {

struct TestEntry {
    std::string name;
    std::string content;
    bool compressed = true;
    std::uint64_t fileTime = 0x01D0000012345678ull;
    // When set, written instead of the bytes that content gives; the CRC stays content's.
    const std::string* storedOverride = nullptr;
};

// The zlib stream that deflate writes for content at the default level.
std::string Deflate(const std::string& content);
std::uint32_t Crc32(const std::string& content);

// Streams an installer to a file. Entries must be added in directory order.
class ArchiveFileWriter {
public:
    ArchiveFileWriter(const std::string& path, const std::string& programImage);
    ~ArchiveFileWriter();
    ArchiveFileWriter(const ArchiveFileWriter&) = delete;
    ArchiveFileWriter& operator=(const ArchiveFileWriter&) = delete;

    void Add(const TestEntry& entry);
    // Writes the directory and the trailer; false if any write failed.
    bool Finish();

private:
    std::FILE* m_file;
    std::uint32_t m_offset;
    std::string m_directory;
    std::uint32_t m_count;
    bool m_ok;
};

// One entry of a directory as a test lays it out anew, its words as they stand (times as
// FILETIMEs).
struct DirectoryRow {
    std::string name;
    std::uint32_t dataOffset, compressed, crc, timeLow, timeHigh;
};
// The directory of rows compressed with zlib, by columns, with held as the content it holds
// (kDirectoryHoldsContent; when empty, as earlier builders wrote it) and method flags beside
// those the content needs; then the trailer. Nothing is checked: tests lay out damage with it.
std::string CompressedDirectory(const std::vector<DirectoryRow>& rows, const std::string& held,
                                std::uint32_t flags = 0);

// Damage to a directory that holds content (the project file "default.rvx" and the catalogue
// "Translations.ini", the catalogue first), each of which a reader refuses as a damaged
// directory: the change to make to the rows, the held content and the method flags.
struct HeldDamage {
    const char* what;
    std::function<void(std::vector<DirectoryRow>& rows, std::string& held, std::uint32_t& flags)> damage;
};
std::vector<HeldDamage> HeldDamageCases();

// The whole installer in memory: the program image followed by the entries in archive order
// (sorted here by the reader's name order, with double-byte characters when a lead-byte test
// is given).
std::string BuildInstaller(const std::string& programImage, std::vector<TestEntry> entries,
                           archive::LeadByteTest leadBytes = nullptr);
// The same with the entries in the order given.
std::string BuildInstallerInOrder(const std::string& programImage, const std::vector<TestEntry>& entries);

}  // namespace archive_test
