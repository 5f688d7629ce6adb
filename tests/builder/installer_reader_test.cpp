// Reading installers back: damaged installers are found out, entry by entry.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "archive/archive_format.h"
#include "builder/build_error.h"
#include "builder/installer_reader.h"
#include "archive/archive_writer.h"
#include "archive/test_archive_writer.h"
#include "builder_test_util.h"

namespace {

using buildertest::Bytes;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // a.txt is 40000 equal bytes, which zlib shrinks a great deal; b.bin is seeded random
        // bytes, which do not shrink, so it is written stored.
        buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(2000));
        buildertest::WriteBytes(dir.Path("a.txt"), Bytes(40000, 'a'));
        buildertest::WriteBytes(dir.Path("b.bin"), buildertest::RandomBytes(3000, 9));
        std::FILE* out = std::fopen(dir.Path("good.exe").c_str(), "wb");
        archive::WriterOptions options;
        options.method = archive::kMethodZlib;
        options.compressDirectory = false;  // its fields are damaged one by one below
        archive::WriteArchive(dir.Path("setup.exe"), {{"a.txt", dir.Path("a.txt"), 1}, {"b.bin", dir.Path("b.bin"), 2}},
                              options, out);
        std::fclose(out);
        good = buildertest::ReadBytes(dir.Path("good.exe"));
        // Entries come back sorted by name, so index 0 is the digest, 1 is a.txt and 2 is b.bin;
        // the tests below rely on these indices.
        info = builder::ReadInstaller(dir.Path("good.exe"));
        // The digest sorts first: "<" comes before letters.
        ASSERT_EQ(3u, info.entries.size());
        ASSERT_EQ("<sha256>", info.entries[0].name);
        ASSERT_EQ("b.bin", info.entries[2].name);
    }

    // Writes the bytes to variant.exe and returns VerifyInstaller's text, which is empty when no
    // fault is found; tests match a part of it rather than the whole.
    std::string VerifyVariant(const Bytes& bytes) {
        buildertest::WriteBytes(dir.Path("variant.exe"), bytes);
        return builder::VerifyInstaller(dir.Path("variant.exe"));
    }

    // Offset of a directory entry's field in the good installer.
    std::size_t EntryField(std::size_t index, std::size_t field) {
        // The trailer word 20 bytes before the end holds the length from the directory's start to
        // the end of the file, so subtracting it from the file size gives the first entry's
        // offset.
        std::size_t at = good.size() - buildertest::Le32(good, good.size() - 20);
        // Each entry is a fixed header of kEntryHeaderSize bytes followed by its name, whose
        // length is read from kEntryNameLength; for index 2 this steps over "<sha256>" (8 name
        // bytes) and "a.txt" (5).
        for (std::size_t i = 0; i < index; ++i)
            at += archive::kEntryHeaderSize + buildertest::Le32(good, at + archive::kEntryNameLength);
        // Passing kEntryHeaderSize as the field gives the offset of the name's first byte.
        return at + field;
    }

    buildertest::ScratchDir dir;
    Bytes good;
    builder::InstallerInfo info;
};

// Passes when text appears anywhere in fault; on failure it prints the fault, or "no fault found"
// when it is empty.
void ExpectFault(const std::string& fault, const std::string& text) {
    EXPECT_NE(std::string::npos, fault.find(text)) << (fault.empty() ? "no fault found" : fault);
}

TEST_F(ReaderTest, GoodInstallerVerifies) {
    EXPECT_EQ("", builder::VerifyInstaller(dir.Path("good.exe")));
    EXPECT_EQ(2000u, info.programSize);
    // The digest entry's data starts right after the 2000-byte fake program, which is what
    // programSize reports.
    EXPECT_EQ(2000u, info.entries[0].dataOffset);
    // KindOf tells an installer apart from the bare program it was built on.
    EXPECT_EQ(builder::FileKind::Installer, builder::KindOf(dir.Path("good.exe")));
    EXPECT_EQ(builder::FileKind::Plain, builder::KindOf(dir.Path("setup.exe")));
}

TEST_F(ReaderTest, DamagedContentIsFoundPerEntry) {
    Bytes noise = good;
    noise[info.entries[2].dataOffset + 10] ^= 1;  // noise does not shrink, so it is stored
    ExpectFault(VerifyVariant(noise), "entry b.bin: the content does not match its CRC");

    Bytes crc = good;
    // Here the content is sound and the CRC field of a.txt is changed, yet the fault reads the
    // same and is still named after a.txt.
    crc[EntryField(1, archive::kEntryCrc)] ^= 1;
    ExpectFault(VerifyVariant(crc), "entry a.txt: the content does not match its CRC");

    Bytes stream = good;
    stream[info.entries[1].dataOffset + 1] ^= 0xFF;  // the zlib header no longer checks
    ExpectFault(VerifyVariant(stream), "entry a.txt: the compressed data is damaged");

    archive::WriterOptions store;
    store.method = archive::kMethodStored;
    std::FILE* out = std::fopen(dir.Path("stored.exe").c_str(), "wb");
    // A one-entry archive written with the stored method, so b.bin's bytes lie unchanged in the
    // file.
    archive::WriteArchive(dir.Path("setup.exe"), {{"b.bin", dir.Path("b.bin"), 2}}, store, out);
    std::fclose(out);
    Bytes stored = buildertest::ReadBytes(dir.Path("stored.exe"));
    // The untouched stored archive must verify before a flipped bit in it means anything.
    EXPECT_EQ("", VerifyVariant(stored));
    // 2000 program bytes plus the 32-byte SHA-256 digest put b.bin at 2032; this flips its
    // eleventh byte.
    stored[2000 + 32 + 10] ^= 1;  // behind the digest
    ExpectFault(VerifyVariant(stored), "entry b.bin: the content does not match its CRC");
}

// Each case flips one bit where no entry CRC reaches, and the whole message must be exactly the
// digest fault, not just contain it.
TEST_F(ReaderTest, TheDigestSeesWhatTheEntriesCannot) {
    const struct {
        const char* what;
        std::size_t at;
    } cases[] = {
        {"the program image", 1000},
        {"a name", EntryField(2, archive::kEntryHeaderSize)},
        {"a time stamp", EntryField(1, archive::kEntryTimeLow)},
        {"the digest itself", info.entries[0].dataOffset + 5},
    };
    for (const auto& c : cases) {
        Bytes damaged = good;
        damaged[c.at] ^= 0x01;
        EXPECT_EQ("the installer is damaged: its content does not match the archive's SHA-256 digest",
                  VerifyVariant(damaged))
            << c.what;
    }
}

// a.txt's compressed length is taken up to where b.bin starts, so moving b.bin's offset by one
// byte cuts a.txt's stream or adds a byte behind it.
TEST_F(ReaderTest, StreamThatIsCutShortOrOverlong) {
    // Moving b.bin's start makes a.txt's stored size one byte shorter or longer.
    const std::size_t offset = EntryField(2, archive::kEntryDataOffset);
    Bytes shorter = good;
    // WriteLe32 stores the 32-bit value little-endian, as the directory fields are read by Le32.
    archive::WriteLe32(&shorter[offset], info.entries[2].dataOffset - 1);
    ExpectFault(VerifyVariant(shorter), "entry a.txt: the compressed data ends before its stream does");

    Bytes longer = good;
    archive::WriteLe32(&longer[offset], info.entries[2].dataOffset + 1);
    ExpectFault(VerifyVariant(longer), "entry a.txt: bytes follow the end of its compressed stream");
}

TEST_F(ReaderTest, OrderAndDuplicatesAreChecked) {
    // Swapping the names' first letters puts "b.txt" before "a.bin".
    Bytes swapped = good;
    // Swapping the first byte of entry 1's and entry 2's names turns "a.txt" and "b.bin" into
    // "b.txt" and "a.bin".
    std::swap(swapped[EntryField(1, archive::kEntryHeaderSize)], swapped[EntryField(2, archive::kEntryHeaderSize)]);
    ExpectFault(VerifyVariant(swapped), "out of order");

    Bytes same = good;
    // Entry 2 becomes "A.txt", which is unequal to "a.txt" byte for byte, so only a case-blind
    // comparison reports it.
    same[EntryField(2, archive::kEntryHeaderSize)] = 'A';  // "A.bin"
    std::memcpy(&same[EntryField(2, archive::kEntryHeaderSize) + 2], "txt", 3);  // "A.txt"
    ExpectFault(VerifyVariant(same), "equal when case is ignored");
}

TEST_F(ReaderTest, NoDamageGoesUnnoticed) {
    // Every cut of the file, from empty up to one byte short, taken in steps of 7, must be
    // reported.
    for (std::size_t length = 0; length < good.size(); length += 7)
        EXPECT_NE("", VerifyVariant(Bytes(good.begin(), good.begin() + length))) << length;
    // One flipped bit in what the setup program can check: entry data, offsets, CRCs, name
    // lengths and the trailer. Names, time stamps and "nonzero" flags have nothing to be
    // checked against.
    for (std::size_t at = info.programSize; at < good.size(); at += 5) {
        bool unchecked = false;
        for (std::size_t i = 0; i < info.entries.size(); ++i) {
            // Field offset 0 gives the entry's first header byte.
            const std::size_t entry = EntryField(i, 0);
            const std::size_t nameEnd = entry + archive::kEntryHeaderSize + info.entries[i].name.size();
            // Skips the four bytes of the compressed field, the time stamp bytes up to the name
            // length field, and the name's own bytes.
            unchecked |= at >= entry + archive::kEntryCompressed && at < entry + archive::kEntryCompressed + 4;
            unchecked |= at >= entry + archive::kEntryTimeLow && at < entry + archive::kEntryNameLength;
            unchecked |= at >= entry + archive::kEntryHeaderSize && at < nameEnd;
        }
        if (unchecked)
            continue;
        Bytes damaged = good;
        damaged[at] ^= 0x04;
        EXPECT_NE("", VerifyVariant(damaged)) << at;
    }
}

// A compressed directory: a cut or a flipped bit anywhere in it is found, never read past.
TEST_F(ReaderTest, CompressedDirectoryDamageIsFound) {
    std::vector<archive::WriterInput> inputs;
    // Thirty entries with the same content, named a0.txt to a29.txt, with time stamps 0 to 29.
    for (int i = 0; i < 30; ++i)
        inputs.push_back({"a" + std::to_string(i) + ".txt", dir.Path("a.txt"), std::uint64_t(i)});
    std::FILE* out = std::fopen(dir.Path("many.exe").c_str(), "wb");
    // Default options are used; the assertion below confirms they compress the directory.
    archive::WriteArchive(dir.Path("setup.exe"), inputs, archive::WriterOptions(), out);
    std::fclose(out);
    const Bytes sound = buildertest::ReadBytes(dir.Path("many.exe"));
    EXPECT_EQ("", VerifyVariant(sound));
    // The trailer word 24 bytes from the end, which also holds the entry count, carries the
    // kDirectoryCompressed flag.
    ASSERT_TRUE(buildertest::Le32(sound, sound.size() - 24) & archive::kDirectoryCompressed);
    const std::size_t trailer = sound.size() - archive::kTrailerSize;
    // The directory runs from here up to the trailer, which is left alone by both loops.
    const std::size_t directory = sound.size() - buildertest::Le32(sound, sound.size() - 20);
    for (std::size_t at = directory; at < trailer; ++at) {
        Bytes damaged = sound;
        // The flipped bit moves with the offset: at % 8 picks bit 0 to 7.
        damaged[at] ^= static_cast<unsigned char>(1 << (at % 8));
        EXPECT_NE("", VerifyVariant(damaged)) << at;
    }
    for (std::size_t cut = directory + 1; cut < trailer; cut += 3) {
        // Removing the bytes between cut and the trailer and then appending the unchanged trailer
        // leaves a directory shorter than the trailer states.
        Bytes damaged(sound.begin(), sound.begin() + cut);
        damaged.insert(damaged.end(), sound.begin() + trailer, sound.end());
        ExpectFault(VerifyVariant(damaged), "directory");
    }
}

// The project file and the catalogue held in the directory read back; a directory laid out anew
// from the same rows reads the same, and every damage to what it holds is a damaged directory.
TEST_F(ReaderTest, ContentHeldInTheDirectory) {
    buildertest::WriteBytes(dir.Path("Translations.ini"), Bytes(300, 'c'));
    buildertest::WriteBytes(dir.Path("default.rvx"), Bytes(120, 'p'));
    // Translations.ini and default.rvx are held in the directory itself; a.txt, with its fourth
    // field set, is written as a solid member.
    std::vector<archive::WriterInput> inputs = {{"Translations.ini", dir.Path("Translations.ini"), 20000000},
                                                {"default.rvx", dir.Path("default.rvx"), 30000000},
                                                {"a.txt", dir.Path("a.txt"), 40000000, true}};
    inputs[0].inDirectory = inputs[1].inDirectory = true;
    archive::WriterOptions options;
    options.solid = true;
    std::FILE* out = std::fopen(dir.Path("held.exe").c_str(), "wb");
    archive::WriteArchive(dir.Path("setup.exe"), inputs, options, out);
    std::fclose(out);
    const Bytes sound = buildertest::ReadBytes(dir.Path("held.exe"));
    EXPECT_EQ("", VerifyVariant(sound));
    const builder::InstallerInfo held = builder::ReadInstaller(dir.Path("held.exe"));
    // The directory reports its method together with the flags for held content and for time
    // stamps in seconds.
    EXPECT_EQ(archive::kMethodLzma | archive::kDirectoryHoldsContent | archive::kDirectoryTimesInSeconds,
              held.directoryMethod);
    // 420 held bytes are default.rvx's 120 plus Translations.ini's 300.
    ASSERT_EQ(420u, held.held.size());
    std::vector<archive_test::DirectoryRow> rows;
    for (const builder::ArchiveEntryInfo& e : held.entries) {
        // Entries held in the directory or in a solid block take their member start as the row's
        // offset; only entries with data of their own take dataOffset.
        const bool own = !(e.compressed & (archive::kKindInDirectory | archive::kKindSolidMember));
        // The 64-bit file time is split into its low and high 32-bit halves for the row.
        rows.push_back({e.name, own ? e.dataOffset : static_cast<std::uint32_t>(e.memberStart), e.compressed, e.crc,
                        static_cast<std::uint32_t>(e.fileTime), static_cast<std::uint32_t>(e.fileTime >> 32)});
        if (e.name == "Translations.ini")
            EXPECT_EQ(120u, e.memberStart);  // behind the project file: in directory order
    }
    const std::string content(held.held.begin(), held.held.end());
    // The file without its directory and trailer, to which laidOut appends a directory built anew
    // from rows.
    const Bytes data(sound.begin(), sound.end() - held.directorySize);
    auto laidOut = [&](const std::vector<archive_test::DirectoryRow>& r, const std::string& h, std::uint32_t flags) {
        const std::string directory = archive_test::CompressedDirectory(r, h, flags);
        Bytes file = data;
        file.insert(file.end(), directory.begin(), directory.end());
        return file;
    };
    // Only the digest sees that the directory changed.
    ExpectFault(VerifyVariant(laidOut(rows, content, 0)), "does not match the archive's SHA-256 digest");
    // Each case changes the rows, the held content or the flags, and the fault must name the
    // directory.
    for (const archive_test::HeldDamage& c : archive_test::HeldDamageCases()) {
        std::vector<archive_test::DirectoryRow> damagedRows = rows;
        std::string damagedContent = content;
        std::uint32_t flags = 0;
        c.damage(damagedRows, damagedContent, flags);
        ExpectFault(VerifyVariant(laidOut(damagedRows, damagedContent, flags)), "directory");
    }
    // Held content that is not what its entry's CRC says is found at that entry.
    std::string changed = content;
    // Byte 350 lies in Translations.ini's held bytes, which run from 120 to 420.
    changed[350] ^= 1;
    ExpectFault(VerifyVariant(laidOut(rows, changed, 0)),
                "entry Translations.ini (held in the directory): the content does not match its CRC");
}

// Each case must make ReadInstaller throw a BuildError and make VerifyInstaller return text, both
// containing the same message.
TEST_F(ReaderTest, FilesThatAreNoInstallers) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"no mark", buildertest::FakeProgram(500), "no installer mark"},
        {"shorter than a trailer", Bytes(10, 'x'), "too short"},
        {"directory larger than the file", [&] {
             Bytes b = good;
             // States a directory one byte longer than the whole file.
             archive::WriteLe32(&b[b.size() - 20], std::uint32_t(b.size() + 1));
             return b;
         }(), "does not fit the file"},
        {"count beyond the directory", [&] {
             Bytes b = good;
             // An entry count of 1000 cannot fit in a directory of this length.
             archive::WriteLe32(&b[b.size() - 24], 1000);
             return b;
         }(), "does not fit the file"},
        {"one entry fewer than present", [&] {
             Bytes b = good;
             // With a count of 1, the two entries left over remain as unread bytes in the
             // directory.
             archive::WriteLe32(&b[b.size() - 24], 1);
             return b;
         }(), "directory is damaged"},
    };
    for (const Case& c : cases) {
        buildertest::WriteBytes(dir.Path("bad.exe"), c.bytes);
        try {
            builder::ReadInstaller(dir.Path("bad.exe"));
            // Reached only when no BuildError was thrown.
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const builder::BuildError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << c.what << ": " << e.what();
        }
        ExpectFault(builder::VerifyInstaller(dir.Path("bad.exe")), c.message);
    }
}

// Text that LZMA makes much smaller, different for each seed.
Bytes Words(std::size_t size, unsigned seed) {
    const Bytes noise = buildertest::RandomBytes(size, seed);
    static const char* const words[] = {"setup ", "block ", "entry ", "member\r\n"};
    // Each word adds at least six bytes, so the loop ends before i reaches size and noise[i] stays
    // in range; the text may exceed size by up to one word.
    Bytes text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text.insert(text.end(), words[noise[i] % 4], words[noise[i] % 4] + std::strlen(words[noise[i] % 4]));
    return text;
}

// Damage in the kinds of a directory's entries, an LZMA stream's properties or its end, in an
// LZMA installer with a solid block of two members and an entry of its own (plain directory,
// so that each field can be changed in place).
TEST_F(ReaderTest, DamagedKindsPropertiesAndStreamEnds) {
    buildertest::WriteBytes(dir.Path("m1.txt"), Words(30000, 1));
    buildertest::WriteBytes(dir.Path("m2.txt"), Words(20000, 2));
    buildertest::WriteBytes(dir.Path("own.txt"), Words(20000, 3));
    buildertest::WriteBytes(dir.Path("zz.txt"), Words(10000, 4));
    archive::WriterOptions options;
    options.method = archive::kMethodLzma;
    options.solid = true;
    options.compressDirectory = false;
    std::FILE* out = std::fopen(dir.Path("lzma.exe").c_str(), "wb");
    // m1.txt and m2.txt become members of one solid block; own.txt and zz.txt get entries of their
    // own.
    archive::WriteArchive(dir.Path("setup.exe"),
                          {{"m1.txt", dir.Path("m1.txt"), 1, true}, {"m2.txt", dir.Path("m2.txt"), 2, true},
                           {"own.txt", dir.Path("own.txt"), 3}, {"zz.txt", dir.Path("zz.txt"), 4}},
                          options, out);
    std::fclose(out);
    good = buildertest::ReadBytes(dir.Path("lzma.exe"));
    info = builder::ReadInstaller(dir.Path("lzma.exe"));
    // <sha256>, <solid>, m1.txt, m2.txt, own.txt, zz.txt
    ASSERT_EQ(6u, info.entries.size());
    ASSERT_EQ(archive::kKindSolidBlock | archive::kMethodLzma, info.entries[1].compressed);
    ASSERT_EQ(archive::kMethodLzma, info.entries[4].compressed);
    ASSERT_EQ("", VerifyVariant(good));
    // The block entry keeps its length in the low time field, which is why the cases below change
    // kEntryTimeLow and kEntryTimeHigh.
    const std::uint32_t blockLength = static_cast<std::uint32_t>(info.entries[1].fileTime);
    // ownStart is the first byte of own.txt's LZMA stream, its properties byte.
    const std::uint32_t ownStart = info.entries[4].dataOffset;
    const std::uint32_t zzStart = info.entries[5].dataOffset;
    const struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* fault;
    } cases[] = {
        {"an ordinary entry that says it is a block", EntryField(4, archive::kEntryCompressed),
         archive::kKindSolidBlock | archive::kMethodLzma, "kinds do not fit together"},
        {"a block that says it is an ordinary entry", EntryField(1, archive::kEntryCompressed), archive::kMethodLzma,
         "kinds do not fit together"},
        {"an unknown method", EntryField(4, archive::kEntryCompressed), 3, "kinds do not fit together"},
        {"a member with a method", EntryField(2, archive::kEntryCompressed),
         archive::kKindSolidMember | archive::kMethodZlib, "kinds do not fit together"},
        {"a block longer than its content", EntryField(1, archive::kEntryTimeLow), blockLength + 1,
         "the solid block ends before this member does"},
        {"a block of 4 GiB", EntryField(1, archive::kEntryTimeHigh), 1, "kinds do not fit together"},
        {"an LZMA stream with a byte behind its end", EntryField(5, archive::kEntryDataOffset), zzStart + 1,
         "entry own.txt"},
        {"refused LZMA properties", ownStart, 0xFFFFFFFFu, "entry own.txt: the LZMA properties are damaged or unsupported"},
    };
    for (const auto& c : cases) {
        Bytes damaged = good;
        // Only the properties case sets a single byte; every other case overwrites a 32-bit field.
        if (c.at == ownStart)
            damaged[c.at] = 0xFF;  // pb 5
        else
            archive::WriteLe32(&damaged[c.at], c.value);
        ExpectFault(VerifyVariant(damaged), c.fault);
    }
    // A block shorter than its content: its last member loses its end, and the stream holds
    // more than the block's length; either is found.
    Bytes shorter = good;
    // Shortening the block by one byte cuts into m2.txt, its last member, and the fault must name
    // that entry.
    archive::WriteLe32(&shorter[EntryField(1, archive::kEntryTimeLow)], blockLength - 1);
    ExpectFault(VerifyVariant(shorter), "entry m2.txt");
}

}  // namespace
