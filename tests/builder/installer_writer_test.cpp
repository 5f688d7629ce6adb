// The installers the builder writes, checked byte by byte against the archive layout.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

#include "archive/archive_format.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"
#include "builder/builder_cli.h"
#include "builder/installer_reader.h"
#include "builder/installer_writer.h"
#include "builder_test_util.h"

namespace {

using builder::BuildError;
using builder::InputFile;
using buildertest::Bytes;
using buildertest::Le32;

// Each test gets a fresh scratch folder holding a 3000-byte fake program as setup.exe. The program
// field keeps those bytes so they can be compared with the start of the installer.
class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = buildertest::FakeProgram(3000);
        buildertest::WriteBytes(dir.Path("setup.exe"), program);
    }

    // Writes content to a file of the scratch folder and returns it as an input.
    InputFile Input(const std::string& name, const Bytes& content) {
        buildertest::WriteBytes(dir.Path(name), content);
        return {name, dir.Path(name)};
    }
    // Text inputs go through the byte overload, so each file holds exactly the string's
    // characters.
    InputFile Input(const std::string& name, const std::string& text) { return Input(name, Bytes(text.begin(), text.end())); }

    // Every call overwrites out.exe in the scratch folder, so a test that builds twice reads only
    // the second installer.
    Bytes Build(const std::vector<InputFile>& inputs, const builder::WriterOptions& options = {}) {
        builder::WriteInstaller(dir.Path("setup.exe"), inputs, options, dir.Path("out.exe"));
        return buildertest::ReadBytes(dir.Path("out.exe"));
    }

    // The content of an entry as the setup program would extract it.
    Bytes Extract(const builder::ArchiveEntryInfo& entry) {
        {
            // The inner scope closes both files before the extracted bytes are read back. The
            // installer closes when it is destroyed, and the sink closes through Close.
            builder::BinaryFile installer(dir.Path("out.exe"), builder::BinaryFile::ForReading);
            // The sink file is written empty before it is opened for updating, so no bytes of an
            // earlier extraction remain.
            buildertest::WriteBytes(dir.Path("extracted"), {});
            builder::BinaryFile sink(dir.Path("extracted"), builder::BinaryFile::ForUpdating);
            builder::ExtractEntry(installer, entry, &sink);
            sink.Close();
        }
        return buildertest::ReadBytes(dir.Path("extracted"));
    }

    buildertest::ScratchDir dir;
    Bytes program;
};

// Two entries make 36 + 41 bytes of directory. Each record is 24 bytes of fields followed by its
// NUL-terminated name: 11 + 1 bytes for default.rvx and 16 + 1 for Translations.ini.
TEST_F(WriterTest, SmallestInstallerLayout) {
    const std::string project = "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n";
    const std::string catalogue = "[Strings]\r\nERROR=Error\r\n";
    const Bytes bytes = Build({Input("Translations.ini", catalogue), Input("default.rvx", project)});

    // The program image comes first, unchanged.
    ASSERT_GT(bytes.size(), program.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), bytes.begin()));

    // The trailer is the last kTrailerSize bytes: the entry count, then the size of directory plus
    // trailer, then the installer mark at offset 8.
    const std::size_t trailer = bytes.size() - archive::kTrailerSize;
    EXPECT_EQ(2u, Le32(bytes, trailer));
    EXPECT_EQ(101u, Le32(bytes, trailer + 4));  // 36 + 41 bytes of entries + 24
    EXPECT_EQ(0, std::memcmp(&bytes[trailer + 8], archive::kInstallerMark, archive::kMarkSize));

    // default.rvx sorts before Translations.ini; its data starts right after the program.
    const std::size_t directory = bytes.size() - 101;
    // Within a record, offset 0 holds where the entry's data starts, 8 holds its CRC-32, 20 holds
    // the name's length with its NUL, and 24 holds the name. The second record starts 36 bytes in.
    EXPECT_EQ(program.size(), Le32(bytes, directory));
    EXPECT_EQ(12u, Le32(bytes, directory + 20));
    EXPECT_STREQ("default.rvx", reinterpret_cast<const char*>(&bytes[directory + 24]));
    EXPECT_EQ(17u, Le32(bytes, directory + 36 + 20));
    EXPECT_STREQ("Translations.ini", reinterpret_cast<const char*>(&bytes[directory + 36 + 24]));
    EXPECT_EQ(buildertest::Crc32(Bytes(project.begin(), project.end())), Le32(bytes, directory + 8));
    EXPECT_EQ(buildertest::Crc32(Bytes(catalogue.begin(), catalogue.end())), Le32(bytes, directory + 36 + 8));

    const builder::InstallerInfo info = builder::ReadInstaller(dir.Path("out.exe"));
    EXPECT_EQ(program.size(), info.programSize);
    ASSERT_EQ(2u, info.entries.size());
    // The last entry's data ends exactly where the directory begins, with no gap between them.
    EXPECT_EQ(directory, info.entries[1].dataOffset + info.entries[1].storedSize);
    // ExtractEntry, given the records parsed by ReadInstaller, returns each file's original
    // content.
    EXPECT_EQ(Bytes(project.begin(), project.end()), Extract(info.entries[0]));
    EXPECT_EQ(Bytes(catalogue.begin(), catalogue.end()), Extract(info.entries[1]));
}

// Names sort as if upper-case letters were lower-case. '[' and '_' lie between 'Z' and 'a' in
// ASCII, so they come before "A.txt". "A.txt" folds to "a.txt", which is a prefix of "a.txt2", so
// it comes first of those two.
TEST_F(WriterTest, EntriesAreSortedWithLettersFoldedDown) {
    std::vector<InputFile> inputs;
    // Each file holds its own name, so every entry has different content.
    for (const char* name : {"b.txt", "Zed", "_x", "A.txt", "[y", "a.TXT2"})
        inputs.push_back(Input(name, std::string(name)));
    Build(inputs);
    std::vector<std::string> names;
    for (const auto& entry : builder::ReadInstaller(dir.Path("out.exe")).entries)
        names.push_back(entry.name);
    EXPECT_EQ((std::vector<std::string>{"[y", "_x", "A.txt", "a.TXT2", "b.txt", "Zed"}), names);
}

// Sorted, the entries are empty.txt, noise.bin and text.txt, and the indexes below rely on that
// order.
TEST_F(WriterTest, CompressedStoredAndEmptyEntries) {
    const Bytes text(200000, 'x');  // several chunks, deflates well
    const Bytes noise = buildertest::RandomBytes(70000, 3);
    Build({Input("text.txt", text), Input("noise.bin", noise), Input("empty.txt", Bytes())});
    const builder::InstallerInfo info = builder::ReadInstaller(dir.Path("out.exe"));
    ASSERT_EQ(3u, info.entries.size());
    const Bytes bytes = buildertest::ReadBytes(dir.Path("out.exe"));

    // An empty file is stored uncompressed, with size 0 and CRC 0, which is the CRC-32 of no
    // bytes.
    const auto& empty = info.entries[0];
    EXPECT_EQ("empty.txt", empty.name);
    EXPECT_EQ(0u, empty.compressed);
    EXPECT_EQ(0u, empty.storedSize);
    EXPECT_EQ(0u, empty.crc);
    EXPECT_TRUE(Extract(empty).empty());

    const auto& random = info.entries[1];
    EXPECT_EQ(0u, random.compressed);  // deflate would only grow it
    EXPECT_EQ(noise.size(), random.storedSize);
    EXPECT_EQ(noise, Extract(random));

    const auto& compressed = info.entries[2];
    EXPECT_NE(0u, compressed.compressed);
    // 200000 identical bytes deflate to under 1000.
    EXPECT_LT(compressed.storedSize, 1000u);
    EXPECT_EQ(0x78, bytes[compressed.dataOffset]);  // zlib header of the default level
    EXPECT_EQ(0x9C, bytes[compressed.dataOffset + 1]);
    // The CRC is taken over the uncompressed text, so it means the same for stored and deflated
    // entries.
    EXPECT_EQ(buildertest::Crc32(text), compressed.crc);
    EXPECT_EQ(text, Extract(compressed));
}

// compress = false stores the bytes as they are. Level 9 gives the zlib header 0x78 0xDA, in place
// of the default level's 0x78 0x9C.
TEST_F(WriterTest, StoreAndLevelOptions) {
    const Bytes text(5000, 'y');
    builder::WriterOptions store;
    store.compress = false;
    Build({Input("a.txt", text)}, store);
    auto entry = builder::ReadInstaller(dir.Path("out.exe")).entries.at(0);
    EXPECT_EQ(0u, entry.compressed);
    EXPECT_EQ(text.size(), entry.storedSize);

    builder::WriterOptions best;
    best.level = 9;
    const Bytes bytes = Build({Input("a.txt", text)}, best);
    entry = builder::ReadInstaller(dir.Path("out.exe")).entries.at(0);
    EXPECT_NE(0u, entry.compressed);
    EXPECT_EQ(0x78, bytes[entry.dataOffset]);
    EXPECT_EQ(0xDA, bytes[entry.dataOffset + 1]);
    EXPECT_EQ(text, Extract(entry));
}

// With no entries, the archive is the 24-byte trailer alone, right after the program, holding
// count 0 and size 24.
TEST_F(WriterTest, EmptyArchive) {
    const Bytes bytes = Build({});
    ASSERT_EQ(program.size() + 24, bytes.size());
    EXPECT_EQ(0u, Le32(bytes, program.size()));
    EXPECT_EQ(24u, Le32(bytes, program.size() + 4));
    EXPECT_EQ(program.size(), builder::ReadInstaller(dir.Path("out.exe")).programSize);
}

// The Unix time is moved to the 1601 epoch and counted in 100 ns units. The 123456789 ns become
// 1234567, with their last two digits dropped.
TEST_F(WriterTest, TimeStampIsTheFilesModificationTime) {
    InputFile input = Input("a.txt", std::string("a"));
    buildertest::SetUnixTime(input.path, 1700000000, 123456789);
    Build({input});
    // (1700000000 + 11644473600) * 10^7 + 1234567 (100 ns units)
    EXPECT_EQ(133444736001234567u, builder::ReadInstaller(dir.Path("out.exe")).entries.at(0).fileTime);
    // One second before the 1601 epoch gives 0.
    EXPECT_EQ(0u, builder::UnixToFileTime(-11644473601, 0));
}

// Each refusal must throw and leave out.exe holding the "previous" text written before the
// attempts.
TEST_F(WriterTest, RefusalsLeaveAnExistingOutputAlone) {
    buildertest::WriteText(dir.Path("out.exe"), "previous");
    // Build writes out.exe, which is why "previous" is written again before the cases run.
    const Bytes installerStub = Build({});  // a finished installer is no setup program
    buildertest::WriteBytes(dir.Path("installer.exe"), installerStub);
    Bytes uninstaller = program;
    // A program followed by the uninstaller mark.
    uninstaller.insert(uninstaller.end(), archive::kUninstallerMark, archive::kUninstallerMark + 16);
    buildertest::WriteBytes(dir.Path("uninstall.exe"), uninstaller);
    // 100 bytes of text, which do not start with MZ.
    buildertest::WriteText(dir.Path("text.exe"), std::string(100, 'x'));
    buildertest::WriteText(dir.Path("out.exe"), "previous");

    // The "a folder in the name" case passes a real input file, so only its entry name with a
    // backslash causes the refusal.
    struct Case {
        const char* what;
        std::string program;
        std::vector<InputFile> inputs;
    } cases[] = {
        {"names equal but for case", dir.Path("setup.exe"), {Input("Readme.TXT", "1"), Input("README.txt", "2")}},
        {"a missing input", dir.Path("setup.exe"), {{"a.txt", dir.Path("missing.txt")}}},
        {"a folder in the name", dir.Path("setup.exe"), {{"sub\\a.txt", Input("a.txt", "1").path}}},
        {"an installer as program", dir.Path("installer.exe"), {}},
        {"an uninstaller as program", dir.Path("uninstall.exe"), {}},
        {"no MZ program", dir.Path("text.exe"), {}},
        {"a missing program", dir.Path("nothing.exe"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(builder::WriteInstaller(c.program, c.inputs, {}, dir.Path("out.exe")), BuildError) << c.what;
        // Reads out.exe back as text after each attempt.
        EXPECT_EQ("previous", [&] {
            Bytes b = buildertest::ReadBytes(dir.Path("out.exe"));
            return std::string(b.begin(), b.end());
        }()) << c.what;
    }
    // No half-written temporary files are left beside the output.
    for (const std::string& name : dir.Files())
        EXPECT_EQ(std::string::npos, name.find("out.exe.")) << name;
}

// Names of up to 259 bytes pass. Empty and dot names, separators, a drive colon, wildcards,
// quotes, angle brackets, bars and control characters are refused, while a byte above 0x7F passes.
TEST(EntryNameCheck, Table) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"readme.txt", true},
        {"with space.txt", true},
        {std::string(259, 'a'), true},   // 260 bytes with the NUL: a MAX_PATH buffer
        {std::string(260, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"a\\b", false},
        {"a/b", false},
        {"C:a", false},
        {"a*", false},
        {"a?", false},
        {"a\"b", false},
        {"a<b", false},
        {"a|b", false},
        {"tab\t", false},
        {"caf\xE9.txt", true},
    };
    for (const Case& c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(builder::CheckEntryName(c.name)) << c.name;
        else
            EXPECT_THROW(builder::CheckEntryName(c.name), BuildError) << c.name;
    }
    // A Shift-JIS character whose trail byte is the backslash byte.
    const std::string japanese = "\x83\x5c.txt";
    // Without lead bytes, the second byte is taken as a backslash and the name is refused. With
    // code page 932's lead bytes, 0x83 starts a two-byte character that takes the 0x5C with it.
    EXPECT_THROW(builder::CheckEntryName(japanese), BuildError);
    EXPECT_NO_THROW(builder::CheckEntryName(japanese, builder::LeadBytesOfCodePage(932)));
}

}  // namespace
