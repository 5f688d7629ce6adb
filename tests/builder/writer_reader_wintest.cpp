// The builder's writer and the setup program's reader agree: installers written by
// archive::WriteArchive open and extract with CExeFileSystem, content, names and times intact.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/entry_encoders.h"
#include "archive/exe_file_system.h"
#include "archive/test_archive_writer.h"

namespace {

// Reads in binary mode so CR LF pairs and NUL bytes compare exactly. A missing file yields an
// empty string rather than an error, so a failed extraction shows up as a content mismatch.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes in binary mode and truncates any earlier file of that name. This lets each pass reuse
// names such as src-* and damaged.exe.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Each test gets a temporary directory that holds the program the installers are built on. Files
// named through Path are deleted in TearDown before the directory is removed.
class WriterReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(sizeof temp, temp));
        // The process id keeps concurrent test processes apart. A directory left from an earlier
        // run is accepted.
        m_dir = std::string(temp) + "rvxwr" + std::to_string(GetCurrentProcessId()) + "\\";
        ASSERT_TRUE(CreateDirectoryA(m_dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        // The program is "MZ" followed by 5000 filler bytes, 5002 in all. GetProgramSize must
        // report exactly this length.
        m_program = "MZ" + std::string(5000, '\x90');
        WriteFile(m_dir + "setup.exe", m_program);
    }
    // Only files registered through Path are deleted. If anything else remains, RemoveDirectoryA
    // fails quietly and the directory stays behind without failing the test.
    void TearDown() override {
        for (const std::string& file : m_files)
            DeleteFileA(file.c_str());
        RemoveDirectoryA(m_dir.c_str());
    }

    // Every call records the path, so a name used several times is listed several times. Deleting
    // an already deleted file just fails without effect.
    std::string Path(const std::string& name) {
        m_files.push_back(m_dir + name);
        return m_dir + name;
    }

    std::string m_dir;
    std::string m_program;
    std::vector<std::string> m_files;
};

TEST_F(WriterReaderTest, EveryEntryExtractsAsWritten) {
    struct Source {
        const char* name;
        std::string content;
        // A FILETIME value in 100-nanosecond ticks, compared later with the extracted file's
        // last-write time.
        unsigned long long time;
    } sources[] = {
        {"default.rvx", "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n", 0x01D9A1B2C3D4E5F6ull},
        {"Translations.ini", "[Strings]\r\nERROR=Error\r\n", 0x01D0000000000001ull},
        {"big.txt", std::string(200000, 'b'), 0x01DA000000000000ull},
        {"empty.dat", "", 0x01C0000000000000ull},
        {"_first.bin", std::string("\0\1\2\3", 4), 0x01D5555555555555ull},
    };
    // A compression method paired with whether the writer is asked for a solid block. A pair whose
    // method this build cannot encode is skipped.
    struct Method {
        std::uint32_t method;
        bool solid;
    };
    // The last three sources are the product's files: solid members when the block is asked for.
    for (const Method& m : {Method{archive::kMethodZlib, false}, Method{archive::kMethodStored, false},
                            Method{archive::kMethodLzma, false}, Method{archive::kMethodZlib, true},
                            Method{archive::kMethodLzma, true}}) {
        // Every assertion below repeats for each pair, so the trace tags failures with the method
        // number and "solid".
        SCOPED_TRACE(std::to_string(m.method) + (m.solid ? " solid" : ""));
        // This Windows build writes no LZMA; the end-to-end installers, made by the Linux
        // builder, carry LZMA entries and solid blocks through the same reader.
        if (!archive::CanEncode(m.method).empty())
            continue;
        std::vector<archive::WriterInput> inputs;
        for (const Source& s : sources) {
            WriteFile(Path(std::string("src-") + s.name), s.content);
            // inputs.size() counts the inputs already pushed. Sources 0 and 1 get false then true,
            // which puts them in the directory. Sources 2 to 4 get true then false, which lets
            // them join the solid block.
            inputs.push_back({s.name, m_dir + "src-" + s.name, s.time, inputs.size() >= 2, inputs.size() < 2});
        }
        archive::WriterOptions options;
        options.method = m.method;
        options.solid = m.solid;
        std::FILE* out = std::fopen(Path("installer.exe").c_str(), "wb");
        ASSERT_NE(nullptr, out);
        archive::WriteArchive(m_dir + "setup.exe", inputs, options, out);
        std::fclose(out);

        CExeFileSystem reader;
        reader.Open((m_dir + "installer.exe").c_str());
        EXPECT_EQ(m_program.size(), reader.GetProgramSize());
        // Five sources plus the digest entry make 6. A solid pass adds the block's own entry,
        // making 7.
        EXPECT_EQ(m.solid ? 7u : 6u, reader.GetCount());  // with the digest and the solid block
        // Entry 0 is the digest. CheckDigest with null arguments must succeed on the untouched
        // installer.
        EXPECT_STREQ("<sha256>", reader.GetName(0));
        EXPECT_TRUE(reader.CheckDigest(nullptr, nullptr));
        // Twice: in the block's order, then backwards, which starts the block over each time.
        for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < sizeof sources / sizeof sources[0]; ++i) {
            // Round 0 visits indexes 0 to 4 and round 1 visits 4 to 0. For example, i = 1 in round
            // 1 gives index 3.
            const size_t index = round ? sizeof sources / sizeof sources[0] - 1 - i : i;
            const Source& s = sources[index];
            std::string upper = s.name;
            // The upper-cased name must still be found, so lookups ignore case. &upper[0] is
            // usable because no source name is empty.
            CharUpperA(&upper[0]);
            EXPECT_EQ(1, reader.Exists(upper.c_str())) << upper;
            const DWORD compressed = reader.IsCompressed(s.name);
            // An empty file stays out of the block, stored.
            if (m.solid && i >= 2 && !round)
                EXPECT_EQ(s.content.empty() ? archive::kMethodStored : archive::kKindSolidMember, compressed) << s.name;
            // Outside solid mode, big.txt (200000 identical bytes) must carry the pass's own
            // method, including kMethodStored.
            if (std::string(s.name) == "big.txt" && !m.solid)
                EXPECT_EQ(m.method, compressed) << s.name;
            // The project file and the catalogue travel in the directory's stream.
            if (index < 2)
                EXPECT_EQ(archive::kKindInDirectory, compressed) << s.name;

            const std::string destination = Path(std::string("out-") + s.name);
            // A result of 1 means success. The same destination is overwritten in the second
            // round.
            ASSERT_EQ(1, reader.ExtractFile(s.name, destination.c_str(), 1, nullptr, 500)) << s.name;
            EXPECT_EQ(s.content, ReadFile(destination)) << s.name;
            HANDLE file = CreateFileA(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            FILETIME created, accessed, written;
            GetFileTime(file, &created, &accessed, &written);
            CloseHandle(file);
            // The two halves of the last-write time are joined into one 64-bit value. This shows
            // the source time survives writer and reader unchanged.
            EXPECT_EQ(s.time, (unsigned long long)written.dwHighDateTime << 32 | written.dwLowDateTime) << s.name;
        }

        // One flipped bit anywhere before the directory fails the digest.
        std::string bytes = ReadFile(Path("installer.exe"));
        // XOR with 1 flips the lowest bit of the byte halfway through the installer. Opening still
        // works, but the digest check must fail.
        bytes[bytes.size() / 2] ^= 0x01;
        WriteFile(Path("damaged.exe"), bytes);
        CExeFileSystem damaged;
        damaged.Open(Path("damaged.exe").c_str());
        EXPECT_FALSE(damaged.CheckDigest(nullptr, nullptr));
    }
}

// Entries held in a directory whose times are whole seconds extract as written; laid out anew,
// every damage to what the directory holds ends Open with EFS_DAMAGED.
TEST_F(WriterReaderTest, HeldContentAndItsDamage) {
    // 130000000000000000 ticks is a multiple of 10000000, the ticks in one second. Adding
    // inputs.size() * 10000000 keeps each time a whole second: 0, 1 and 2 seconds past it.
    const unsigned long long second = 130000000000000000ull;
    const struct {
        const char* name;
        std::string content;
        bool inDirectory;
    } sources[] = {{"Translations.ini", "[Strings]\r\nERROR=Error\r\n", true},
                   {"default.rvx", "RVX40\r\n[Files]\r\n,%MAINDIR%app.exe\r\n", true},
                   {"app.exe", std::string(3000, 'a'), false}};
    std::vector<archive::WriterInput> inputs;
    for (const auto& s : sources) {
        WriteFile(Path(std::string("src-") + s.name), s.content);
        // No input may join a solid block. Only app.exe is left out of the directory.
        inputs.push_back({s.name, m_dir + "src-" + s.name, second + inputs.size() * 10000000ull, false, s.inDirectory});
    }
    std::FILE* out = std::fopen(Path("installer.exe").c_str(), "wb");
    ASSERT_NE(nullptr, out);
    archive::WriteArchive(m_dir + "setup.exe", inputs, archive::WriterOptions(), out);
    std::fclose(out);
    const std::string sound = ReadFile(Path("installer.exe"));
    // The 32-bit value 20 bytes before the end gives the directory's distance from the end of the
    // file. For example, a file of 9000 bytes with a value of 300 puts the directory at 8700.
    const size_t directory = sound.size() - archive::ReadLe32(reinterpret_cast<const unsigned char*>(&sound[sound.size() - 20]));
    // The directory's first word must name zlib and set both flags: content held in the directory,
    // and times in whole seconds.
    EXPECT_EQ(archive::kMethodZlib | archive::kDirectoryHoldsContent | archive::kDirectoryTimesInSeconds,
              archive::ReadLe32(reinterpret_cast<const unsigned char*>(&sound[directory])));

    std::vector<archive_test::DirectoryRow> rows;
    {
        CExeFileSystem reader;
        reader.Open(Path("installer.exe").c_str());
        // Keeps each entry's name, data offset, kind, CRC and time halves.
        // archive_test::CompressedDirectory can then rebuild the directory, intact or damaged.
        for (unsigned int i = 0; i < reader.GetCount(); ++i) {
            const ArchiveEntry& e = *reader.FindEntry(reader.GetName(static_cast<int>(i)));
            rows.push_back({e.name, e.dataOffset, e.compressed, e.crc, e.time.dwLowDateTime, e.time.dwHighDateTime});
        }
        // All three sources are extracted, the two held ones included. GetEntryTime must return
        // the exact input time because every time is a whole second.
        for (size_t i = 0; i < 3; ++i) {
            const std::string destination = Path(std::string("out-") + sources[i].name);
            ASSERT_EQ(1, reader.ExtractFile(sources[i].name, destination.c_str(), 1, nullptr, 500));
            EXPECT_EQ(sources[i].content, ReadFile(destination));
            FILETIME time = reader.GetEntryTime(sources[i].name);
            EXPECT_EQ(inputs[i].fileTime, (unsigned long long)time.dwHighDateTime << 32 | time.dwLowDateTime);
        }
    }
    // In directory order: the project file, then the catalogue.
    const std::string held = sources[1].content + sources[0].content;
    // Builds variant.exe from the installer's bytes up to the directory plus a rebuilt directory.
    // It returns false when Open throws (which must be EFS_DAMAGED) or when default.rvx does not
    // extract with its content. It returns true only when that content comes back intact.
    auto opens = [&](const std::vector<archive_test::DirectoryRow>& r, const std::string& h, std::uint32_t flags) {
        WriteFile(Path("variant.exe"), sound.substr(0, directory) + archive_test::CompressedDirectory(r, h, flags));
        CExeFileSystem reader;
        try {
            reader.Open(Path("variant.exe").c_str());
        } catch (CExeFileSystem::EFSERROR error) {
            EXPECT_EQ(CExeFileSystem::EFS_DAMAGED, error);
            return false;
        }
        const std::string destination = Path("variant-out");
        return reader.ExtractFile("default.rvx", destination.c_str(), 1, nullptr, 500) == 1 &&
               ReadFile(destination) == sources[1].content;
    };
    // The intact rebuild must open and extract. Otherwise a damage case would pass for the wrong
    // reason.
    EXPECT_TRUE(opens(rows, held, 0));
    for (const archive_test::HeldDamage& c : archive_test::HeldDamageCases()) {
        std::vector<archive_test::DirectoryRow> damagedRows = rows;
        std::string damagedHeld = held;
        std::uint32_t flags = 0;
        // Each case changes its own copies of the rows, the held bytes and the flags. c.what names
        // the case in the failure output.
        c.damage(damagedRows, damagedHeld, flags);
        EXPECT_FALSE(opens(damagedRows, damagedHeld, flags)) << c.what;
    }
}

// A compressed directory (here zlib, this build's) reads back; damage to any byte of it, a cut,
// or a hostile header ends Open with EFS_DAMAGED or leaves a directory whose entries still
// extract or fail cleanly, never a crash.
TEST_F(WriterReaderTest, CompressedDirectoryAndItsDamage) {
    std::vector<archive::WriterInput> inputs;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        WriteFile(Path("src-" + name), "content of " + name);
        // Forty small files with times one second apart, each allowed to join the solid block.
        // Adding the digest and the block entry gives the 42 entries checked below.
        inputs.push_back({name, m_dir + "src-" + name, 0x01D9000000000000ull + i * 10000000ull, true});
    }
    archive::WriterOptions options;
    options.solid = true;
    std::FILE* out = std::fopen(Path("installer.exe").c_str(), "wb");
    ASSERT_NE(nullptr, out);
    archive::WriteArchive(m_dir + "setup.exe", inputs, options, out);
    std::fclose(out);
    const std::string sound = ReadFile(Path("installer.exe"));
    // The trailer is the last kTrailerSize bytes. Its first word carries the directory flags, and
    // the next word the directory's distance from the end.
    const size_t trailer = sound.size() - archive::kTrailerSize;
    ASSERT_TRUE(archive::ReadLe32(reinterpret_cast<const unsigned char*>(&sound[trailer])) & archive::kDirectoryCompressed);
    const size_t directory = sound.size() - archive::ReadLe32(reinterpret_cast<const unsigned char*>(&sound[trailer + 4]));
    {
        CExeFileSystem reader;
        reader.Open((m_dir + "installer.exe").c_str());
        ASSERT_EQ(42u, reader.GetCount());  // with the digest and the solid block
        EXPECT_EQ(1, reader.ExtractFile("FILE7.TXT", Path("out.txt").c_str(), 1, nullptr, 500));
        EXPECT_EQ("content of file7.txt", ReadFile(Path("out.txt")));
    }

    std::vector<std::string> variants;
    // There is one variant per directory byte, and the flipped bit is at % 8. Successive bytes
    // therefore cycle through all eight bit positions.
    for (size_t at = directory; at < trailer; ++at) {
        std::string damaged = sound;
        damaged[at] ^= static_cast<char>(1 << (at % 8));
        variants.push_back(damaged);
    }
    // Every seventh cut length drops bytes between the directory and the trailer but keeps the
    // trailer. The unchanged distance then points trailer - cut bytes before the real directory
    // start.
    for (size_t cut = directory + 1; cut < trailer; cut += 7)
        variants.push_back(sound.substr(0, cut) + sound.substr(trailer));
    // Writes zero, a tiny value, and sizes up to the 32-bit maximum into the directory's
    // expanded-size field.
    for (std::uint32_t expanded : {0u, 25u, 0x04000001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string damaged = sound;
        archive::WriteLe32(reinterpret_cast<unsigned char*>(&damaged[directory + archive::kDirectoryExpandedSize]), expanded);
        variants.push_back(damaged);
    }
    // Counts the variants Open refuses. Every other variant must let each entry either extract or
    // throw without crashing the reader.
    int refused = 0;
    for (const std::string& damaged : variants) {
        WriteFile(Path("damaged.exe"), damaged);
        CExeFileSystem reader;
        try {
            reader.Open(Path("damaged.exe").c_str());
        } catch (CExeFileSystem::EFSERROR error) {
            EXPECT_EQ(CExeFileSystem::EFS_DAMAGED, error);
            ++refused;
            continue;
        }
        for (unsigned int i = 0; i < reader.GetCount(); ++i) {
            try {
                reader.ExtractFile(reader.GetName(i), Path("out.txt").c_str(), 1, nullptr, 500);
            } catch (CExeFileSystem::EFSERROR) {
            }
        }
    }
    // More than nine in ten variants must be refused at Open. For example, with 200 variants at
    // least 181 must be refused.
    EXPECT_GT(refused, static_cast<int>(variants.size()) * 9 / 10);
}

}  // namespace
