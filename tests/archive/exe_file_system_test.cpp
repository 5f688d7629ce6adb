#include "archive/exe_file_system.h"
#include "common/wide_calls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/block_decoders.h"
#include "archive/test_archive_writer.h"
#include "support/code_page.h"
#include "support/test_files.h"
#include "uninstall/uninstall_logger.h"

using archive_test::BuildInstaller;
using archive_test::Deflate;
using archive_test::TestEntry;
using testing_support::ListFiles;
using testing_support::Noise;
using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

namespace {

typedef CExeFileSystem::EFSERROR EFSERROR;

std::string ProgramImage()
{
    std::string image = "MZ";
    for (int i = 0; i < 3000; ++i)
        image += static_cast<char>(i * 7);
    return image;
}

// Words and numbers: compresses like text does.
std::string TextLike(size_t size, unsigned seed)
{
    static const char* const words[] = {"setup ", "archive ", "entry ", "folder ", "value\r\n",
                                        "Program Files ", "1234 ", "quarrix "};
    std::string text;
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 8];
    }
    text.resize(size);
    return text;
}

TestEntry Entry(const std::string& name, const std::string& content, bool compressed = true)
{
    TestEntry entry;
    entry.name = name;
    entry.content = content;
    entry.compressed = compressed;
    return entry;
}

std::uint64_t FileTimeValue(const FILETIME& time)
{
    return static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// Wine on Linux cannot set a file's creation time; the creation-time check needs a file system
// that keeps it.
bool KeepsCreationTime(const std::string& folder)
{
    const std::string probe = folder + "\\creation-probe";
    const FILETIME set = {0x12345678, 0x01C00000};
    FILETIME got = {0, 0};
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    SetFileTime(file, &set, nullptr, nullptr);
    CloseHandle(file);
    file = CreateFileA(probe.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    GetFileTime(file, &got, nullptr, nullptr);
    CloseHandle(file);
    DeleteFileA(probe.c_str());
    return got.dwLowDateTime == set.dwLowDateTime && got.dwHighDateTime == set.dwHighDateTime;
}

std::string ReadFileText(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path, &text)) << path;
    return text;
}

// Runs f and gives the EFSERROR it throws, or -1 when it throws nothing.
template <typename F>
int ThrownError(F f)
{
    try {
        f();
    } catch (EFSERROR error) {
        return error;
    }
    return -1;
}

struct CallbackCall {
    unsigned int bytesRead;
    unsigned int storedSize;
    std::string destination;
};
std::vector<CallbackCall> g_calls;
int g_cancelAtCall = -1;

int RecordingCallback(unsigned int bytesRead, unsigned int storedSize, const char* destination)
{
    g_calls.push_back({bytesRead, storedSize, destination});
    return static_cast<int>(g_calls.size()) != g_cancelAtCall;
}

class ExeFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_cancelAtCall = -1;
    }

    // Writes an installer of the entries and opens the reader on it.
    void OpenInstaller(const std::vector<TestEntry>& entries, archive::LeadByteTest leadBytes = nullptr)
    {
        m_installer = BuildInstaller(ProgramImage(), entries, leadBytes);
        ASSERT_TRUE(WriteWholeFile(m_installerPath, m_installer));
        ASSERT_EQ(-1, ThrownError([&] { m_reader.Open(m_installerPath.c_str()); }));
    }

    std::string Out(const std::string& name) const { return m_scratch / name; }

    ScratchFolder m_scratch;
    std::string m_installerPath = m_scratch / "setup.exe";
    std::string m_installer;
    CExeFileSystemLogged m_reader;
};

TEST_F(ExeFileSystemTest, EmptyArchive)
{
    OpenInstaller({});
    EXPECT_EQ(0u, m_reader.GetCount());
    EXPECT_EQ(0u, m_reader.GetTotalStoredSize());
    EXPECT_EQ(ProgramImage().size(), m_reader.GetProgramSize());
    EXPECT_EQ(archive::kTrailerSize, m_installer.size() - ProgramImage().size());
    EXPECT_EQ(0, m_reader.Exists("default.rvx"));
    EXPECT_EQ(nullptr, m_reader.FindEntry("default.rvx"));
    EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.GetStoredSize("a"); }));
    EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.GetName(0); }));
    EXPECT_EQ(0, m_reader.ExtractFile("default.rvx", Out("x").c_str(), 1, nullptr, 500));
    EXPECT_FALSE(PathExists(Out("x")));
}

TEST_F(ExeFileSystemTest, RoundTripsEveryKindOfEntry)
{
    std::vector<TestEntry> entries = {
        Entry("default.rvx", TextLike(1200, 1)),
        Entry("Translations.ini", TextLike(70000, 2)),
        Entry("empty-stored.txt", "", false),
        Entry("empty-packed.txt", "", true),
        Entry("big-text.bin", TextLike(1500000, 3)),
        Entry("big-noise.bin", Noise(300000, 4)),
        Entry("stored-noise.bin", Noise(100001, 5), false),
        Entry("one.txt", "1", false),
    };
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].fileTime = 0x01D9A1B2C3D4E5F6ull + i * 0x100000000ull + i;
    OpenInstaller(entries);
    ASSERT_EQ(entries.size(), m_reader.GetCount());
    const bool checkCreation = KeepsCreationTime(m_scratch.Path());
    RecordProperty("creation_time_checked", checkCreation ? "yes" : "no");

    for (const TestEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        const std::string destination = Out("out\\" + entry.name);
        EXPECT_EQ(1, m_reader.ExtractFile(entry.name.c_str(), destination.c_str(), 1, nullptr, 500));
        EXPECT_EQ(entry.compressed ? 1u : 0u, m_reader.IsCompressed(entry.name.c_str()));
        EXPECT_EQ(archive_test::Crc32(entry.content), m_reader.GetCRC(entry.name.c_str()));
        EXPECT_EQ(entry.fileTime, FileTimeValue(m_reader.GetEntryTime(entry.name.c_str())));
        const size_t stored = entry.compressed ? Deflate(entry.content).size() : entry.content.size();
        EXPECT_EQ(stored, m_reader.GetStoredSize(entry.name.c_str()));

        // The entry's time stamp is all three times of the file (the creation time where the
        // file system keeps one).
        HANDLE file = CreateFileA(destination.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        FILETIME created, accessed, written;
        EXPECT_TRUE(GetFileTime(file, &created, &accessed, &written));
        CloseHandle(file);
        if (checkCreation)
            EXPECT_EQ(entry.fileTime, FileTimeValue(created));
        EXPECT_EQ(entry.fileTime, FileTimeValue(accessed));
        EXPECT_EQ(entry.fileTime, FileTimeValue(written));
        // Read last: reading moves the access time.
        EXPECT_EQ(entry.content, ReadFileText(destination));
    }
    // A compressed empty entry is still a complete zlib stream.
    EXPECT_LT(0u, m_reader.GetStoredSize("empty-packed.txt"));
    EXPECT_EQ(0u, m_reader.GetStoredSize("empty-stored.txt"));
}

TEST_F(ExeFileSystemTest, LooksUpInDirectoryOrderWithoutRegardToCase)
{
    OpenInstaller({Entry("Translations.ini", "catalogue"), Entry("b", "lower b"), Entry("_a", "underscore"),
                   Entry("Z", "capital z"), Entry("a_", "a underscore"), Entry("aa", "double a"),
                   Entry("default.rvx", "project"), Entry("A", "capital a"), Entry("~", "tilde"),
                   Entry("1", "digit")});
    // "_" sorts before the letters, "~" after them, digits before both.
    const char* order[] = {"1", "_a", "A", "a_", "aa", "b", "default.rvx", "Translations.ini", "Z", "~"};
    ASSERT_EQ(10u, m_reader.GetCount());
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(order[i], m_reader.GetName(i));

    struct Lookup {
        const char* name;
        const char* content;
    } lookups[] = {
        {"TRANSLATIONS.INI", "catalogue"}, {"translations.ini", "catalogue"}, {"B", "lower b"},
        {"z", "capital z"}, {"a", "capital a"}, {"A_", "a underscore"}, {"_A", "underscore"},
        {"DEFAULT.RVX", "project"}, {"~", "tilde"}, {"1", "digit"}, {"AA", "double a"},
    };
    for (const Lookup& lookup : lookups) {
        SCOPED_TRACE(lookup.name);
        EXPECT_EQ(1, m_reader.Exists(lookup.name));
        ASSERT_NE(nullptr, m_reader.FindEntry(lookup.name));
        EXPECT_EQ(1, m_reader.ExtractFile(lookup.name, Out("found").c_str(), 1, nullptr, 500));
        EXPECT_EQ(lookup.content, ReadFileText(Out("found")));
    }
    const char* missing[] = {"", "0", "_", "B_", "Translations.in", "Translations.ini ", "zz", "~~"};
    for (const char* name : missing) {
        EXPECT_EQ(0, m_reader.Exists(name)) << name;
        EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.GetEntryTime(name); }));
        EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.IsCompressed(name); }));
        EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.GetCRC(name); }));
        DWORD size = 1;
        EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.OpenEntry(name, &size); }));
    }
}

TEST_F(ExeFileSystemTest, ManyEntriesAndTheSizesAroundThem)
{
    std::vector<TestEntry> entries;
    for (int i = 0; i < 500; ++i) {
        char name[32];
        snprintf(name, sizeof name, "file%03d.dat", i);
        entries.push_back(Entry(name, TextLike(i * 37, i), i % 3 != 0));
    }
    OpenInstaller(entries);
    ASSERT_EQ(500u, m_reader.GetCount());
    EXPECT_STREQ("file499.dat", m_reader.GetName(499));
    EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.GetName(500); }));
    EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { m_reader.GetName(-1); }));

    // The program image is everything before the first entry's data.
    const size_t image = ProgramImage().size();
    EXPECT_EQ(image, m_reader.GetProgramSize());
    EXPECT_EQ(image, m_reader.FindEntry("file000.dat")->dataOffset);
    EXPECT_EQ(ProgramImage(), m_installer.substr(0, m_reader.GetProgramSize()));
    const size_t directory = m_installer.size() - m_reader.GetTotalStoredSize() - image;
    EXPECT_EQ(archive::ReadLe32(reinterpret_cast<const unsigned char*>(m_installer.data()) +
                                m_installer.size() - archive::kTrailerSize + 4),
              directory);

    for (int i = 0; i < 500; i += 7) {
        const TestEntry& entry = entries[i];
        ASSERT_EQ(1, m_reader.ExtractFile(entry.name.c_str(), Out("many.dat").c_str(), 1, nullptr, 500));
        EXPECT_EQ(entry.content, ReadFileText(Out("many.dat"))) << entry.name;
    }
}

TEST_F(ExeFileSystemTest, OpenEntryGivesItsOwnHandleAtTheData)
{
    const std::string noise = Noise(5000, 9);
    OpenInstaller({Entry("a.bin", noise, false), Entry("b.bin", TextLike(9000, 1))});
    DWORD sizeA = 0;
    DWORD sizeB = 0;
    HANDLE a = m_reader.OpenEntry("a.bin", &sizeA);
    HANDLE b = m_reader.OpenEntry("B.BIN", &sizeB);
    ASSERT_NE(INVALID_HANDLE_VALUE, a);
    ASSERT_NE(INVALID_HANDLE_VALUE, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(noise.size(), sizeA);
    EXPECT_EQ(Deflate(TextLike(9000, 1)).size(), sizeB);

    std::string readA(sizeA, '\0');
    std::string readB(sizeB, '\0');
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(a, &readA[0], sizeA, &read, nullptr));
    EXPECT_TRUE(ReadFile(b, &readB[0], sizeB, &read, nullptr));
    EXPECT_EQ(noise, readA);
    EXPECT_EQ(Deflate(TextLike(9000, 1)), readB);
    // Extraction meanwhile reads at its own offsets, whatever these handles did.
    SetFilePointer(a, 17, nullptr, FILE_BEGIN);
    EXPECT_EQ(1, m_reader.ExtractFile("a.bin", Out("a.bin").c_str(), 1, nullptr, 500));
    EXPECT_EQ(noise, ReadFileText(Out("a.bin")));
    CloseHandle(a);
    CloseHandle(b);

}

TEST_F(ExeFileSystemTest, TheOpenReaderKeepsNoOneFromTheFile)
{
    const std::string text = TextLike(100000, 3);
    OpenInstaller({Entry("a.txt", text)});
    // Read as the wizard does when it copies the program image; written and deleted as between
    // the calls of a reader that opens the file anew each time.
    const DWORD accesses[] = {GENERIC_READ, GENERIC_WRITE};
    for (DWORD access : accesses) {
        HANDLE other = CreateFileA(m_installerPath.c_str(), access, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, other) << access;
        CloseHandle(other);
    }
    // Deleted, the file goes once the reader lets go of it; until then extraction still works.
    EXPECT_TRUE(DeleteFileA(m_installerPath.c_str()));
    EXPECT_EQ(1, m_reader.ExtractFile("a.txt", Out("a.txt").c_str(), 1, nullptr, 500));
    EXPECT_EQ(text, ReadFileText(Out("a.txt")));
    ASSERT_TRUE(WriteWholeFile(Out("other.exe"), BuildInstaller(ProgramImage(), {})));
    m_reader.Open(Out("other.exe").c_str());
    EXPECT_FALSE(PathExists(m_installerPath));
}

struct ThreadJob {
    CExeFileSystem* reader;
    std::string name;
    std::string destination;
    std::string expected;
    int matches;
};

DWORD WINAPI ExtractRepeatedly(void* parameter)
{
    ThreadJob* job = static_cast<ThreadJob*>(parameter);
    std::string content;
    for (int i = 0; i < 15; ++i) {
        if (job->reader->ExtractFile(job->name.c_str(), job->destination.c_str(), 1, nullptr, 500) == 1 &&
            ReadWholeFile(job->destination, &content) && content == job->expected)
            ++job->matches;
    }
    return 0;
}

TEST_F(ExeFileSystemTest, ConcurrentExtractionsShareNoFilePosition)
{
    const std::string text = TextLike(400000, 7);
    const std::string noise = Noise(300000, 8);
    OpenInstaller({Entry("text.txt", text), Entry("noise.bin", noise, false)});
    ThreadJob jobs[2] = {{&m_reader, "text.txt", Out("t1.txt"), text, 0},
                         {&m_reader, "noise.bin", Out("t2.bin"), noise, 0}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = CreateThread(nullptr, 0, ExtractRepeatedly, &jobs[i], 0, nullptr);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (int i = 0; i < 2; ++i) {
        CloseHandle(threads[i]);
        EXPECT_EQ(15, jobs[i].matches) << jobs[i].name;
    }
}

TEST_F(ExeFileSystemTest, ProgressAfterTheFirstChunkThenPacedByTheInterval)
{
    const std::string stored = Noise(32768 * 5 + 100, 3);
    const std::string text = TextLike(800000, 4);
    OpenInstaller({Entry("stored.bin", stored, false), Entry("text.txt", text), Entry("zero", "", false)});
    const std::string destination = Out("progress.out");

    // A long interval: one call, right after the first chunk.
    EXPECT_EQ(1, m_reader.ExtractFile("stored.bin", destination.c_str(), 1, RecordingCallback, 60000));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(32768u, g_calls[0].bytesRead);
    EXPECT_EQ(stored.size(), g_calls[0].storedSize);
    EXPECT_EQ(destination, g_calls[0].destination);

    // No interval: a call after every chunk of stored data read, up to all of it.
    g_calls.clear();
    EXPECT_EQ(1, m_reader.ExtractFile("stored.bin", destination.c_str(), 1, RecordingCallback, 0));
    ASSERT_EQ(6u, g_calls.size());
    EXPECT_EQ(stored.size(), g_calls.back().bytesRead);

    g_calls.clear();
    const DWORD packed = m_reader.GetStoredSize("text.txt");
    EXPECT_EQ(1, m_reader.ExtractFile("text.txt", destination.c_str(), 1, RecordingCallback, 0));
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(packed < 32768 ? packed : 32768u, g_calls[0].bytesRead);
    for (size_t i = 1; i < g_calls.size(); ++i)
        EXPECT_LE(g_calls[i - 1].bytesRead, g_calls[i].bytesRead);
    EXPECT_EQ(packed, g_calls.back().bytesRead);
    EXPECT_EQ(packed, g_calls.back().storedSize);

    // An empty stored entry still reports once.
    g_calls.clear();
    EXPECT_EQ(1, m_reader.ExtractFile("zero", destination.c_str(), 1, RecordingCallback, 500));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(0u, g_calls[0].bytesRead);
}

TEST_F(ExeFileSystemTest, FailuresLeaveNoFile)
{
    const std::string text = TextLike(300000, 5);
    const std::string packed = Deflate(text);
    const std::string cut = packed.substr(0, packed.size() / 2);
    const std::string altered = "Altered" + text.substr(7);
    const std::string rawDeflate = packed.substr(2);
    TestEntry cutShort = Entry("cut.txt", text);
    cutShort.storedOverride = &cut;
    TestEntry alteredStored = Entry("altered.txt", text, false);
    alteredStored.storedOverride = &altered;
    TestEntry alteredPacked = Entry("altered-packed.txt", text.substr(1));
    alteredPacked.storedOverride = &packed;
    TestEntry noHeader = Entry("noheader.txt", text);
    noHeader.storedOverride = &rawDeflate;
    OpenInstaller({Entry("good.txt", text), Entry("noise.bin", Noise(200000, 2)), cutShort, alteredStored,
                   alteredPacked, noHeader});

    struct Case {
        const char* entry;
        int cancelAtCall;
        int result;  // or the error thrown
        bool throwsCrcMismatch;
    } cases[] = {
        {"missing.txt", -1, 0, false},
        {"noise.bin", 1, 0, false},
        {"noise.bin", 3, 0, false},
        // Data that does not inflate is damaged like data that fails its CRC.
        {"cut.txt", -1, 0, true},
        {"noheader.txt", -1, 0, true},
        {"altered.txt", -1, 0, true},
        {"altered-packed.txt", -1, 0, true},
    };
    for (const Case& c : cases) {
        for (int logged = 0; logged < 2; ++logged) {
            SCOPED_TRACE(std::string(c.entry) + (logged ? " logged" : ""));
            g_calls.clear();
            g_cancelAtCall = c.cancelAtCall;
            const std::string destination = Out("fail\\" + std::string(c.entry));
            int result = -1;
            int error = ThrownError([&] {
                result = logged ? m_reader.ExtractFileLogged(c.entry, destination.c_str(), 1,
                                                              RecordingCallback, 0, nullptr)
                                : m_reader.ExtractFile(c.entry, destination.c_str(), 1,
                                                       RecordingCallback, 0);
            });
            if (c.throwsCrcMismatch) {
                EXPECT_EQ(CExeFileSystem::EFS_CRC_MISMATCH, error);
            } else {
                EXPECT_EQ(-1, error);
                EXPECT_EQ(c.result, result);
            }
            if (c.cancelAtCall > 0)
                EXPECT_EQ(static_cast<size_t>(c.cancelAtCall), g_calls.size());
            EXPECT_FALSE(PathExists(destination));
        }
    }
    EXPECT_EQ(1, m_reader.ExtractFile("good.txt", Out("good.txt").c_str(), 1, nullptr, 500));
    EXPECT_EQ(text, ReadFileText(Out("good.txt")));
}

TEST_F(ExeFileSystemTest, ExistingDestinations)
{
    OpenInstaller({Entry("new.txt", "new content")});
    const std::string existing = Out("existing.txt");
    ASSERT_TRUE(WriteWholeFile(existing, "old content"));

    // Overwrite 0: the file stays as it was, and the last error tells the caller that something
    // is there (which the installation then looks at before it replaces it), logged or not.
    EXPECT_EQ(0, m_reader.ExtractFile("new.txt", existing.c_str(), 0, nullptr, 500));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    EXPECT_EQ("old content", ReadFileText(existing));
    EXPECT_EQ(0, m_reader.ExtractFileLogged("new.txt", existing.c_str(), 0, nullptr, 500, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_EXISTS), GetLastError());
    EXPECT_EQ("old content", ReadFileText(existing));
    // A missing entry is found missing before the destination is touched, and the last error
    // says so: a stale one could read as a full disk to the caller.
    SetLastError(ERROR_DISK_FULL);
    EXPECT_EQ(0, m_reader.ExtractFile("missing.txt", existing.c_str(), 1, nullptr, 500));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_EQ("old content", ReadFileText(existing));
    SetLastError(ERROR_DISK_FULL);
    EXPECT_EQ(0, m_reader.ExtractFileLogged("missing.txt", Out("no\\such\\x.txt").c_str(), 1,
                                            nullptr, 500, nullptr));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(PathExists(Out("no")));
    // Overwrite 1 replaces it.
    EXPECT_EQ(1, m_reader.ExtractFile("new.txt", existing.c_str(), 1, nullptr, 500));
    EXPECT_EQ("new content", ReadFileText(existing));
    // A folder that cannot be made: nothing is created.
    ASSERT_TRUE(WriteWholeFile(Out("plain"), "file"));
    EXPECT_EQ(0, m_reader.ExtractFile("new.txt", Out("plain\\below\\x.txt").c_str(), 1, nullptr, 500));
    EXPECT_EQ("file", ReadFileText(Out("plain")));
    // A destination without any folder has no folder to make sure of, which counts as failure.
    EXPECT_EQ(0, m_reader.ExtractFile("new.txt", "relative-name.txt", 1, nullptr, 500));
    EXPECT_FALSE(PathExists("relative-name.txt"));
}

TEST_F(ExeFileSystemTest, LoggedExtractionRecordsFoldersOutermostFirstThenTheFile)
{
    OpenInstaller({Entry("readme.txt", "read me")});
    CUninstallLogger logger;
    ASSERT_TRUE(logger.CreateTempLog());
    const std::string destination = Out("App\\Docs\\readme.txt");

    EXPECT_EQ(1, m_reader.ExtractFileLogged("readme.txt", destination.c_str(), 1, nullptr, 500, &logger));
    // Failures record no file.
    EXPECT_EQ(0, m_reader.ExtractFileLogged("readme.txt", destination.c_str(), 0, nullptr, 500, &logger));
    EXPECT_EQ(0, m_reader.ExtractFileLogged("missing.txt", destination.c_str(), 1, nullptr, 500, &logger));
    // A level that cannot be made ends it; the levels made before it stay recorded.
    EXPECT_EQ(0, m_reader.ExtractFileLogged("readme.txt", Out("Made\\bad|name\\r.txt").c_str(), 1, nullptr,
                                            500, &logger));
    EXPECT_TRUE(PathExists(Out("Made")));
    // Without a logger nothing is recorded anywhere.
    EXPECT_EQ(1, m_reader.ExtractFileLogged("readme.txt", Out("Quiet\\r.txt").c_str(), 1, nullptr, 500,
                                            nullptr));

    const std::string copy = Out("log-copy.txt");
    ASSERT_TRUE(logger.CopyLogTo(copy.c_str()));
    EXPECT_EQ("\xEF\xBB\xBF" "DirectoryCreated=" + Out("App") + "\n" + "DirectoryCreated=" + Out("App\\Docs") + "\n" +
                  "FileCreated=" + destination + "\n" + "DirectoryCreated=" + Out("Made") + "\n",
              ReadFileText(copy));
    EXPECT_EQ("read me", ReadFileText(destination));
}

// QUARRIX_SMALL_DISKS names, separated by commas, folders on file systems of 100 and 200 KiB
// that the test run mounts when it may. An incompressible entry of 600 KB runs out of room there
// part-way through a write, which then succeeds with fewer bytes than asked; only a further
// write reports the full disk.
std::vector<std::string> SmallDisks()
{
    std::vector<std::string> disks;
    const char* list = getenv("QUARRIX_SMALL_DISKS");
    for (std::string rest = list ? list : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        const std::string disk = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        ULARGE_INTEGER available, total;
        if (GetDiskFreeSpaceExA(disk.c_str(), &available, &total, nullptr) && total.QuadPart <= 1024 * 1024)
            disks.push_back(disk);
    }
    return disks;
}

TEST_F(ExeFileSystemTest, AFullDiskIsTheLastErrorAndLeavesNoFile)
{
    const std::vector<std::string> disks = SmallDisks();
    if (disks.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    OpenInstaller({Entry("packed.bin", Noise(600000, 11)), Entry("stored.bin", Noise(600000, 12), false)});
    const char* names[] = {"packed.bin", "stored.bin"};
    for (const std::string& disk : disks) {
        for (const char* name : names) {
            // A new destination, and one that exists already (its creation leaves
            // ERROR_ALREADY_EXISTS behind), each through both ways of extracting.
            for (int existing = 0; existing < 2; ++existing) {
                SCOPED_TRACE(disk + " " + name + (existing ? " existing" : " new"));
                const std::string destination = disk + "\\" + name;
                if (existing)
                    ASSERT_TRUE(WriteWholeFile(destination, "old content"));
                CUninstallLogger logger;
                ASSERT_TRUE(logger.CreateTempLog());

                SetLastError(0);
                EXPECT_EQ(0, existing ? m_reader.ExtractFile(name, destination.c_str(), 1, nullptr, 500)
                                      : m_reader.ExtractFileLogged(name, destination.c_str(), 1, nullptr, 500,
                                                                   &logger));
                EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
                EXPECT_EQ("", ListFiles(disk));

                // A new file is recorded as soon as it exists, before its content: a run killed
                // while it is written still knows of it. It is gone now.
                const std::string copy = Out("log-copy.txt");
                ASSERT_TRUE(logger.CopyLogTo(copy.c_str()));
                EXPECT_EQ(std::string("\xEF\xBB\xBF") + (existing ? "" : "FileCreated=" + destination + "\n"),
                          ReadFileText(copy));
            }
        }
    }
}

// QUARRIX_FULL_DEVICE names a link to /dev/full that the test run makes: every write to it
// fails with "disk full", and the device cannot be deleted, so the clean-up itself fails too and
// must still not change the last error that callers choose their message by.
TEST_F(ExeFileSystemTest, DiskFullIsTheLastErrorAfterTheExtraction)
{
    const char* full = getenv("QUARRIX_FULL_DEVICE");
    if (!full)
        GTEST_SKIP() << "no full device linked for this run";
    OpenInstaller({Entry("big.txt", TextLike(2000000, 6))});
    SetLastError(0);
    EXPECT_EQ(0, m_reader.ExtractFile("big.txt", full, 1, nullptr, 500));
    EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), GetLastError());
}

TEST_F(ExeFileSystemTest, ReaderWithoutDirectory)
{
    CExeFileSystem reader;
    EXPECT_EQ(0u, reader.GetCount());
    EXPECT_EQ(0u, reader.GetTotalStoredSize());
    EXPECT_EQ(0u, reader.GetProgramSize());
    EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { reader.GetName(0); }));
    EXPECT_EQ(CExeFileSystem::EFS_NOT_FOUND, ThrownError([&] { reader.GetCRC("a"); }));

    EXPECT_EQ(CExeFileSystem::EFS_OPEN_FAILED,
              ThrownError([&] { reader.Open(Out("does-not-exist.exe").c_str()); }));
    SetLastError(ERROR_DISK_FULL);
    EXPECT_EQ(0, reader.ExtractFile("a", Out("a").c_str(), 1, nullptr, 500));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    EXPECT_FALSE(PathExists(Out("a")));

    // A second Open replaces the directory; a failed one leaves the reader empty.
    OpenInstaller({Entry("first.txt", "1")});
    ASSERT_TRUE(WriteWholeFile(Out("second.exe"),
                               BuildInstaller(ProgramImage(), {Entry("second.txt", "2"), Entry("third", "3")})));
    m_reader.Open(Out("second.exe").c_str());
    EXPECT_EQ(2u, m_reader.GetCount());
    EXPECT_EQ(0, m_reader.Exists("first.txt"));
    EXPECT_EQ(1, m_reader.ExtractFile("second.txt", Out("second.txt").c_str(), 1, nullptr, 500));
    EXPECT_EQ("2", ReadFileText(Out("second.txt")));
    ASSERT_TRUE(WriteWholeFile(Out("broken.exe"), "MZ too short"));
    EXPECT_EQ(CExeFileSystem::EFS_READ_FAILED, ThrownError([&] { m_reader.Open(Out("broken.exe").c_str()); }));
    EXPECT_EQ(0u, m_reader.GetCount());
    EXPECT_EQ(0u, m_reader.GetProgramSize());
    EXPECT_EQ(0, m_reader.ExtractFile("second.txt", Out("again.txt").c_str(), 1, nullptr, 500));
}

// Double-byte names under code page 932, which ctest selects for a second run of these cases
// through the locale; skipped under any other.
class DoubleByte : public ExeFileSystemTest {
protected:
    void SetUp() override
    {
        ExeFileSystemTest::SetUp();
        SKIP_UNLESS_DOUBLE_BYTE(m_scratch.Path());
    }

    static int LeadByte(unsigned char byte) { return IsDBCSLeadByte(byte); }

    // An earlier builder's names are in the code page; the program asks in UTF-8.
    static std::string Utf8Of(const std::string& ansi)
    {
        char* utf8 = AnsiToUtf8(ansi.c_str(), -1);
        const std::string text = utf8 ? utf8 : "";
        free(utf8);
        return text;
    }
};

TEST_F(DoubleByte, TrailBytesAreNeverFoldedOrSplit)
{
    // Two characters that differ only in a trail byte that reads as "A" or "a", and one whose
    // trail byte reads as "\".
    const std::string upperTrail = "\x83\x41.txt";
    const std::string lowerTrail = "\x83\x61.txt";
    const std::string backslashTrail = "\x95\x5C";
    OpenInstaller({Entry(upperTrail, "upper"), Entry(lowerTrail, "lower"), Entry("b.txt", "b"),
                   Entry(backslashTrail + ".txt", "table")},
                  LeadByte);
    struct Lookup {
        std::string name;
        const char* content;
    } lookups[] = {{upperTrail, "upper"}, {lowerTrail, "lower"}, {"B.TXT", "b"},
                   {backslashTrail + ".TXT", "table"}};
    for (const Lookup& lookup : lookups) {
        const std::string destination = Out(backslashTrail + "\\" + backslashTrail + "\\out.txt");
        EXPECT_EQ(1, m_reader.ExtractFile(Utf8Of(lookup.name).c_str(), Utf8Of(destination).c_str(), 1, nullptr, 500));
        EXPECT_EQ(lookup.content, ReadFileText(destination));
    }
    EXPECT_EQ(0, m_reader.Exists(Utf8Of("\x83\x42.txt").c_str()));
}

// Full-width letters compare by their upper-case forms, whichever way a builder ordered them.
TEST_F(DoubleByte, NamesCompareByTheirUpperCaseFormsInEitherDirectoryOrder)
{
    // Small a, capital B, small c, capital D, small e; their other cases; a letter not stored.
    const std::string stored[] = {"\x82\x81", "\x82\x61", "\x82\x83", "\x82\x63", "\x82\x85"};
    const std::string otherCase[] = {"\x82\x60", "\x82\x82", "\x82\x62", "\x82\x84", "\x82\x64"};
    const std::string missing = "\x82\x86";
    // By upper-case forms (82 60 to 82 64) the letters sort a, B, c, D, e; by code the capitals
    // (82 61, 82 63) come before the small letters.
    const struct {
        const char* what;
        int order[5];
    } directories[] = {{"by upper-case forms", {0, 1, 2, 3, 4}}, {"by code", {1, 3, 0, 2, 4}}};
    for (const auto& directory : directories) {
        SCOPED_TRACE(directory.what);
        std::vector<TestEntry> entries;
        for (int letter : directory.order)
            entries.push_back(Entry(stored[letter] + ".txt", "letter " + std::to_string(letter)));
        const std::string path = Out(std::string(directory.what) + ".exe");
        ASSERT_TRUE(WriteWholeFile(path, archive_test::BuildInstallerInOrder(ProgramImage(), entries)));
        ASSERT_EQ(-1, ThrownError([&] { m_reader.Open(path.c_str()); }));

        for (int letter = 0; letter < 5; ++letter) {
            const std::string names[] = {stored[letter] + ".txt", otherCase[letter] + ".TXT"};
            for (const std::string& name : names) {
                SCOPED_TRACE(letter);
                ASSERT_EQ(1, m_reader.Exists(Utf8Of(name).c_str()));
                EXPECT_STREQ(Utf8Of(stored[letter] + ".txt").c_str(), m_reader.FindEntry(Utf8Of(name).c_str())->name);
                EXPECT_EQ(1, m_reader.ExtractFile(Utf8Of(name).c_str(), Out("found.txt").c_str(), 1, nullptr, 500));
                EXPECT_EQ("letter " + std::to_string(letter), ReadFileText(Out("found.txt")));
            }
        }
        EXPECT_EQ(0, m_reader.Exists(Utf8Of(missing + ".txt").c_str()));
        EXPECT_EQ(0, m_reader.Exists(stored[0].c_str()));
        SetLastError(0);
        EXPECT_EQ(0, m_reader.ExtractFile((missing + ".txt").c_str(), Out("missing.txt").c_str(), 1, nullptr, 500));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
    }
}

// --- damaged installers ---------------------------------------------------------------------

class DamagedInstallerTest : public ExeFileSystemTest {
protected:
    void SetUp() override
    {
        ExeFileSystemTest::SetUp();
        m_entries = {Entry("default.rvx", TextLike(3000, 1)), Entry("Translations.ini", TextLike(500, 2), false),
                     Entry("x", Noise(700, 3))};
        m_good = BuildInstaller(ProgramImage(), m_entries);
        m_directorySize = archive::ReadLe32(Bytes(m_good) + m_good.size() - archive::kTrailerSize + 4);
    }

    static const unsigned char* Bytes(const std::string& s)
    {
        return reinterpret_cast<const unsigned char*>(s.data());
    }

    // Opens the damaged file; when the reader takes it, every entry it names must extract or
    // fail cleanly. Returns the error Open threw, or -1.
    int OpenAndExtractAll(const std::string& damaged)
    {
        const std::string path = Out("damaged.exe");
        EXPECT_TRUE(WriteWholeFile(path, damaged));
        CExeFileSystem reader;
        int error = ThrownError([&] { reader.Open(path.c_str()); });
        if (error != -1)
            return error;
        for (unsigned int i = 0; i < reader.GetCount(); ++i) {
            const std::string destination = Out("extracted");
            int result = -1;
            int thrown = ThrownError([&] {
                result = reader.ExtractFile(reader.GetName(i), destination.c_str(), 1, nullptr, 500);
            });
            EXPECT_TRUE(thrown == CExeFileSystem::EFS_CRC_MISMATCH || result == 0 || result == 1);
            EXPECT_EQ(result == 1, PathExists(destination));
            DeleteFileA(destination.c_str());
        }
        return -1;
    }

    std::string WithLe32(std::string file, size_t offset, std::uint32_t value)
    {
        archive::WriteLe32(reinterpret_cast<unsigned char*>(&file[offset]), value);
        return file;
    }

    std::vector<TestEntry> m_entries;
    std::string m_good;
    std::uint32_t m_directorySize = 0;
};

TEST_F(DamagedInstallerTest, TruncatedAnywhereInDirectoryOrTrailer)
{
    ASSERT_EQ(-1, OpenAndExtractAll(m_good));
    for (size_t length = 0; length < m_good.size(); ++length) {
        // Every cut through directory and trailer, and a sample of cuts further in.
        if (length < m_good.size() - m_directorySize && length % 97 != 0)
            continue;
        SCOPED_TRACE(length);
        // A file shorter than a trailer is no archive at all; anything longer is a damaged one.
        EXPECT_EQ(length < archive::kTrailerSize ? CExeFileSystem::EFS_READ_FAILED : CExeFileSystem::EFS_DAMAGED,
                  OpenAndExtractAll(m_good.substr(0, length)));
    }
}

TEST_F(DamagedInstallerTest, BitFlipsInTheDirectory)
{
    const size_t directoryStart = m_good.size() - m_directorySize;
    // The mark is not read; every other bit of the directory and the trailer is flipped once.
    const size_t end = m_good.size() - archive::kMarkSize;
    int refused = 0;
    for (size_t offset = directoryStart; offset < end; ++offset) {
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " bit " << bit);
            std::string damaged = m_good;
            damaged[offset] = static_cast<char>(damaged[offset] ^ (1 << bit));
            int error = OpenAndExtractAll(damaged);
            EXPECT_TRUE(error == -1 || error == CExeFileSystem::EFS_DAMAGED) << error;
            refused += error == CExeFileSystem::EFS_DAMAGED;
        }
    }
    EXPECT_LT(0, refused);
}

TEST_F(DamagedInstallerTest, CountsAndSizesThatDoNotFit)
{
    const size_t trailer = m_good.size() - archive::kTrailerSize;
    const size_t directoryStart = m_good.size() - m_directorySize;
    const std::uint32_t fileSize = static_cast<std::uint32_t>(m_good.size());
    const size_t firstNameLength = directoryStart + 20;
    const size_t secondOffset = directoryStart + 24 + 12;  // "default.rvx" is the first name
    struct Case {
        const char* what;
        size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"count of all ones", trailer, 0xFFFFFFFFu},
        {"count one too many", trailer, 4},
        {"count too few", trailer, 2},
        {"count of zero with entries", trailer, 0},
        {"count that overflows an allocation", trailer, 0x0AAAAAABu},
        {"directory size zero", trailer + 4, 0},
        {"directory size below the trailer", trailer + 4, 23},
        {"directory size of the whole file plus one", trailer + 4, fileSize + 1},
        {"directory size of all ones", trailer + 4, 0xFFFFFFFFu},
        {"directory size one short", trailer + 4, m_directorySize - 1},
        {"directory size one more", trailer + 4, m_directorySize + 1},
        {"directory size of the whole file", trailer + 4, fileSize},
        {"name length zero", firstNameLength, 0},
        {"name length past the block", firstNameLength, 0x7FFFFFFFu},
        {"name length one short", firstNameLength, 11},
        {"name length one more", firstNameLength, 13},
        {"data offset past the directory", directoryStart, fileSize},
        {"data offset inside the directory", directoryStart, static_cast<std::uint32_t>(directoryStart + 1)},
        {"data offsets falling", secondOffset, 10},
        {"data offset of all ones", secondOffset, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CExeFileSystem::EFS_DAMAGED, OpenAndExtractAll(WithLe32(m_good, c.offset, c.value)));
    }
    // A name without its NUL at the stated length.
    std::string unterminated = m_good;
    unterminated[directoryStart + 24 + 11] = 'x';
    EXPECT_EQ(CExeFileSystem::EFS_DAMAGED, OpenAndExtractAll(unterminated));
    // Files shorter than a trailer.
    for (size_t length = 0; length < archive::kTrailerSize; ++length)
        EXPECT_EQ(CExeFileSystem::EFS_READ_FAILED, OpenAndExtractAll(m_good.substr(m_good.size() - length)));
}

}  // namespace

// The decoders run ahead through as many blocks as fit the memory beside their dictionaries
// (an LZMA dictionary as large as its block, zlib's small), never more decoders than processors
// or than blocks decoded ahead; blocks of more than 64 MiB are left to the installation.
TEST(DecodingPlan, AsManyBlocksAheadAsFitTheMemory)
{
    const DWORD MiB = 1u << 20;
    const DWORD zlib = archive::kMethodZlib, lzma = archive::kMethodLzma;
    const struct {
        const char* name;
        std::vector<BlockSource> blocks;
        DWORD processors;
        DWORD decoders, held;
    } kCases[] = {
        {"five zlib blocks of 20 MiB, all ahead", std::vector<BlockSource>(5, {0, 0, zlib, 20 * MiB}), 2, 2, 5},
        {"thirty LZMA blocks of 8 MiB", std::vector<BlockSource>(30, {0, 0, lzma, 8 * MiB}), 2, 2, 21},
        {"one small block, four processors", {{0, 0, zlib, 1 * MiB}}, 4, 1, 1},
        {"no processor count", std::vector<BlockSource>(3, {0, 0, zlib, 1 * MiB}), 0, 1, 3},
        {"LZMA blocks of 64 MiB: one decoder", std::vector<BlockSource>(3, {0, 0, lzma, 64 * MiB}), 2, 1, 1},
        {"a block too large to decode ahead", {{0, 0, zlib, 100 * MiB}}, 2, 0, 0},
        {"the large one left, the others ahead", {{0, 0, zlib, 100 * MiB}, {0, 0, zlib, 10 * MiB}, {0, 0, zlib, 10 * MiB}},
         8, 2, 2},
        {"no blocks", {}, 2, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const DecodingPlan plan = PlanDecoding(c.blocks.data(), static_cast<DWORD>(c.blocks.size()), c.processors);
        EXPECT_EQ(plan.decoders, c.decoders);
        EXPECT_EQ(plan.held, c.held);
        // Whatever the plan, what it holds fits the memory set aside for it.
        DWORD largest = 0, dictionary = 0x10000;
        for (const BlockSource& block : c.blocks) {
            if (block.length <= CBlockDecoders::kMaxBlockAhead && block.length > largest)
                largest = block.length;
            if (block.length <= CBlockDecoders::kMaxBlockAhead && block.method == lzma && block.length > dictionary)
                dictionary = block.length;
        }
        EXPECT_LE(std::uint64_t(plan.held) * largest + std::uint64_t(plan.decoders) * (dictionary + CBlockDecoders::kPiece),
                  CBlockDecoders::kAheadMemory);
    }
}
