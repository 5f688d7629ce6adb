// The writer's installers, read back through the shared directory checks, zlib and the LZMA
// decoder, with the archive's digest checked.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_digest.h"
#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/lzma_decoder.h"
#include "archive/memory_stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One entry as the reader sees it: the parsed fields, then the stored size and content that
// ReadBack fills in as it lays out the file.
struct Entry {
    std::string name;
    std::uint32_t dataOffset, storedSize, compressed, crc;
    // The high time word shifted above the low one.
    std::uint64_t fileTime;
    Bytes content;
};

// Everything ReadBack recovers from one installer file.
struct Installer {
    Bytes program;
    std::vector<Entry> entries;  // the files, solid members included, in directory order
    std::uint32_t directorySize;
    // Set from the count word's compressed bit.
    bool directoryCompressed;
    // The flag bits of a compressed directory's method word; zero for a plain directory.
    std::uint32_t directoryFlags;
    Bytes held;  // the content the directory holds
    // Set from the digest entry's data offset.
    std::uint32_t digestOffset;
    std::vector<std::string> blocks;  // the solid blocks' names, in directory order
};

using archive_test::MemoryStream;
using archive_test::ReadMemoryStream;

// Read callback for ComputeArchiveDigest, whose file handle is the byte vector itself. The sum is
// taken in 64 bits, so an offset near 2^32 plus a size cannot wrap to a small value and pass the
// bound.
bool ReadBytesAt(void* file, std::uint32_t offset, void* buffer, std::uint32_t size) {
    const Bytes* bytes = static_cast<const Bytes*>(file);
    if (std::uint64_t(offset) + size > bytes->size())
        return false;
    std::memcpy(buffer, bytes->data() + offset, size);
    return true;
}

// Chooses the decoder by the method bits of the entry's kind word; kind bits above them play no
// part.
Bytes Decode(const Entry& e, const Bytes& stored) {
    Bytes content;
    switch (e.compressed & archive::kMethodMask) {
    case archive::kMethodZlib: {
        // zlib's uncompress needs its output room up front, here a fixed 4 MiB (1 << 22). On
        // return, length holds the number of bytes written.
        content.resize(1 << 22);
        uLongf length = static_cast<uLongf>(content.size());
        EXPECT_EQ(Z_OK, uncompress(content.data(), &length, stored.data(), static_cast<uLong>(stored.size()))) << e.name;
        content.resize(length);
        break;
    }
    case archive::kMethodLzma: {
        // The stream reads stored from position 0, and the decoder pulls its bytes through
        // ReadMemoryStream.
        MemoryStream memory{&stored, 0};
        archive::LzmaDecoder decoder;
        EXPECT_TRUE(decoder.Start(ReadMemoryStream, &memory)) << e.name;
        unsigned char chunk[4096];
        // Decodes in 4096-byte chunks until Decode returns 0.
        while (std::size_t n = decoder.Decode(chunk, sizeof chunk))
            content.insert(content.end(), chunk, chunk + n);
        // The decoder must have reached the stream's end, not merely stopped giving output.
        EXPECT_TRUE(decoder.Finished()) << e.name;
        break;
    }
    default:
        // Any other method must be stored, whose content is its bytes as they are.
        EXPECT_EQ(archive::kMethodStored, e.compressed & archive::kMethodMask) << e.name;
        content = stored;
    }
    return content;
}

// The directory's entries as a plain directory lays them out, with room for the trailer behind
// them: a compressed one expanded and turned from columns into rows, the content it holds and its
// method word's flags given back.
Bytes Directory(const Bytes& file, std::uint32_t countWord, std::uint32_t directorySize, Bytes* held,
                std::uint32_t* flags) {
    // The file size in the 32-bit width the checks take.
    const std::uint32_t size = static_cast<std::uint32_t>(file.size());
    EXPECT_TRUE(archive::CheckTrailer(size, countWord, directorySize));
    // The directory is the last directorySize bytes, trailer included.
    const Bytes block(file.end() - directorySize, file.end());
    // A plain directory is already rows, with its trailer behind them.
    if (!(countWord & archive::kDirectoryCompressed))
        return block;
    // Clearing the compressed bit leaves the entry count.
    const std::uint32_t count = countWord & ~archive::kDirectoryCompressed;
    EXPECT_TRUE(archive::CheckExpansion(count, block.data()));
    // Only the flag bits are given back; the method bits choose the decoder.
    const std::uint32_t method = archive::ReadLe32(block.data() + archive::kDirectoryMethod);
    *flags = method & archive::kDirectoryFlags;
    // An Entry that carries only the method lets Decode treat the directory's stream like a
    // file's.
    Entry stream{"(directory)", 0, 0, method & archive::kMethodMask, 0, 0, {}};
    // The stream lies between the directory header and the 24-byte trailer.
    const Bytes columns = Decode(stream, Bytes(block.begin() + archive::kDirectoryHeaderSize, block.end() - archive::kTrailerSize));
    // The header's expanded size must match what decoding produced.
    EXPECT_EQ(archive::ReadLe32(block.data() + archive::kDirectoryExpandedSize), columns.size());
    // Room for a trailer is kept so the result has the shape of a plain block; those bytes stay
    // zero.
    Bytes rows(columns.size() + archive::kTrailerSize);
    archive::HeldContent content;
    EXPECT_TRUE(archive::RowsFromColumns(columns.data(), static_cast<std::uint32_t>(columns.size()), count, method,
                                         rows.data(), &content));
    // The held content is the decoded bytes from content.start, content.size of them.
    held->assign(columns.begin() + content.start, columns.begin() + content.start + content.size);
    // Drops the held bytes, leaving the rows plus the trailer room.
    rows.resize(columns.size() - content.size + archive::kTrailerSize);
    return rows;
}

// Reads an installer as the setup program does; fails the test for anything out of place.
Installer ReadBack(const Bytes& file) {
    // Value-initialized, so fields a failed check leaves unset read as zero.
    Installer result{};
    const std::uint32_t size = static_cast<std::uint32_t>(file.size());
    EXPECT_GE(size, archive::kTrailerSize);
    const unsigned char* trailer = file.data() + size - archive::kTrailerSize;
    // The trailer's mark must be the installer mark.
    EXPECT_EQ(0, std::memcmp(trailer + archive::kTrailerMark, archive::kInstallerMark, archive::kMarkSize));
    const std::uint32_t countWord = archive::ReadLe32(trailer + archive::kTrailerCount);
    // The top bit marks a compressed directory; the rest of the word is the count.
    const std::uint32_t count = countWord & ~archive::kDirectoryCompressed;
    result.directorySize = archive::ReadLe32(trailer + archive::kTrailerDirectorySize);
    result.directoryCompressed = (countWord & archive::kDirectoryCompressed) != 0;
    const Bytes block = Directory(file, countWord, result.directorySize, &result.held, &result.directoryFlags);
    const std::uint32_t blockSize = static_cast<std::uint32_t>(block.size());
    // CheckEntries gets the rows and the end of the data area, the file size minus the directory.
    // On failure the half-read result is returned with the failure recorded.
    if (!archive::CheckEntries(block.data(), blockSize, count, size - result.directorySize)) {
        ADD_FAILURE() << "the directory does not check";
        return result;
    }
    std::uint32_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        archive::DirectoryEntry raw;
        // Each parse follows a successful check, so its result is not tested here.
        archive::ParseDirectoryEntry(block.data(), blockSize, &position, &raw);
        // The stored size is filled in later, and the content stays empty until decoded.
        result.entries.push_back({raw.name, raw.dataOffset, 0, raw.compressed, raw.crc,
                                  std::uint64_t(raw.timeHigh) << 32 | raw.timeLow, {}});
    }
    // The shared layout takes the entries' kinds as they are.
    std::vector<archive::EntryExtent> extents;
    // The kind words go to the shared layout unchanged, with the time words split back into low
    // and high.
    for (const Entry& e : result.entries)
        extents.push_back({e.dataOffset, e.compressed, std::uint32_t(e.fileTime), std::uint32_t(e.fileTime >> 32), 0, 0});
    std::vector<archive::EntryExtent*> layoutMembers(count);
    std::uint32_t programSize = 0;
    // Only the held entries' sizes are taken from this layout. File sizes are derived again in the
    // loop below.
    EXPECT_TRUE(archive::LayOutEntries(extents.data(), count, size - result.directorySize,
                                       static_cast<std::uint32_t>(result.held.size()), &programSize, layoutMembers.data()));
    // Walking backwards, each entry in the file ends where the one after it begins, and the last
    // ends at the directory.
    std::uint32_t next = size - result.directorySize;
    for (auto e = result.entries.rbegin(); e != result.entries.rend(); ++e) {
        if (e->compressed & archive::kKindInDirectory) {
            // Turns the reverse iterator into the entry's index in directory order.
            const std::size_t i = static_cast<std::size_t>(result.entries.rend() - e) - 1;
            e->storedSize = extents[i].storedSize;
            // A held entry's bytes are a slice of the held content at its data offset.
            e->content.assign(result.held.begin() + e->dataOffset, result.held.begin() + e->dataOffset + e->storedSize);
        }
        // Members and held entries have no bytes of their own in the file. They neither take a
        // size from next nor move it.
        if (e->compressed & (archive::kKindSolidMember | archive::kKindInDirectory))
            continue;
        e->storedSize = next - e->dataOffset;
        next = e->dataOffset;
        e->content = Decode(*e, Bytes(file.begin() + e->dataOffset, file.begin() + e->dataOffset + e->storedSize));
    }
    // Whatever lies before the lowest file-area entry is the program image.
    result.program.assign(file.begin(), file.begin() + next);

    // Members' offsets count into all blocks' content taken in directory order, so the blocks are
    // joined here.
    Bytes solid;
    std::vector<Entry*> members;
    std::vector<Entry> files;
    // The digest and the blocks are recorded and kept out of files; everything else, members
    // included, goes into files.
    for (Entry& e : result.entries) {
        if (e.compressed & archive::kKindDigest)
            result.digestOffset = e.dataOffset;
        else if (e.compressed & archive::kKindSolidBlock) {
            solid.insert(solid.end(), e.content.begin(), e.content.end());  // the blocks in file order
            result.blocks.push_back(e.name);
        }
        else
            files.push_back(e);
    }
    // Pointers into files are taken only once files is complete, so no later push_back moves them.
    for (Entry& e : files)
        if (e.compressed & archive::kKindSolidMember)
            members.push_back(&e);
    // Sorting by start lets each member end where the next one starts.
    std::sort(members.begin(), members.end(), [](Entry* a, Entry* b) { return a->dataOffset < b->dataOffset; });
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The last member runs to the end of all solid content.
        const std::size_t end = i + 1 < members.size() ? members[i + 1]->dataOffset : solid.size();
        members[i]->content.assign(solid.begin() + members[i]->dataOffset, solid.begin() + end);
    }
    // Each remaining file's content must match its CRC under zlib's crc32.
    for (const Entry& e : files)
        EXPECT_EQ(e.crc, crc32(0, e.content.data(), static_cast<uInt>(e.content.size()))) << e.name;
    // With blocks and the digest gone, entries keep directory order.
    result.entries = files;

    unsigned char buffer[1000], digest[SHA256_DIGEST_SIZE];
    // The digest is computed over the whole file through ReadBytesAt, with a 1000-byte buffer for
    // its reads.
    EXPECT_TRUE(archive::ComputeArchiveDigest(ReadBytesAt, const_cast<Bytes*>(&file), size, result.digestOffset, buffer,
                                              sizeof buffer, nullptr, nullptr, digest));
    // It must equal the 32 bytes stored at the digest entry's offset.
    EXPECT_EQ(0, std::memcmp(digest, file.data() + result.digestOffset, sizeof digest));
    return result;
}

class WriterTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory from mkdtemp, which fills in the XXXXXX in place.
    void SetUp() override {
        char pattern[] = "/tmp/qwriter.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
        // A 3000-byte program of seeded random bytes that begins with "MZ". The fixed seed makes
        // it the same in every test.
        m_program = Bytes(3000, 0);
        std::mt19937 random(1);
        for (unsigned char& b : m_program)
            b = static_cast<unsigned char>(random());
        m_program[0] = 'M';
        m_program[1] = 'Z';
        Save("setup.exe", m_program);
    }
    // Removes the directory and everything the test wrote in it.
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    void Save(const std::string& name, const Bytes& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }

    // Writes the content to a file of that name. It returns an input whose entry name is that file
    // name, with the given file time.
    archive::WriterInput Input(const std::string& name, const std::string& content, std::uint64_t time = 0) {
        Save(name, Bytes(content.begin(), content.end()));
        return {name, Path(name), time};
    }

    // Writes the archive from setup.exe and the inputs into out.exe, then reads the whole output
    // back as bytes.
    Bytes Write(const std::vector<archive::WriterInput>& inputs, archive::WriterOptions options = {}) {
        std::FILE* out = std::fopen(Path("out.exe").c_str(), "wb");
        archive::WriteArchive(Path("setup.exe"), inputs, options, out);
        std::fclose(out);
        std::ifstream in(Path("out.exe"), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
    Bytes m_program;
};

TEST_F(WriterTest, SmallestInstaller) {
    const std::string project = "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n";
    const std::string catalogue = "[Strings]\r\nERROR=Error\r\n";
    const Bytes file = Write({Input("Translations.ini", catalogue, 0x01D9000011112222), Input("default.rvx", project)});
    const Installer installer = ReadBack(file);
    EXPECT_EQ(m_program, installer.program);
    // Plain, the directory would take 36 + 41 + 33 (the digest) + 24 bytes; even this one shrinks.
    EXPECT_TRUE(installer.directoryCompressed);
    // 134 is that plain sum, so the compressed directory must be strictly smaller.
    EXPECT_LT(installer.directorySize, 134u);
    ASSERT_EQ(2u, installer.entries.size());
    EXPECT_EQ("default.rvx", installer.entries[0].name);  // d before T when case is ignored
    EXPECT_EQ(m_program.size() + 32, installer.entries[0].dataOffset);  // after the digest, "<" sorting first
    EXPECT_EQ(project, std::string(installer.entries[0].content.begin(), installer.entries[0].content.end()));
    EXPECT_EQ("Translations.ini", installer.entries[1].name);
    // The time given to the input comes back unchanged.
    EXPECT_EQ(0x01D9000011112222u, installer.entries[1].fileTime);
    EXPECT_EQ(catalogue, std::string(installer.entries[1].content.begin(), installer.entries[1].content.end()));
    // Texts this short deflate to more than they are, so they are stored.
    for (const Entry& e : installer.entries)
        EXPECT_EQ(archive::kMethodStored, e.compressed) << e.name;
}

// Hundreds of entries: the directory is compressed (by columns, LZMA in this build) to a fraction
// of its plain size, and reads back entry for entry.
TEST_F(WriterTest, ManyEntriesCompressTheDirectory) {
    std::vector<archive::WriterInput> inputs;
    // Starts with the trailer and the digest's 33-byte entry, then adds each entry's plain size.
    std::size_t plain = archive::kTrailerSize + 33;  // the digest's entry
    for (int i = 0; i < 300; ++i) {
        const std::string name = "part" + std::to_string(1000 + i) + ".txt";
        inputs.push_back(Input(name, "text " + std::to_string(i), 0x01D9000000000000ull + i * 12345u));
        // Every other input asks to go into the solid block.
        inputs.back().solidMember = i % 2 == 0;
        // A 24-byte header plus the name and its NUL.
        plain += archive::kEntryHeaderSize + name.size() + 1;
    }
    archive::WriterOptions options;
    options.solid = true;
    const Installer installer = ReadBack(Write(inputs, options));
    EXPECT_TRUE(installer.directoryCompressed);
    EXPECT_LT(installer.directorySize, (plain + 33) / 4) << "plain: " << plain;
    ASSERT_EQ(300u, installer.entries.size());
    // The names "part1000.txt" to "part1299.txt" sort in input order, so directory and input
    // indexes match.
    for (int i = 0; i < 300; ++i) {
        const Entry& e = installer.entries[i];
        EXPECT_EQ(inputs[i].name, e.name);
        EXPECT_EQ(inputs[i].fileTime, e.fileTime);
        EXPECT_EQ("text " + std::to_string(i), std::string(e.content.begin(), e.content.end()));
        EXPECT_EQ(i % 2 == 0, (e.compressed & archive::kKindSolidMember) != 0) << e.name;
    }
}

// What the setup program reads at its start travels in the directory's stream, behind the names
// in directory order, each entry pointing into it; times that are whole seconds are kept as
// seconds.
TEST_F(WriterTest, ContentHeldInTheDirectory) {
    const std::string catalogue = "[Strings]\r\nERROR=Error\r\n";
    const std::string project = "RVX40\r\n[Files]\r\n,%MAINDIR%app.exe\r\n";
    // 1.3 × 10^17 units of 100 ns is a whole number of seconds, 13,000,000,000. So are the 2 and 7
    // seconds added to it below.
    const std::uint64_t second = 130000000000000000ull;
    std::vector<archive::WriterInput> inputs = {Input("Translations.ini", catalogue, second),
                                                Input("default.rvx", project, second + 20000000),
                                                Input("empty.ini", "", second),
                                                Input("large.ini", std::string(archive::kMaxHeldContent, 'x'), second),
                                                Input("app.exe", "program", second + 70000000)};
    // Asks the first four inputs to be held in the directory. The writer still decides input by
    // input, as the table below expects.
    for (std::size_t i = 0; i < 4; ++i)
        inputs[i].inDirectory = true;
    // app.exe goes into the solid block instead.
    inputs[4].solidMember = true;
    archive::WriterOptions options;
    options.solid = true;
    Installer installer = ReadBack(Write(inputs, options));
    EXPECT_EQ(archive::kDirectoryHoldsContent | archive::kDirectoryTimesInSeconds, installer.directoryFlags);
    // Held content follows directory order, so default.rvx comes before Translations.ini.
    EXPECT_EQ(project + catalogue, std::string(installer.held.begin(), installer.held.end()));
    // app.exe, default.rvx, empty.ini, large.ini, Translations.ini
    ASSERT_EQ(5u, installer.entries.size());
    const struct {
        std::size_t entry, input;
        std::uint32_t kind;
    } expected[] = {{0, 4, archive::kKindSolidMember},
                    {1, 1, archive::kKindInDirectory},
                    {2, 2, 0},  // an empty file is no held content: it would start where the next one does
                    {3, 3, 0},  // beyond what the directory holds: the total would pass kMaxHeldContent
                    {4, 0, archive::kKindInDirectory}};
    for (const auto& x : expected) {
        const Entry& e = installer.entries[x.entry];
        EXPECT_EQ(inputs[x.input].name, e.name);
        // The kind bits alone, with the method masked off.
        EXPECT_EQ(x.kind, e.compressed & ~archive::kMethodMask) << e.name;
        EXPECT_EQ(inputs[x.input].fileTime, e.fileTime) << e.name;
    }
    // default.rvx is held first, at offset 0 of the held content, and Translations.ini right after
    // it.
    EXPECT_EQ(0u, installer.entries[1].dataOffset);
    EXPECT_EQ(project, std::string(installer.entries[1].content.begin(), installer.entries[1].content.end()));
    EXPECT_EQ(project.size(), installer.entries[4].dataOffset);
    EXPECT_EQ(catalogue, std::string(installer.entries[4].content.begin(), installer.entries[4].content.end()));

    // One time that is not a whole second keeps every time as it is; the content is held all the same.
    inputs[4].fileTime += 1;
    // 70,000,001 units is not a whole second, so the seconds flag is dropped for the whole
    // directory.
    installer = ReadBack(Write(inputs, options));
    EXPECT_EQ(archive::kDirectoryHoldsContent, installer.directoryFlags);
    EXPECT_EQ(second + 70000001, installer.entries[0].fileTime);

    // A plain directory holds nothing: the same inputs are entries of their own, as earlier builders wrote them.
    options.compressDirectory = false;
    // Written with a plain directory.
    installer = ReadBack(Write(inputs, options));
    EXPECT_FALSE(installer.directoryCompressed);
    EXPECT_TRUE(installer.held.empty());
    // Translations.ini is then an ordinary entry with no kind bits.
    EXPECT_EQ(0u, installer.entries[4].compressed & ~archive::kMethodMask);
    EXPECT_EQ(catalogue, std::string(installer.entries[4].content.begin(), installer.entries[4].content.end()));
}

// Each file holds its own name as content. Folding letters down puts "[" (0x5B) and "_" (0x5F)
// before every letter. "A.txt" and "a.TXT2" agree up to the shorter one's end, so the shorter
// sorts first.
TEST_F(WriterTest, OrderFoldsLettersDown) {
    std::vector<archive::WriterInput> inputs;
    for (const char* name : {"b.txt", "Zed", "_x", "A.txt", "[y", "a.TXT2"})
        inputs.push_back(Input(name, name));
    std::vector<std::string> names;
    for (const Entry& e : ReadBack(Write(inputs)).entries)
        names.push_back(e.name);
    EXPECT_EQ((std::vector<std::string>{"[y", "_x", "A.txt", "a.TXT2", "b.txt", "Zed"}), names);
}

TEST_F(WriterTest, EmptyEntriesAndStoredArchives) {
    const std::string big(300000, 'x');  // more than one read chunk
    Bytes file = Write({Input("empty.txt", ""), Input("big.txt", big)});
    Installer installer = ReadBack(file);
    ASSERT_EQ(2u, installer.entries.size());
    // "big.txt" sorts before "empty.txt", so the empty entry is second.
    const Entry& empty = installer.entries[1];
    EXPECT_EQ("empty.txt", empty.name);
    EXPECT_EQ(archive::kMethodStored, empty.compressed);  // no stream is smaller than nothing
    EXPECT_EQ(0u, empty.storedSize);
    EXPECT_TRUE(empty.content.empty());
    // Repetitive text deflates, so zlib is kept.
    EXPECT_EQ(archive::kMethodZlib, installer.entries[0].compressed);
    EXPECT_EQ(big, std::string(installer.entries[0].content.begin(), installer.entries[0].content.end()));

    archive::WriterOptions store;
    store.method = archive::kMethodStored;
    installer = ReadBack(Write({Input("empty.txt", ""), Input("big.txt", big)}, store));
    // With stored as the method, every entry is stored and its stored size is its length.
    EXPECT_EQ(0u, installer.entries[1].compressed);
    EXPECT_EQ(0u, installer.entries[1].storedSize);
    EXPECT_EQ(big.size(), installer.entries[0].storedSize);
    EXPECT_EQ(0u, installer.entries[0].compressed);
}

TEST_F(WriterTest, EmptyArchive) {
    const Bytes file = Write({});
    // The digest alone: its 32 bytes, its directory entry and the trailer.
    ASSERT_EQ(m_program.size() + 32 + 33 + 24, file.size());
    // The count word is 1: the digest's own entry.
    EXPECT_EQ(1u, archive::ReadLe32(&file[file.size() - 24]));
    // The directory size covers that 33-byte entry and the trailer.
    EXPECT_EQ(33u + 24u, archive::ReadLe32(&file[file.size() - 20]));
    // ReadBack drops the digest, leaving no entries.
    EXPECT_TRUE(ReadBack(file).entries.empty());
}

TEST_F(WriterTest, SameOutputForAnyNumberOfThreads) {
    std::vector<archive::WriterInput> inputs;
    std::mt19937 random(2);
    for (int i = 0; i < 12; ++i) {
        // Lengths grow by 7919 bytes from file to file.
        std::string content(10000 + 7919 * i, 'a');
        // Every third character becomes a seeded random letter from a to g, so the content
        // compresses but not trivially.
        for (std::size_t j = 0; j < content.size(); j += 3)
            content[j] = static_cast<char>('a' + random() % 7);
        inputs.push_back(Input("file" + std::to_string(i) + ".dat", content, 1000 + i));
    }
    archive::WriterOptions options;
    options.threads = 1;
    const Bytes one = Write(inputs, options);
    options.threads = 4;
    // Four threads must give the very same bytes as one.
    EXPECT_EQ(one, Write(inputs, options));
    options.threads = 0;
    // So must a thread count of 0.
    EXPECT_EQ(one, Write(inputs, options));
    EXPECT_EQ(12u, ReadBack(one).entries.size());
}

// Each method, with and without the solid block, gives back every file's content; only the
// [Files]-like inputs that are not empty go into the block, in the order given, not the
// directory's.
TEST_F(WriterTest, EveryMethodAndTheSolidBlockRoundTrip) {
    std::mt19937 random(3);
    // 5000 seeded random bytes, which deflate badly.
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::vector<archive::WriterInput> inputs = {Input("default.rvx", "RVX40\r\n[Files]\r\n"),
                                                Input("zeta.txt", std::string(20000, 'z')),
                                                Input("alpha.txt", "alpha alpha alpha alpha alpha alpha"),
                                                Input("noise.bin", noise), Input("empty.txt", "")};
    // Every input but default.rvx asks to be a solid member.
    for (std::size_t i = 1; i < inputs.size(); ++i)
        inputs[i].solidMember = true;
    struct Case {
        std::uint32_t method;
        bool solid;
    };
    for (const Case& c : {Case{archive::kMethodStored, false}, Case{archive::kMethodZlib, false},
                          Case{archive::kMethodLzma, false}, Case{archive::kMethodZlib, true},
                          Case{archive::kMethodLzma, true}}) {
        SCOPED_TRACE(std::to_string(c.method) + (c.solid ? " solid" : ""));
        archive::WriterOptions options;
        options.method = c.method;
        options.solid = c.solid;
        const Installer installer = ReadBack(Write(inputs, options));
        ASSERT_EQ(inputs.size(), installer.entries.size());
        for (const Entry& e : installer.entries) {
            std::ifstream in(Path(e.name), std::ios::binary);
            EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), e.content) << e.name;
            // Noise that does not deflate stays out of a compressed block, stored on its own, and an
            // empty file out of any block: it would start where the next member does.
            const bool member = e.name != "default.rvx" && e.name != "empty.txt" && c.solid &&
                                !(e.name == "noise.bin" && c.method != archive::kMethodStored);
            // A file is a member only in the solid cases, and never default.rvx or the empty file.
            // noise.bin is a member only when the block is stored.
            EXPECT_EQ(member, (e.compressed & archive::kKindSolidMember) != 0) << e.name;
            // Outside a block, zeta.txt keeps the chosen method, since 20,000 repeated letters
            // shrink under zlib and LZMA alike.
            if (!member && e.name == "zeta.txt")
                EXPECT_EQ(c.method, e.compressed) << e.name;
            if (!member && e.name == "noise.bin")
                EXPECT_EQ(archive::kMethodStored, e.compressed) << "noise does not shrink";
        }
        if (c.solid) {
            // Block order is the inputs' order: zeta, alpha, noise.
            EXPECT_EQ(0u, installer.entries[4].dataOffset);  // zeta.txt
            EXPECT_EQ(20000u, installer.entries[0].dataOffset);  // alpha.txt
        }
    }
}

// Blocks take runs of members in installation order, about equal in content: one per target
// core while each keeps 1 MiB, more where a block would exceed the block size.
TEST(BlockPlan, Table) {
    // One mebibyte.
    constexpr std::uint64_t M = 1u << 20;
    const struct {
        const char* what;
        std::vector<std::uint64_t> sizes;
        unsigned cores;
        std::uint64_t blockSize;
        std::vector<std::size_t> plan;
    } cases[] = {
        {"nothing", {}, 2, 8 * M, {}},
        {"below a block per core", {M / 2, M / 4, M / 8}, 2, 8 * M, {0, 0, 0}},
        {"a block per core", {M, M, M, M}, 2, 8 * M, {0, 0, 1, 1}},
        {"as even as whole members allow", {3 * M, M / 2, M / 2, 2 * M}, 2, 8 * M, {0, 1, 1, 1}},
        {"four cores", {M, M, M, M, M, M, M, M}, 4, 8 * M, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"fewer members than cores", {2 * M, 2 * M}, 4, 8 * M, {0, 1}},
        {"the block size asks for more", {4 * M, 4 * M, 4 * M, 4 * M, 4 * M}, 2, 8 * M, {0, 0, 1, 2, 2}},
        {"a member larger than a block stays whole", {M, 20 * M, M}, 1, 8 * M, {0, 1, 2}},
        {"one core and no limit: one block", {M, 50 * M, M}, 1, 0, {0, 0, 0}},
        {"one core, small members fill blocks", {3 * M, 3 * M, 3 * M, 3 * M}, 1, 7 * M, {0, 0, 1, 1}},
    };
    // PlanBlocks gives a block index for each member, in the order given.
    for (const auto& c : cases)
        EXPECT_EQ(c.plan, archive::PlanBlocks(c.sizes, c.cores, c.blockSize)) << c.what;
    // Never more blocks than four digits name.
    const std::vector<std::size_t> many = archive::PlanBlocks(std::vector<std::uint64_t>(12000, 10), 1, 10);
    EXPECT_EQ(9998u, many.back());
    // A single block takes the bare name. With more, each name carries its 1-based index in four
    // digits, so index 11 of 12 is "<solid 0012>".
    EXPECT_EQ("<solid>", archive::SolidBlockName(0, 1));
    EXPECT_EQ("<solid 0001>", archive::SolidBlockName(0, 2));
    EXPECT_EQ("<solid 0012>", archive::SolidBlockName(11, 12));
}

// Several blocks: each member comes back from its own block, the blocks sort in their order,
// and the output is the same for any number of threads.
TEST_F(WriterTest, SeveralBlocksRoundTrip) {
    std::vector<archive::WriterInput> inputs;
    std::mt19937 random(4);
    for (int i = 0; i < 9; ++i) {
        // Sizes of 30,000 to 38,000 bytes of seeded random letters a to e.
        std::string content(30000 + 1000 * i, ' ');
        for (char& c : content)
            c = static_cast<char>('a' + random() % 5);
        // Names count down, m8 first, so directory order reverses input order.
        inputs.push_back(Input("m" + std::to_string(8 - i) + ".txt", content, 500 + i));
        inputs.back().solidMember = true;
    }
    for (std::uint32_t method : {archive::kMethodStored, archive::kMethodZlib, archive::kMethodLzma}) {
        SCOPED_TRACE(method);
        archive::WriterOptions options;
        options.method = method;
        options.solid = true;
        options.targetCores = 1;
        // 30,000 + 31,000 + 32,000 = 93,000 fits in 120,000, but a fourth member of 33,000 would
        // reach 126,000. The later runs of three, 102,000 and 111,000 bytes, fit likewise.
        options.blockSize = 120000;  // three members a block
        options.threads = 1;
        const Bytes one = Write(inputs, options);
        options.threads = 3;
        // Three threads must match one thread's bytes.
        EXPECT_EQ(one, Write(inputs, options));
        const Installer installer = ReadBack(one);
        ASSERT_EQ(inputs.size(), installer.entries.size());
        for (const Entry& e : installer.entries) {
            std::ifstream in(Path(e.name), std::ios::binary);
            EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), e.content) << e.name;
            // Every input is a member with no method bits of its own.
            EXPECT_EQ(archive::kKindSolidMember, e.compressed) << e.name;
        }
        // m8, m7 and m6 (the first three given) fill the first block.
        EXPECT_EQ(0u, installer.entries[8].dataOffset);
        EXPECT_EQ(30000u, installer.entries[7].dataOffset);
        EXPECT_EQ(std::vector<std::string>({"<solid 0001>", "<solid 0002>", "<solid 0003>"}), installer.blocks);
    }
}

// Each case must throw ArchiveWriteError with a message that contains the given text.
TEST_F(WriterTest, Refusals) {
    struct Case {
        const char* what;
        std::vector<archive::WriterInput> inputs;
        const char* message;
    } cases[] = {
        {"names equal but for case", {Input("Readme.TXT", "1"), Input("README.txt", "2")}, "equal when case is ignored"},
        {"a missing input", {{"a.txt", Path("missing.txt"), 0}}, "cannot open"},
        {"a parent folder in the name", {{"..\\a.txt", Input("a.txt", "1").path, 0}}, "not a path of plain Windows file names"},
        {"a drive in the name", {{"C:\\a.txt", Input("a.txt", "1").path, 0}}, "not a path of plain Windows file names"},
    };
    for (const Case& c : cases) {
        std::FILE* out = std::fopen(Path("refused.exe").c_str(), "wb");
        try {
            archive::WriteArchive(Path("setup.exe"), c.inputs, {}, out);
            // Reaching this line means WriteArchive returned without throwing.
            ADD_FAILURE() << c.what << ": written";
        } catch (const archive::ArchiveWriteError& e) {
            // strstr finds the expected text anywhere in the message.
            EXPECT_NE(nullptr, std::strstr(e.what(), c.message)) << c.what << ": " << e.what();
        }
        std::fclose(out);
    }
}

// A single name may be up to 259 bytes and must be valid UTF-8. It may not be empty, "." or "..".
// Separators, a drive colon, wildcards, quotes, angle brackets, pipes and control characters are
// refused.
TEST(EntryNameCheck, Table) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"readme.txt", true},   {"with space.txt", true}, {std::string(259, 'a'), true},
        {std::string(260, 'a'), false}, {"", false},      {".", false},
        {"..", false},          {"a\\b", false},          {"a/b", false},
        {"C:a", false},         {"a*", false},            {"a?", false},
        {"a\"b", false},        {"a<b", false},           {"a|b", false},
        {"tab\t", false},       {"caf\xC3\xA9.txt", true},
        // Names are UTF-8: a Cyrillic and a Japanese name, and a byte of a code page that is none.
        {"\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt", true}, {"\xE6\x97\xA5\xE6\x9C\xAC.txt", true},
        {"caf\xE9.txt", false},
    };
    for (const Case& c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(archive::CheckEntryName(c.name)) << c.name;
        else
            EXPECT_THROW(archive::CheckEntryName(c.name), archive::ArchiveWriteError) << c.name;
    }
    // Entries of a [Files] tree: file names joined by "\\".
    const Case paths[] = {
        {"sub\\a.txt", true}, {"a\\b\\c.txt", true}, {"a/b", false},  {"\\a", false},   {"a\\", false},
        {"a\\\\b", false},  {"..\\a", false},        {".\\a", false}, {"a\\*.txt", false}, {std::string(130, 'a') + "\\" + std::string(129, 'a'), false},
    };
    // A path joins names with single backslashes. Empty, "." and ".." parts are refused. The
    // 260-byte case (130 + 1 + 129) shows the length limit applies to the whole path, not each
    // part.
    for (const Case& c : paths) {
        if (c.ok)
            EXPECT_NO_THROW(archive::CheckEntryPath(c.name)) << c.name;
        else
            EXPECT_THROW(archive::CheckEntryPath(c.name), archive::ArchiveWriteError) << c.name;
    }
    // A Shift-JIS character whose trail byte is the backslash byte is no UTF-8.
    EXPECT_THROW(archive::CheckEntryName("\x83\x5c.txt"), archive::ArchiveWriteError);
}

}  // namespace
