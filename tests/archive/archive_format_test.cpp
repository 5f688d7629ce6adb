// The entry-name order and the directory checks shared by the reader and the builder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "archive/archive_names.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tables need give only the sign whatever
// magnitude CompareEntryNames returns. For example Sign(-7) is 0 - 1 = -1, and Sign(0) is 0 - 0 =
// 0.
int Sign(int v) { return (v > 0) - (v < 0); }

// Shift-JIS lead bytes, enough to exercise double-byte names.
int ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Shift-JIS full-width small letters (82 81 to 82 9A) as their capitals (82 60 to 82 79).
unsigned ShiftJisUpper(unsigned c) { return c >= 0x8281 && c <= 0x829A ? c - 0x21 : c; }

// Each case runs in both argument orders, with or without the lead-byte test. Letters fold to
// lower case, so "_" (0x5F) sorts before "A", which compares as 'a' (0x61). "Zeta" against "alpha"
// compares 'z' with 'a' and gives 1. A proper prefix such as "a" sorts before "ab".
TEST(EntryNames, OrderTable) {
    struct Case {
        const char* a;
        const char* b;
        bool dbcs;
        int expected;
    } cases[] = {
        {"default.rvx", "Translations.ini", false, -1},
        {"TRANSLATIONS.INI", "Translations.ini", false, 0},
        {"_", "A", false, -1},      // letters fold down, so "_" comes before them
        {"[", "Z", false, -1},
        {"Zeta", "alpha", false, 1},
        {"a", "ab", false, -1},
        {"", "", false, 0},
        {"\xC4", "\xE4", false, -1},  // only ASCII letters fold
        {"\x83\x41", "\x83\x61", true, -1},  // a trail byte is never folded
        {"\x83\x41", "\x83\x61", false, 0},
        {"\x83\x41", "\xFF", true, 1},      // a double-byte character sorts above single bytes
        {"\x83\x41", "\xFF", false, -1},
        {"a\x83", "A\x83", true, 0},        // a lead byte at the end stands alone
    };
    for (const Case& c : cases) {
        // A null lead-byte test makes every byte a character of its own. Then "\x83\x41" and
        // "\x83\x61" compare equal, because 0x41 and 0x61 read as 'A' and 'a' and fold together.
        // With ShiftJisLead each pair is one character, compared by code, giving -1.
        archive::LeadByteTest lead = c.dbcs ? ShiftJisLead : nullptr;
        EXPECT_EQ(c.expected, Sign(archive::CompareEntryNames(c.a, c.b, lead))) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the sign. This catches a comparator that is not
        // antisymmetric, which a sorting order for names cannot be.
        EXPECT_EQ(-c.expected, Sign(archive::CompareEntryNames(c.b, c.a, lead))) << c.b << " vs " << c.a;
    }
}

// Passing ShiftJisUpper as a fourth argument compares double-byte characters by their upper-case
// forms; without it they compare by raw code. The mapping turns 0x8281 into 0x8260, so full-width
// a and A compare equal. Full-width a then sorts before B (0x8261), though its own code, 0x8281,
// is higher.
TEST(EntryNames, DoubleByteCharactersCompareByTheirUpperCaseForms) {
    struct Case {
        const char* a;
        const char* b;
        int expected;         // with the upper-case forms
        int expectedByCode;   // without them
    } cases[] = {
        {"\x82\x81.txt", "\x82\x60.txt", 0, 1},    // full-width a and A
        {"\x82\x81", "\x82\x61", -1, 1},           // a before B, though its code is higher
        {"\x82\x9A", "\x82\x79", 0, 1},            // z and Z
        {"\x82\x81", "\xFF", 1, 1},                 // still above every single byte
        {"\x83\x41", "\x83\x61", -1, -1},          // no case: by code, trail never folded
        {"x\x82\x81", "X\x82\x60", 0, 1},
    };
    for (const Case& c : cases) {
        // Both orders are checked with the upper-case forms. The last case shows that single-byte
        // letters in front of a double-byte character still fold: "x" matches "X".
        EXPECT_EQ(c.expected, Sign(archive::CompareEntryNames(c.a, c.b, ShiftJisLead, ShiftJisUpper))) << c.a;
        EXPECT_EQ(-c.expected, Sign(archive::CompareEntryNames(c.b, c.a, ShiftJisLead, ShiftJisUpper))) << c.b;
        // Only one order is checked for the raw-code comparison. expectedByCode differs from
        // expected where two codes differ but their upper forms agree or reverse.
        EXPECT_EQ(c.expectedByCode, Sign(archive::CompareEntryNames(c.a, c.b, ShiftJisLead))) << c.a;
    }
}

// Each mark is read as four little-endian 32-bit words. The two marks share their first three
// words and differ only in the fourth.
TEST(Format, MarksAreTheLittleEndianWords) {
    const std::uint32_t installer[] = {0x80BC72DB, 0xBB62253B, 0xBD4E81D2, 0x98DF4C9B};
    const std::uint32_t uninstaller[] = {0x80BC72DB, 0xBB62253B, 0xBD4E81D2, 0xA00FD617};
    for (int i = 0; i < 4; ++i) {
        // ReadLe32 takes the word at byte offset 4 * i, least significant byte first.
        EXPECT_EQ(installer[i], archive::ReadLe32(archive::kInstallerMark + 4 * i));
        EXPECT_EQ(uninstaller[i], archive::ReadLe32(archive::kUninstallerMark + 4 * i));
    }
    unsigned char bytes[4];
    // WriteLe32 is the inverse of ReadLe32: writing the mark's first word must give back exactly
    // the mark's first four bytes.
    archive::WriteLe32(bytes, 0x80BC72DB);
    EXPECT_EQ(0, std::memcmp(bytes, archive::kInstallerMark, 4));
}

// Describes one directory entry for MakeBlock. The two optional fields let a test build malformed
// entries that a builder would not write.
struct Entry {
    std::uint32_t offset;
    std::string name;  // written with one NUL unless rawName is set
    // When set, these bytes are written verbatim with no NUL appended. A name can then lack its
    // terminator or carry one in the middle.
    std::string rawName = {};
    // A nonzero value goes into the header in place of the real byte count, so the header can
    // claim more or less than follows.
    std::uint32_t nameLength = 0;  // 0: the real length
};

// A directory block: the entries, then count, directory size and the installer mark.
std::vector<unsigned char> MakeBlock(const std::vector<Entry>& entries, std::uint32_t count) {
    std::vector<unsigned char> block;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // For "default.rvx" this gives 12 bytes: 11 characters and the NUL.
        std::string name = e.rawName.empty() ? e.name + std::string(1, '\0') : e.rawName;
        unsigned char header[archive::kEntryHeaderSize];
        archive::WriteLe32(header + archive::kEntryDataOffset, e.offset);
        // Every entry gets the same compressed word, 1, and fixed time words, so parsed values can
        // be compared with constants.
        archive::WriteLe32(header + archive::kEntryCompressed, 1);
        // Adding the index gives each entry its own CRC, so a test can tell which entry a parse
        // returned. The first gets 0x1234567, the second 0x1234568.
        archive::WriteLe32(header + archive::kEntryCrc, 0x1234567u + std::uint32_t(i));
        archive::WriteLe32(header + archive::kEntryTimeLow, 0xAAAA0000u);
        archive::WriteLe32(header + archive::kEntryTimeHigh, 0x01D00000u);
        // The length field takes the override when one is given, else the number of bytes actually
        // written.
        archive::WriteLe32(header + archive::kEntryNameLength,
                           e.nameLength ? e.nameLength : std::uint32_t(name.size()));
        block.insert(block.end(), header, header + sizeof header);
        block.insert(block.end(), name.begin(), name.end());
    }
    unsigned char trailer[archive::kTrailerSize];
    // The count is written as given, not taken from entries.size(). This lets a test build a count
    // that disagrees with the entries.
    archive::WriteLe32(trailer + archive::kTrailerCount, count);
    // The directory size covers all entry bytes plus the trailer itself, that is, the whole block.
    archive::WriteLe32(trailer + archive::kTrailerDirectorySize,
                       std::uint32_t(block.size() + archive::kTrailerSize));
    std::memcpy(trailer + archive::kTrailerMark, archive::kInstallerMark, archive::kMarkSize);
    block.insert(block.end(), trailer, trailer + sizeof trailer);
    return block;
}

// Narrows the vector's size to the 32-bit width the directory functions take.
std::uint32_t BlockSize(const std::vector<unsigned char>& block) { return std::uint32_t(block.size()); }

// Two entries with names of 12 and 17 bytes make a block of (24 + 12) + (24 + 17) + 24 = 101
// bytes. That is two 24-byte entry headers, their names and a 24-byte trailer.
TEST(Directory, SizesOfTheSmallestInstaller) {
    auto block = MakeBlock({{1000, "default.rvx"}, {1200, "Translations.ini"}}, 2);
    EXPECT_EQ(101u, BlockSize(block));
    // The trailer begins 24 bytes from the end. The word 20 bytes from the end, four bytes into
    // the trailer, holds the block's size, 101.
    EXPECT_EQ(101u, archive::ReadLe32(&block[block.size() - 20]));
    // A file size of 1401 leaves 1300 bytes in front of the block. Both data offsets, 1000 and
    // 1200, fall before the directory.
    EXPECT_TRUE(archive::CheckDirectory(block.data(), BlockSize(block), 2, 1300 + 101));

    std::uint32_t position = 0;
    archive::DirectoryEntry entry;
    ASSERT_TRUE(archive::ParseDirectoryEntry(block.data(), BlockSize(block), &position, &entry));
    // Parsing advances the position past the 24-byte header and the 12-byte name, to 36.
    EXPECT_EQ(36u, position);
    EXPECT_EQ(12u, entry.nameLength);
    EXPECT_STREQ("default.rvx", entry.name);
    EXPECT_EQ(1000u, entry.dataOffset);
    EXPECT_EQ(1u, entry.compressed);
    EXPECT_EQ(0x1234567u, entry.crc);
    EXPECT_EQ(0xAAAA0000u, entry.timeLow);
    EXPECT_EQ(0x01D00000u, entry.timeHigh);
    ASSERT_TRUE(archive::ParseDirectoryEntry(block.data(), BlockSize(block), &position, &entry));
    // The second entry ends at 36 + 24 + 17 = 77, where the trailer starts.
    EXPECT_EQ(77u, position);
    EXPECT_EQ(17u, entry.nameLength);
    EXPECT_STREQ("Translations.ini", entry.name);
    // After 77 only the 24-byte trailer is left, too short for an entry with a name, so the parse
    // fails. The check that follows shows a failed parse leaves the position where it was.
    EXPECT_FALSE(archive::ParseDirectoryEntry(block.data(), BlockSize(block), &position, &entry));
    EXPECT_EQ(77u, position);
}

TEST(Directory, TenEntriesWith143NameBytes) {
    std::vector<Entry> entries;
    std::size_t nameBytes = 0;
    for (int i = 0; i < 10; ++i) {
        // Three names of 15 bytes and seven of 14, NULs included: 143 bytes.
        std::string name = "entry" + std::to_string(i) + (i < 3 ? "-lon.dat" : "-lo.dat");
        nameBytes += name.size() + 1;
        // Data offsets 0, 100, … 900 rise with the entries, as CheckDirectory requires.
        entries.push_back({std::uint32_t(100 * i), name});
    }
    ASSERT_EQ(143u, nameBytes);
    auto block = MakeBlock(entries, 10);
    // Ten 24-byte headers, 143 name bytes and the 24-byte trailer: 240 + 143 + 24 = 407.
    EXPECT_EQ(407u, BlockSize(block));
    // The file size leaves 1000 bytes in front of the directory, so the last offset, 900, lies
    // inside the data area.
    EXPECT_TRUE(archive::CheckDirectory(block.data(), BlockSize(block), 10, 1000 + 407));
}

TEST(Directory, EmptyArchive) {
    auto block = MakeBlock({}, 0);
    // With no entries the block is the trailer alone.
    EXPECT_EQ(24u, BlockSize(block));
    EXPECT_TRUE(archive::CheckDirectory(block.data(), 24, 0, 24));
    // A larger file with the same block is accepted too, since with no entries there is no offset
    // to bound.
    EXPECT_TRUE(archive::CheckDirectory(block.data(), 24, 0, 5000));
}

// The accepted cases show three bounds: the directory is at least the 24-byte trailer, no larger
// than the file, and has room for 25 bytes per entry. Those 25 bytes are a header and a one-byte
// name, so one entry needs 49. A count of 0x0AAAAAAA is 178,956,970 entries; at 25 bytes each plus
// the trailer that is about 4.47 billion bytes, more than the 32-bit size claims.
TEST(Directory, TrailerTable) {
    struct Case {
        std::uint32_t fileSize, count, directorySize;
        bool ok;
    } cases[] = {
        {100, 0, 24, true},
        {100, 0, 23, false},           // smaller than the trailer itself
        {100, 0, 101, false},          // larger than the file
        {100, 1, 48, false},           // no room for an entry with a name
        {100, 1, 49, true},
        {0xFFFFFFFE, 0x7FFFFFFF, 0xFFFFFFFE, false},  // a count that would overflow an allocation
        {0xFFFFFFFE, 0x0AAAAAAA, 0xFFFFFFFE, false},
        {20, 0, 24, false},
        // Compressed (the count's top bit): the header and at least a byte of stream; the
        // expanded size bounds the count (CheckExpansion).
        {100, 0x80000001, 32, false},
        {100, 0x80000001, 33, true},
        {100, 0xFFFFFFFF, 33, true},
        {100, 0x80000001, 101, false},
        {100, 0x80000000, 23, false},
    };
    // Each case is one trailer as a reader takes it from the file's last 24 bytes: the file size,
    // the count word and the directory size word.
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, archive::CheckTrailer(c.fileSize, c.count, c.directorySize))
            << c.fileSize << " " << c.count << " " << c.directorySize;
    }
}

// Each case passes the trailer bounds but breaks a rule CheckDirectory must enforce on the entries
// themselves. Two one-letter names make a block of 24 + 2 + 24 + 2 + 24 = 76 bytes. In a 1000-byte
// file the data area then ends at 924, so an offset of 990 lies inside the directory.
TEST(Directory, MalformedBlocksAreRejected) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::uint32_t count;
        std::uint32_t fileSize;
    } cases[] = {
        {"name without its NUL", {{10, "", "abc"}}, 1, 1000},
        {"NUL inside the name", {{10, "", std::string("ab\0c\0", 5)}}, 1, 1000},
        {"name length 0", {{10, "", std::string("\0", 1), 0xFFFFFFFF}}, 1, 1000},
        {"name running into the trailer", {{10, "abc", "", 40}}, 1, 1000},
        {"name length that wraps", {{10, "abc", "", 0xFFFFFFF0}}, 1, 1000},
        {"bytes left after the last entry", {{10, "a"}, {20, "b"}}, 1, 1000},
        {"count larger than the entries", {{10, "a"}, {20, "b"}}, 3, 1000},
        {"data offsets falling", {{20, "a"}, {10, "b"}}, 2, 1000},
        {"data offset inside the directory", {{10, "a"}, {990, "b"}}, 2, 1000},
        {"directory larger than the file", {{10, "a"}}, 1, 40},
    };
    // MakeBlock writes the directory size from the real bytes, so only the entries, the count and
    // the file size disagree.
    for (const Case& c : cases) {
        auto block = MakeBlock(c.entries, c.count);
        EXPECT_FALSE(archive::CheckDirectory(block.data(), BlockSize(block), c.count, c.fileSize)) << c.what;
    }
}

// The columns of a compressed directory for the entries of a block MakeBlock made: word by word,
// data offsets and filetime low words as differences, then the names.
std::vector<unsigned char> ColumnsOf(const std::vector<unsigned char>& block, std::uint32_t count) {
    // The header words and the names are gathered separately and joined at the end, names last.
    std::vector<unsigned char> words, names;
    std::vector<std::uint32_t> starts;
    // Finds each entry's start by walking the rows: a 24-byte header plus that header's name
    // length.
    for (std::uint32_t i = 0, at = 0; i < count; ++i) {
        starts.push_back(at);
        at += archive::kEntryHeaderSize + archive::ReadLe32(&block[at + archive::kEntryNameLength]);
    }
    // The output is column-major: for each header word, that word of every entry in turn. With two
    // entries, the column of word w starts at byte w × 8.
    for (std::size_t w = 0; w < archive::kEntryWords; ++w) {
        // Reset for each column, so the first entry's value is a difference from zero, that is,
        // the value as it stands.
        std::uint32_t previous = 0;
        for (std::uint32_t start : starts) {
            const std::uint32_t word = archive::ReadLe32(&block[start + w * 4]);
            // Only the data offset and the low time word are stored as differences from the
            // previous entry.
            const bool difference = w * 4 == archive::kEntryDataOffset || w * 4 == archive::kEntryTimeLow;
            unsigned char bytes[4];
            // The subtraction wraps in 32 bits, so falling values survive. Offsets 1000, 1200 and
            // 900 become 1000, 200 and 0xFFFFFED4 (900 − 1200 mod 2^32).
            archive::WriteLe32(bytes, difference ? word - previous : word);
            words.insert(words.end(), bytes, bytes + 4);
            previous = word;
        }
    }
    // The names, NULs included, follow in entry order, so the total equals the block's size minus
    // its trailer.
    for (std::uint32_t start : starts) {
        const std::uint32_t length = archive::ReadLe32(&block[start + archive::kEntryNameLength]);
        names.insert(names.end(), &block[start + archive::kEntryHeaderSize],
                     &block[start + archive::kEntryHeaderSize] + length);
    }
    words.insert(words.end(), names.begin(), names.end());
    return words;
}

// Rebuilding rows from columns must give the plain block back byte for byte. The third offset,
// 900, falls below the second, so the wrapped difference is exercised.
TEST(CompressedDirectory, ColumnsTurnBackIntoTheRows) {
    const auto block = MakeBlock({{1000, "a.txt"}, {1200, "default.rvx"}, {900, "zz"}}, 3);
    const std::uint32_t size = BlockSize(block) - archive::kTrailerSize;
    const auto columns = ColumnsOf(block, 3);
    // The columns rearrange the rows' bytes, so the two sizes match.
    ASSERT_EQ(size, columns.size());
    std::vector<unsigned char> rows(size);
    archive::HeldContent held;
    // The last argument receives where held content starts and how long it is; without
    // kDirectoryHoldsContent there must be none.
    ASSERT_TRUE(archive::RowsFromColumns(columns.data(), size, 3, archive::kMethodLzma, rows.data(), &held));
    EXPECT_EQ(0u, held.size);
    EXPECT_EQ(std::vector<unsigned char>(block.begin(), block.end() - archive::kTrailerSize), rows);
}

// Each case overwrites the second entry's name length in otherwise sound columns. The names
// "a.txt\0" and "b\0" take 8 bytes, so a length of 3 gives 6 + 3 = 9 and runs past the end. A
// length of 1 gives 6 + 1 = 7 and leaves a byte over; 0xFFFFFFFF wraps.
TEST(CompressedDirectory, NameLengthsMustFillTheNames) {
    const auto block = MakeBlock({{10, "a.txt"}, {20, "b"}}, 2);
    const auto sound = ColumnsOf(block, 2);
    const std::uint32_t size = std::uint32_t(sound.size());
    // Byte offset of the second entry's name-length value. With two entries the column of word w
    // begins at w × 2 × 4, and the second entry's value is one word further on.
    const std::size_t secondLength = (archive::kEntryNameLength / 4 * 2 + 1) * 4;
    struct Case {
        const char* what;
        std::uint32_t secondLength;
        std::uint32_t count;
    } cases[] = {
        {"a name running past the end", 3, 2},
        {"a name length that wraps", 0xFFFFFFFF, 2},
        {"names left over", 1, 2},
        {"fewer entries than the columns hold", 2, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the sound columns.
        auto columns = sound;
        // In the last case the length written is the real one, 2, so only the count of 1 disagrees
        // with columns laid out for two entries.
        archive::WriteLe32(&columns[secondLength], c.secondLength);
        std::vector<unsigned char> rows(size);
        archive::HeldContent held;
        EXPECT_FALSE(archive::RowsFromColumns(columns.data(), size, c.count, archive::kMethodLzma, rows.data(), &held))
            << c.what;
    }
}

// Content held in the directory is appended after the names. With the flag, RowsFromColumns must
// report where that content is and build the rows only from the bytes in front of it.
TEST(CompressedDirectory, HeldContentFollowsTheNames) {
    const auto block = MakeBlock({{1000, "a.txt"}, {1200, "default.rvx"}, {900, "zz"}}, 3);
    const std::string held = "RVX40\r\n[Files]\r\n,%MAINDIR%a.txt\r\n";
    auto columns = ColumnsOf(block, 3);
    // The columns' size before appending is where the held content must be reported to start.
    const std::uint32_t names = std::uint32_t(columns.size());
    columns.insert(columns.end(), held.begin(), held.end());
    const std::uint32_t size = std::uint32_t(columns.size());
    std::vector<unsigned char> rows(size);
    archive::HeldContent content;
    // The rows buffer is as large as everything passed in; the held part is not turned into rows.
    ASSERT_TRUE(archive::RowsFromColumns(columns.data(), size, 3, archive::kMethodLzma | archive::kDirectoryHoldsContent,
                                         rows.data(), &content));
    EXPECT_EQ(names, content.start);
    EXPECT_EQ(held.size(), content.size);
    EXPECT_EQ(held, std::string(columns.begin() + content.start, columns.end()));
    // Dropping the held bytes from the end must leave exactly the plain entries.
    rows.resize(size - content.size);
    EXPECT_EQ(std::vector<unsigned char>(block.begin(), block.end() - archive::kTrailerSize), rows);
}

// The flag must match the bytes: held bytes without it, or the flag with nothing after the names,
// are refused. So is a name length that reaches past everything.
TEST(CompressedDirectory, HeldContentMustBeWhereTheFlagSays) {
    const auto block = MakeBlock({{10, "a.txt"}, {20, "b"}}, 2);
    const auto plain = ColumnsOf(block, 2);
    auto held = plain;
    held.insert(held.end(), {'c', 'a', 't'});
    const std::size_t secondLength = (archive::kEntryNameLength / 4 * 2 + 1) * 4;
    auto overlong = held;
    // The names take 6 + 2 = 8 bytes and "cat" brings the total to 11. A second name of 6 bytes
    // would end at 6 + 6 = 12.
    archive::WriteLe32(&overlong[secondLength], 6);  // the name would run past the end
    struct Case {
        const char* what;
        std::vector<unsigned char> columns;
        std::uint32_t flags;
        bool ok;
    } cases[] = {
        {"held content where the flag says", held, archive::kDirectoryHoldsContent, true},
        {"no held content without the flag", plain, 0, true},
        {"the flag, but nothing held", plain, archive::kDirectoryHoldsContent, false},
        {"held content without the flag", held, 0, false},
        {"a name running past the end", overlong, archive::kDirectoryHoldsContent, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> rows(c.columns.size());
        archive::HeldContent content;
        EXPECT_EQ(c.ok, archive::RowsFromColumns(c.columns.data(), std::uint32_t(c.columns.size()), 2,
                                                 archive::kMethodLzma | c.flags, rows.data(), &content))
            << c.what;
    }
}

// Times as seconds become FILETIMEs again; a block's time words, its length, stay as they are.
TEST(CompressedDirectory, TimesInSeconds) {
    // The first entry becomes a solid block and the other two its members. The names take 8, 6 and
    // 6 bytes with their NULs.
    auto block = MakeBlock({{0, "<solid>"}, {0, "a.txt"}, {7, "b.txt"}}, 3);
    // Header offsets of the second and third entries: the first row takes 24 + 8 bytes, the second
    // 24 + 6.
    const std::uint32_t second = archive::kEntryHeaderSize + 8, third = second + archive::kEntryHeaderSize + 6;
    archive::WriteLe32(&block[archive::kEntryCompressed], archive::kKindSolidBlock | archive::kMethodLzma);
    // A block's time words hold its length, here 5000. They must pass through unchanged even under
    // the seconds flag.
    archive::WriteLe32(&block[archive::kEntryTimeLow], 5000);
    archive::WriteLe32(&block[archive::kEntryTimeHigh], 0);
    // 13,000,000,000 and 13,000,000,001 seconds after 1601.
    std::uint64_t seconds = 13000000000ull;
    for (std::uint32_t at : {second, third}) {
        archive::WriteLe32(&block[at + archive::kEntryCompressed], archive::kKindSolidMember);
        archive::WriteLe32(&block[at + archive::kEntryTimeLow], std::uint32_t(seconds));
        // The post-increment gives the third entry one second more than the second. Both values
        // need more than 32 bits, so the high word is nonzero.
        archive::WriteLe32(&block[at + archive::kEntryTimeHigh], std::uint32_t(seconds++ >> 32));
    }
    const auto columns = ColumnsOf(block, 3);
    std::vector<unsigned char> rows(columns.size());
    archive::HeldContent content;
    // With kDirectoryTimesInSeconds, member times are multiplied back into 100-nanosecond units:
    // 13,000,000,000 × 10,000,000 = 130,000,000,000,000,000.
    ASSERT_TRUE(archive::RowsFromColumns(columns.data(), std::uint32_t(columns.size()), 3,
                                         archive::kMethodZlib | archive::kDirectoryTimesInSeconds, rows.data(), &content));
    // Joins an entry's two time words in the rebuilt rows into one 64-bit value.
    auto time = [&rows](std::uint32_t at) {
        return std::uint64_t(archive::ReadLe32(&rows[at + archive::kEntryTimeHigh])) << 32 |
               archive::ReadLe32(&rows[at + archive::kEntryTimeLow]);
    };
    EXPECT_EQ(5000u, time(0));
    EXPECT_EQ(130000000000000000ull, time(second));
    // One more second adds 10,000,000 units.
    EXPECT_EQ(130000000010000000ull, time(third));
    // Read without the flag, the same words are FILETIMEs as they stand.
    ASSERT_TRUE(archive::RowsFromColumns(columns.data(), std::uint32_t(columns.size()), 3, archive::kMethodZlib,
                                         rows.data(), &content));
    // The third entry's words come back as the raw count, 13,000,000,001.
    EXPECT_EQ(13000000001ull, time(third));
}

// CheckExpansion takes the count and the directory header, method word and expanded size. Each
// entry needs at least 25 expanded bytes, so two need 50 and 49 fails; 0x7FFFFFFF entries would
// need far more than 0xFFFFFFFF bytes. A stored or unknown method, a size above
// kMaxExpandedDirectory and any method-word bit outside the known flags are refused.
TEST(CompressedDirectory, HeaderTable) {
    struct Case {
        std::uint32_t count, method, expandedSize;
        bool ok;
    } cases[] = {
        {2, archive::kMethodLzma, 50, true},
        {2, archive::kMethodZlib, 50, true},
        {2, archive::kMethodStored, 50, false},  // stored would not be compressed
        {2, 3, 50, false},
        {2, archive::kMethodLzma, 49, false},  // no room for two entries
        {0, archive::kMethodLzma, 0, true},
        {1, archive::kMethodLzma, archive::kMaxExpandedDirectory, true},
        {1, archive::kMethodLzma, archive::kMaxExpandedDirectory + 1, false},
        {0x7FFFFFFF, archive::kMethodLzma, 0xFFFFFFFF, false},
        {2, archive::kMethodLzma | archive::kDirectoryHoldsContent, 50, true},
        {2, archive::kMethodZlib | archive::kDirectoryTimesInSeconds, 50, true},
        {2, archive::kMethodLzma | archive::kDirectoryFlags, 50, true},
        {2, archive::kMethodStored | archive::kDirectoryFlags, 50, false},
        {2, archive::kMethodLzma | 0x400, 50, false},  // a flag no reader knows
        {2, archive::kMethodLzma | 0x80000000u, 50, false},
    };
    for (const Case& c : cases) {
        unsigned char header[archive::kDirectoryHeaderSize];
        archive::WriteLe32(header + archive::kDirectoryMethod, c.method);
        archive::WriteLe32(header + archive::kDirectoryExpandedSize, c.expandedSize);
        EXPECT_EQ(c.ok, archive::CheckExpansion(c.count, header)) << c.count << " " << c.method << " " << c.expandedSize;
    }
}

// The data area ends where the directory begins. The last entry starts exactly there and so holds
// nothing.
TEST(Directory, LastEntryMayEndExactlyAtTheDirectory) {
    auto block = MakeBlock({{10, "a"}, {50, "b"}}, 2);
    const std::uint32_t fileSize = 50 + BlockSize(block);  // "b" is empty and starts at the directory
    EXPECT_TRUE(archive::CheckDirectory(block.data(), BlockSize(block), 2, fileSize));
    // One byte less puts the start of "b" one byte inside the directory.
    EXPECT_FALSE(archive::CheckDirectory(block.data(), BlockSize(block), 2, fileSize - 1));
}

// Random damage to a sound block: whatever CheckDirectory accepts must walk cleanly inside the
// block, so a reader that copies names and derives sizes after it cannot overrun anything.
TEST(Directory, DamagedBlocksThatPassStayInside) {
    // Four entries with offsets 100, 150, 150 and 400: equal offsets are accepted, only falling
    // ones refused.
    const auto sound = MakeBlock({{100, "a.txt"}, {150, "B.dat"}, {150, "c"}, {400, "default.rvx"}}, 4);
    const std::uint32_t fileSize = 1000;
    // A fixed seed makes every run damage the same bytes.
    std::mt19937 random(12345);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<unsigned char> block = sound;
        const int changes = 1 + int(random() % 3);
        // Only bytes in front of the trailer are damaged, so every round reaches CheckDirectory
        // with a sound directory size.
        for (int i = 0; i < changes; ++i)
            block[random() % (block.size() - archive::kTrailerSize)] = static_cast<unsigned char>(random());
        // Every fifth round also tries a random count from 0 to 7 against the four entries.
        const std::uint32_t count = (round % 5 == 0) ? std::uint32_t(random() % 8) : 4;
        if (!archive::CheckDirectory(block.data(), BlockSize(block), count, fileSize))
            continue;
        ++accepted;
        std::uint32_t position = 0;
        std::uint32_t previous = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            archive::DirectoryEntry entry;
            ASSERT_TRUE(archive::ParseDirectoryEntry(block.data(), BlockSize(block), &position, &entry));
            // The name-length field must equal the text up to the first NUL plus one, so a copied
            // name ends where its field says.
            ASSERT_EQ(entry.nameLength, std::strlen(entry.name) + 1);
            if (entry.compressed & (archive::kKindSolidMember | archive::kKindInDirectory))
                continue;  // its offset points into the solid block's content, or the directory's
            ASSERT_LE(previous, entry.dataOffset);
            // No accepted offset may fall inside the directory. With a 1000-byte file, the data
            // area ends at 1000 minus the block size.
            ASSERT_LE(entry.dataOffset, fileSize - BlockSize(block));
            previous = entry.dataOffset;
        }
        // The walk must end exactly where the trailer starts, with no bytes left over.
        ASSERT_EQ(BlockSize(block) - archive::kTrailerSize, position);
    }
    // Enough damage must pass for the walk checks above to run at all.
    EXPECT_GT(accepted, 100);  // damage to names and flags alone keeps the block readable
}

// Entries for LayOutEntries in directory order, made by kind.
archive::EntryExtent File(std::uint32_t offset, std::uint32_t method = archive::kMethodZlib) {
    // An ordinary file: its data offset, its method as the whole kind word, fixed time words and
    // two zeroed fields that LayOutEntries fills.
    return {offset, method, 0xAAAA0000u, 0x01D00000u, 0, 0};
}
archive::EntryExtent Block(std::uint32_t offset, std::uint32_t length, std::uint32_t method = archive::kMethodLzma,
                           std::uint32_t lengthHigh = 0) {
    // A solid block keeps its content length in the low time word and needs a zero high word. Its
    // kind bit is combined with its compression method.
    return {offset, archive::kKindSolidBlock | method, length, lengthHigh, 0, 0};
}
// A member's offset is its start within the content of all blocks taken in directory order, not a
// file offset.
archive::EntryExtent Member(std::uint32_t start) { return {start, archive::kKindSolidMember, 0, 0, 0, 0}; }
archive::EntryExtent Digest(std::uint32_t offset) { return {offset, archive::kKindDigest, 0, 0, 0, 0}; }
// A held entry's offset is its start within the held content. It defaults to stored because a held
// entry with a method is refused.
archive::EntryExtent Held(std::uint32_t start, std::uint32_t method = archive::kMethodStored) {
    return {start, archive::kKindInDirectory | method, 0xAAAA0000u, 0x01D00000u, 0, 0};
}

// Gives LayOutEntries one pointer of scratch per entry. The held size defaults to zero, a
// directory that holds nothing.
bool LayOut(std::vector<archive::EntryExtent>& entries, std::uint32_t dataEnd, std::uint32_t* programSize,
            std::uint32_t heldSize = 0) {
    std::vector<archive::EntryExtent*> members(entries.size());
    return archive::LayOutEntries(entries.data(), std::uint32_t(entries.size()), dataEnd, heldSize, programSize,
                                  members.data());
}

// The 420 bytes of held content split at the held starts. The first held entry runs from 0 to the
// next held start, 120; the second from 120 to the end, 300 bytes.
TEST(Layout, EntriesHeldInTheDirectory) {
    // The project's 120 bytes, then the catalogue's 300, held in directory order; a file and a
    // block of its own between them.
    std::vector<archive::EntryExtent> entries = {Digest(90), Block(122, 50), Held(0), File(200), Member(0), Held(120)};
    std::uint32_t programSize = 0;
    ASSERT_TRUE(LayOut(entries, 1000, &programSize, 420));
    // The program ends where the first data in the file begins: the digest at 90.
    EXPECT_EQ(90u, programSize);
    EXPECT_EQ(0u, entries[2].dataOffset);
    EXPECT_EQ(120u, entries[2].storedSize);
    EXPECT_EQ(120u, entries[5].dataOffset);
    EXPECT_EQ(300u, entries[5].storedSize);
    // The file at 200 runs to the data end, 1000, since neither held entry takes file bytes after
    // it.
    EXPECT_EQ(800u, entries[3].storedSize);  // held entries have no bytes in the file
    // The only member takes the whole 50-byte block.
    EXPECT_EQ(50u, entries[4].storedSize);

    // Each case breaks one rule for held entries, and each must be refused.
    struct Case {
        const char* what;
        std::vector<archive::EntryExtent> entries;
        std::uint32_t heldSize;
    } cases[] = {
        {"a held entry in a directory that holds nothing", {Held(0), File(100)}, 0},
        {"held content that no entry has", {File(100)}, 10},
        {"held content whose start no entry has", {Held(5), File(100)}, 10},
        {"two held entries starting together", {Held(0), Held(0), File(100)}, 10},
        {"a held entry beyond the held content", {Held(0), Held(10), File(100)}, 10},
        {"held entries out of directory order", {Held(5), Held(0), File(100)}, 10},
        {"a held entry with a method", {Held(0, archive::kMethodLzma), File(100)}, 10},
        {"a held entry that is also a member", {{0, archive::kKindInDirectory | archive::kKindSolidMember, 0, 0, 0, 0}, Block(100, 10)}, 10},
    };
    for (Case& c : cases) {
        EXPECT_FALSE(LayOut(c.entries, 1000, &programSize, c.heldSize)) << c.what;
    }
}

// Each case lays out against a data end of 1000 and must be refused. In "blocks reaching 4 GiB
// together" the lengths sum to 0xF0000000 + 0x10000000 = 2^32, one past what 32 bits hold. The
// stored-block cases show a stored block's length must equal its stored size, 200 − 100 = 100.
TEST(Layout, KindsThatDoNotFitTogetherAreRefused) {
    struct Case {
        const char* what;
        std::vector<archive::EntryExtent> entries;
    } cases[] = {
        {"a block without members", {File(100), Block(150, 500), File(300)}},
        {"a member without a block", {File(100), Member(0), File(300)}},
        {"a second block without members", {Block(100, 50), Block(200, 70), Member(0), Member(20)}},
        {"a block whose first member starts late", {Block(100, 500), Member(10), Member(100)}},
        {"a member beyond the blocks", {Block(100, 500), Member(0), Member(500)}},
        {"two members starting together", {Block(100, 500), Member(0), Member(40), Member(40)}},
        {"an empty block", {Block(100, 0), Member(0)}},
        {"a block of 4 GiB", {Block(100, 10, archive::kMethodLzma, 1), Member(0)}},
        {"blocks reaching 4 GiB together", {Block(100, 0xF0000000u), Block(200, 0x10000000u), Member(0), Member(0xF0000000u)}},
        {"a stored block longer than its time words",  {Block(100, 99, archive::kMethodStored), Member(0), File(200)}},
        {"a stored block shorter than its time words", {Block(100, 101, archive::kMethodStored), Member(0), File(200)}},
        {"an unknown method", {File(100, 3)}},
        {"an unknown kind", {{100, 0x800 | archive::kMethodZlib, 0, 0, 0, 0}}},
        {"two kinds at once", {{100, archive::kKindSolidBlock | archive::kKindDigest, 32, 0, 0, 0}, Member(0)}},
        {"a member with a method", {Block(100, 50), {0, archive::kKindSolidMember | archive::kMethodZlib, 0, 0, 0, 0}}},
        {"a compressed digest", {{100, archive::kKindDigest | archive::kMethodZlib, 0, 0, 0, 0}}},
    };
    for (Case& c : cases) {
        std::uint32_t programSize = 0;
        EXPECT_FALSE(LayOut(c.entries, 1000, &programSize)) << c.what;
    }
}

// Block content is numbered across blocks. The first block covers 0 to 300 and the second 300 to
// 500, so Member(450) starts at 150 in the second block.
TEST(Layout, MembersFindTheirBlocksAndLengths) {
    // Two blocks of 300 and 200 bytes of content; members in name order, not content order.
    std::vector<archive::EntryExtent> entries = {Digest(90),      Block(122, 300), Block(400, 200, archive::kMethodStored),
                                                 Member(450),     Member(0),       Member(300),
                                                 Member(120),     File(600),       Member(310)};
    std::uint32_t programSize = 0;
    ASSERT_TRUE(LayOut(entries, 1000, &programSize));
    EXPECT_EQ(90u, programSize);
    // Stored sizes run from each file-area entry to the next one: 122 − 90 = 32, 400 − 122 = 278,
    // and 600 − 400 = 200, which equals the stored block's length. The file at 600 then takes 1000
    // − 600 = 400.
    EXPECT_EQ(32u, entries[0].storedSize);
    EXPECT_EQ(278u, entries[1].storedSize);
    EXPECT_EQ(200u, entries[2].storedSize);
    EXPECT_EQ(400u, entries[7].storedSize);
    // Each member runs to the next member's start or to its block's end. Member(0) ends at 120,
    // Member(120) at the block end 300, Member(300) at 310, Member(310) at 450 and Member(450) at
    // 500. block holds the block's directory index, and dataOffset is rewritten relative to that
    // block.
    const struct {
        std::size_t entry;
        std::uint32_t block, start, length;
    } members[] = {{3, 2, 150, 50}, {4, 1, 0, 120}, {5, 2, 0, 10}, {6, 1, 120, 180}, {8, 2, 10, 140}};
    for (const auto& m : members) {
        EXPECT_EQ(m.block, entries[m.entry].block) << m.entry;
        EXPECT_EQ(m.start, entries[m.entry].dataOffset) << m.entry;
        EXPECT_EQ(m.length, entries[m.entry].storedSize) << m.entry;
    }
}

// An archive of earlier builders: files only, or one block.
TEST(Layout, EarlierArchivesLayOutAsBefore) {
    // Files alone at 100, 150 and 300: the program is the first 100 bytes, and the last file runs
    // to 1000, 700 bytes.
    std::vector<archive::EntryExtent> files = {File(100, archive::kMethodStored), File(150), File(300)};
    std::uint32_t programSize = 0;
    ASSERT_TRUE(LayOut(files, 1000, &programSize));
    EXPECT_EQ(100u, programSize);
    EXPECT_EQ(700u, files[2].storedSize);
    std::vector<archive::EntryExtent> solid = {Digest(100), Block(132, 77), Member(40), Member(0)};
    ASSERT_TRUE(LayOut(solid, 1000, &programSize));
    // Both members belong to the block at directory index 1, so the sum minus 2 is zero.
    EXPECT_EQ(0u, solid[2].block + solid[3].block - 2);
    // Member(40) runs to the block's end, 77 − 40 = 37; Member(0) runs to the other member's
    // start, 40.
    EXPECT_EQ(37u, solid[2].storedSize);
    EXPECT_EQ(40u, solid[3].storedSize);
}

// What a reader does with the tail of a file: the trailer's two numbers, then the block.
bool ReadsAsArchive(const std::vector<unsigned char>& file) {
    const std::uint32_t size = std::uint32_t(file.size());
    // A file shorter than a trailer has no count and size words to read.
    if (size < archive::kTrailerSize)
        return false;
    const unsigned char* trailer = file.data() + size - archive::kTrailerSize;
    const std::uint32_t count = archive::ReadLe32(trailer + archive::kTrailerCount);
    const std::uint32_t directorySize = archive::ReadLe32(trailer + archive::kTrailerDirectorySize);
    // The directory size is checked against the file before it is used to slice the file.
    if (!archive::CheckTrailer(size, count, directorySize))
        return false;
    // An exact copy, so that a read past the block is a read past an allocation.
    const std::vector<unsigned char> block(file.end() - directorySize, file.end());
    // The full file size is passed, so entry offsets are bounded by the bytes in front of the
    // block.
    return archive::CheckDirectory(block.data(), directorySize, count, size);
}

// The block is 3 × 24 + 6 + 6 + 12 + 24 = 120 bytes, after 400 bytes of filler.
TEST(Directory, EveryTruncationIsRejected) {
    std::vector<unsigned char> file(400, 0x90);  // program image and entry data
    const auto block = MakeBlock({{100, "a.txt"}, {150, "B.dat"}, {300, "default.rvx"}}, 3);
    file.insert(file.end(), block.begin(), block.end());
    ASSERT_TRUE(ReadsAsArchive(file));
    // Every proper prefix, the empty one included, must be refused.
    for (std::size_t length = 0; length < file.size(); ++length)
        EXPECT_FALSE(ReadsAsArchive(std::vector<unsigned char>(file.begin(), file.begin() + length))) << length;
}

// Every bit of the 120-byte block is flipped in turn, 960 files in all. Each goes through
// ReadsAsArchive, whose exact copy makes a read past the block a read past its allocation.
TEST(Directory, EveryBitFlipOfDirectoryAndTrailerIsSafe) {
    std::vector<unsigned char> file(400, 0x90);
    const auto block = MakeBlock({{100, "a.txt"}, {150, "B.dat"}, {300, "default.rvx"}}, 3);
    file.insert(file.end(), block.begin(), block.end());
    int rejected = 0;
    // Starts at 400, where the block begins, so the filler in front is never damaged.
    for (std::size_t at = 400; at < file.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<unsigned char> damaged = file;
            damaged[at] ^= static_cast<unsigned char>(1 << bit);
            rejected += ReadsAsArchive(damaged) ? 0 : 1;
        }
    }
    // Flips inside names, flags, CRCs and times keep the layout sound; the rest is refused.
    EXPECT_GT(rejected, 100);
}

}  // namespace
