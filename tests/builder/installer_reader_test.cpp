// Reading installers back: damaged installers are found out, entry by entry.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "archive/archive_format.h"
#include "builder/build_error.h"
#include "builder/installer_reader.h"
#include "builder/installer_writer.h"
#include "builder_test_util.h"

namespace {

using buildertest::Bytes;

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(2000));
        buildertest::WriteBytes(dir.Path("a.txt"), Bytes(40000, 'a'));
        buildertest::WriteBytes(dir.Path("b.bin"), buildertest::RandomBytes(3000, 9));
        builder::WriteInstaller(dir.Path("setup.exe"), {{"a.txt", dir.Path("a.txt")}, {"b.bin", dir.Path("b.bin")}},
                                {}, dir.Path("good.exe"));
        good = buildertest::ReadBytes(dir.Path("good.exe"));
        info = builder::ReadInstaller(dir.Path("good.exe"));
        ASSERT_EQ(2u, info.entries.size());
        ASSERT_NE(0u, info.entries[0].compressed);
        ASSERT_EQ(0u, info.entries[1].compressed);
    }

    std::vector<std::string> VerifyVariant(const Bytes& bytes) {
        buildertest::WriteBytes(dir.Path("variant.exe"), bytes);
        return builder::VerifyInstaller(dir.Path("variant.exe"), nullptr);
    }

    // Offset of a directory entry's field in the good installer.
    std::size_t EntryField(std::size_t index, std::size_t field) {
        std::size_t at = good.size() - buildertest::Le32(good, good.size() - 20);
        for (std::size_t i = 0; i < index; ++i)
            at += archive::kEntryHeaderSize + buildertest::Le32(good, at + archive::kEntryNameLength);
        return at + field;
    }

    buildertest::ScratchDir dir;
    Bytes good;
    builder::InstallerInfo info;
};

// Expects exactly one problem, mentioning the given text.
void ExpectOneProblem(const std::vector<std::string>& problems, const std::string& text) {
    ASSERT_EQ(1u, problems.size()) << (problems.empty() ? "no problem" : problems[0]);
    EXPECT_NE(std::string::npos, problems[0].find(text)) << problems[0];
}

TEST_F(ReaderTest, GoodInstallerVerifies) {
    EXPECT_TRUE(builder::VerifyInstaller(dir.Path("good.exe"), nullptr).empty());
    EXPECT_EQ(2000u, info.programSize);
    EXPECT_EQ(builder::FileKind::Installer, builder::KindOf(dir.Path("good.exe")));
    EXPECT_EQ(builder::FileKind::Plain, builder::KindOf(dir.Path("setup.exe")));
}

TEST_F(ReaderTest, DamagedContentIsFoundPerEntry) {
    Bytes stored = good;
    stored[info.entries[1].dataOffset + 10] ^= 1;
    ExpectOneProblem(VerifyVariant(stored), "entry b.bin: the content does not match its CRC");

    Bytes crc = good;
    crc[EntryField(0, archive::kEntryCrc)] ^= 1;
    ExpectOneProblem(VerifyVariant(crc), "entry a.txt: the content does not match its CRC");

    Bytes stream = good;
    stream[info.entries[0].dataOffset + 1] ^= 0xFF;  // the zlib header no longer checks
    ExpectOneProblem(VerifyVariant(stream), "entry a.txt: the compressed data is damaged");
}

TEST_F(ReaderTest, StreamThatIsCutShortOrOverlong) {
    // Moving b.bin's start makes a.txt's stored size one byte shorter or longer.
    const std::size_t offset = EntryField(1, archive::kEntryDataOffset);
    Bytes shorter = good;
    archive::WriteLe32(&shorter[offset], info.entries[1].dataOffset - 1);
    auto problems = VerifyVariant(shorter);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(std::string::npos, problems[0].find("entry a.txt: the compressed data ends before its stream does"))
        << problems[0];

    Bytes longer = good;
    archive::WriteLe32(&longer[offset], info.entries[1].dataOffset + 1);
    problems = VerifyVariant(longer);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(std::string::npos, problems[0].find("entry a.txt: bytes follow the end of its compressed stream"))
        << problems[0];
}

TEST_F(ReaderTest, OrderAndDuplicatesAreChecked) {
    // Swapping the names' first letters puts "b.txt" before "a.bin".
    Bytes swapped = good;
    std::swap(swapped[EntryField(0, archive::kEntryHeaderSize)], swapped[EntryField(1, archive::kEntryHeaderSize)]);
    auto problems = VerifyVariant(swapped);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(std::string::npos, problems[0].find("out of order")) << problems[0];

    Bytes same = good;
    same[EntryField(1, archive::kEntryHeaderSize)] = 'A';  // "A.bin"
    std::memcpy(&same[EntryField(1, archive::kEntryHeaderSize) + 2], "txt", 3);  // "A.txt"
    problems = VerifyVariant(same);
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(std::string::npos, problems[0].find("differ only in case")) << problems[0];
}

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
             archive::WriteLe32(&b[b.size() - 20], std::uint32_t(b.size() + 1));
             return b;
         }(), "does not fit the file"},
        {"count beyond the directory", [&] {
             Bytes b = good;
             archive::WriteLe32(&b[b.size() - 24], 1000);
             return b;
         }(), "does not fit the file"},
        {"one entry fewer than present", [&] {
             Bytes b = good;
             archive::WriteLe32(&b[b.size() - 24], 1);
             return b;
         }(), "directory is damaged"},
    };
    for (const Case& c : cases) {
        buildertest::WriteBytes(dir.Path("bad.exe"), c.bytes);
        try {
            builder::ReadInstaller(dir.Path("bad.exe"));
            ADD_FAILURE() << c.what << ": read without complaint";
        } catch (const builder::BuildError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << c.what << ": " << e.what();
        }
        ExpectOneProblem(builder::VerifyInstaller(dir.Path("bad.exe"), nullptr), c.message);
    }
}

}  // namespace
