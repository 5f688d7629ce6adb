// The writer's installers, read back through the shared directory checks and zlib alone.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_directory.h"
#include "archive/archive_format.h"
#include "archive/archive_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Entry {
    std::string name;
    std::uint32_t dataOffset, storedSize, compressed, crc;
    std::uint64_t fileTime;
    Bytes content;
};

struct Installer {
    Bytes program;
    std::vector<Entry> entries;
    std::uint32_t directorySize;
};

// Reads an installer as the setup program does; fails the test for anything out of place.
Installer ReadBack(const Bytes& file) {
    Installer result{};
    const std::uint32_t size = static_cast<std::uint32_t>(file.size());
    EXPECT_GE(size, archive::kTrailerSize);
    const unsigned char* trailer = file.data() + size - archive::kTrailerSize;
    EXPECT_EQ(0, std::memcmp(trailer + archive::kTrailerMark, archive::kInstallerMark, archive::kMarkSize));
    const std::uint32_t count = archive::ReadLe32(trailer + archive::kTrailerCount);
    result.directorySize = archive::ReadLe32(trailer + archive::kTrailerDirectorySize);
    const unsigned char* block = file.data() + size - result.directorySize;
    if (!archive::CheckDirectory(block, result.directorySize, count, size)) {
        ADD_FAILURE() << "the directory does not check";
        return result;
    }
    std::uint32_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        archive::DirectoryEntry raw;
        archive::ParseDirectoryEntry(block, result.directorySize, &position, &raw);
        result.entries.push_back({raw.name, raw.dataOffset, 0, raw.compressed, raw.crc,
                                  std::uint64_t(raw.timeHigh) << 32 | raw.timeLow, {}});
    }
    const std::uint32_t dataEnd = size - result.directorySize;
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
        Entry& e = result.entries[i];
        e.storedSize = (i + 1 < result.entries.size() ? result.entries[i + 1].dataOffset : dataEnd) - e.dataOffset;
        const Bytes stored(file.begin() + e.dataOffset, file.begin() + e.dataOffset + e.storedSize);
        if (e.compressed) {
            e.content.resize(1 << 22);
            uLongf length = static_cast<uLongf>(e.content.size());
            EXPECT_EQ(Z_OK, uncompress(e.content.data(), &length, stored.data(), static_cast<uLong>(stored.size())))
                << e.name;
            e.content.resize(length);
        } else {
            e.content = stored;
        }
        EXPECT_EQ(e.crc, crc32(0, e.content.data(), static_cast<uInt>(e.content.size()))) << e.name;
    }
    const std::uint32_t programSize = result.entries.empty() ? dataEnd : result.entries[0].dataOffset;
    result.program.assign(file.begin(), file.begin() + programSize);
    return result;
}

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qwriter.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_dir = pattern;
        m_program = Bytes(3000, 0);
        std::mt19937 random(1);
        for (unsigned char& b : m_program)
            b = static_cast<unsigned char>(random());
        m_program[0] = 'M';
        m_program[1] = 'Z';
        Save("setup.exe", m_program);
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    void Save(const std::string& name, const Bytes& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }

    archive::WriterInput Input(const std::string& name, const std::string& content, std::uint64_t time = 0) {
        Save(name, Bytes(content.begin(), content.end()));
        return {name, Path(name), time};
    }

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
    EXPECT_EQ(101u, installer.directorySize);  // 36 + 41 + 24
    ASSERT_EQ(2u, installer.entries.size());
    EXPECT_EQ("default.rvx", installer.entries[0].name);  // d before T when case is ignored
    EXPECT_EQ(m_program.size(), installer.entries[0].dataOffset);
    EXPECT_EQ(project, std::string(installer.entries[0].content.begin(), installer.entries[0].content.end()));
    EXPECT_EQ("Translations.ini", installer.entries[1].name);
    EXPECT_EQ(0x01D9000011112222u, installer.entries[1].fileTime);
    EXPECT_EQ(catalogue, std::string(installer.entries[1].content.begin(), installer.entries[1].content.end()));
    for (const Entry& e : installer.entries) {
        EXPECT_EQ(1u, e.compressed);
        EXPECT_EQ(0x78, file[e.dataOffset]) << e.name;  // the default level's zlib header
        EXPECT_EQ(0x9C, file[e.dataOffset + 1]) << e.name;
    }
}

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
    const Entry& empty = installer.entries[1];
    EXPECT_EQ("empty.txt", empty.name);
    EXPECT_EQ(1u, empty.compressed);
    EXPECT_GT(empty.storedSize, 0u);  // still a complete zlib stream
    EXPECT_TRUE(empty.content.empty());
    EXPECT_EQ(big, std::string(installer.entries[0].content.begin(), installer.entries[0].content.end()));

    archive::WriterOptions store;
    store.compress = false;
    installer = ReadBack(Write({Input("empty.txt", ""), Input("big.txt", big)}, store));
    EXPECT_EQ(0u, installer.entries[1].compressed);
    EXPECT_EQ(0u, installer.entries[1].storedSize);
    EXPECT_EQ(big.size(), installer.entries[0].storedSize);
    EXPECT_EQ(0u, installer.entries[0].compressed);
}

TEST_F(WriterTest, EmptyArchive) {
    const Bytes file = Write({});
    ASSERT_EQ(m_program.size() + 24, file.size());
    EXPECT_EQ(0u, archive::ReadLe32(&file[m_program.size()]));
    EXPECT_EQ(24u, archive::ReadLe32(&file[m_program.size() + 4]));
}

TEST_F(WriterTest, SameOutputForAnyNumberOfThreads) {
    std::vector<archive::WriterInput> inputs;
    std::mt19937 random(2);
    for (int i = 0; i < 12; ++i) {
        std::string content(10000 + 7919 * i, 'a');
        for (std::size_t j = 0; j < content.size(); j += 3)
            content[j] = static_cast<char>('a' + random() % 7);
        inputs.push_back(Input("file" + std::to_string(i) + ".dat", content, 1000 + i));
    }
    archive::WriterOptions options;
    options.threads = 1;
    const Bytes one = Write(inputs, options);
    options.threads = 4;
    EXPECT_EQ(one, Write(inputs, options));
    options.threads = 0;
    EXPECT_EQ(one, Write(inputs, options));
    EXPECT_EQ(12u, ReadBack(one).entries.size());
}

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
            ADD_FAILURE() << c.what << ": written";
        } catch (const archive::ArchiveWriteError& e) {
            EXPECT_NE(nullptr, std::strstr(e.what(), c.message)) << c.what << ": " << e.what();
        }
        std::fclose(out);
    }
}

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
        {"tab\t", false},       {"caf\xE9.txt", true},
    };
    for (const Case& c : cases) {
        if (c.ok)
            EXPECT_NO_THROW(archive::CheckEntryName(c.name, nullptr)) << c.name;
        else
            EXPECT_THROW(archive::CheckEntryName(c.name, nullptr), archive::ArchiveWriteError) << c.name;
    }
    // Entries of a [Files] tree: file names joined by "\\".
    const Case paths[] = {
        {"sub\\a.txt", true}, {"a\\b\\c.txt", true}, {"a/b", false},  {"\\a", false},   {"a\\", false},
        {"a\\\\b", false},  {"..\\a", false},        {".\\a", false}, {"a\\*.txt", false}, {std::string(130, 'a') + "\\" + std::string(129, 'a'), false},
    };
    for (const Case& c : paths) {
        if (c.ok)
            EXPECT_NO_THROW(archive::CheckEntryPath(c.name, nullptr)) << c.name;
        else
            EXPECT_THROW(archive::CheckEntryPath(c.name, nullptr), archive::ArchiveWriteError) << c.name;
    }
    // A Shift-JIS character whose trail byte is the backslash byte.
    auto shiftJis = [](unsigned char c) -> int { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    EXPECT_THROW(archive::CheckEntryName("\x83\x5c.txt", nullptr), archive::ArchiveWriteError);
    EXPECT_NO_THROW(archive::CheckEntryName("\x83\x5c.txt", shiftJis));
}

}  // namespace
