#include "common/path_helpers.h"
#include "common/wide_calls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/install_recorder.h"
#include "common/replaced_files.h"
#include "support/code_page.h"
#include "support/test_files.h"
#include "uninstall/uninstall_logger.h"

using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

namespace {

// A drive letter that names no drive, for the root cases.
std::string MissingDriveRoot()
{
    DWORD drives = GetLogicalDrives();
    for (int letter = 25; letter >= 3; --letter) {
        if (!(drives & (1u << letter)))
            return std::string(1, static_cast<char>('A' + letter)) + ":\\";
    }
    return std::string();
}

// The records a logger holds so far, read back through a copy of its file, after the UTF-8 mark
// that the log begins with.
std::string LogText(CUninstallLogger& logger, const ScratchFolder& folder)
{
    std::string copy = folder / "log-copy.txt";
    std::string text;
    EXPECT_TRUE(logger.CopyLogTo(copy.c_str()));
    EXPECT_TRUE(ReadWholeFile(copy, &text));
    DeleteFileA(copy.c_str());
    EXPECT_EQ(0u, text.compare(0, 3, "\xEF\xBB\xBF")) << "a log says that it is UTF-8";
    return text.substr(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
}

bool IsFolder(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class PathHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IsFolder(m_scratch.Path()));
        ASSERT_TRUE(WriteWholeFile(m_scratch / "file.txt", "x"));
        ASSERT_TRUE(CreateDirectoryA((m_scratch / "folder").c_str(), nullptr));
    }

    ScratchFolder m_scratch;
};

TEST_F(PathHelpersTest, ExistenceChecks)
{
    const std::string missingRoot = MissingDriveRoot();
    ASSERT_FALSE(missingRoot.empty());
    struct Case {
        std::string path;
        int fileExists;
        int folderExists;
    } cases[] = {
        {"", 0, 0},
        {m_scratch / "file.txt", 1, 0},
        {m_scratch / "folder", 0, 1},
        // A search never finds a path with a trailing backslash; the folder walks never ask so.
        {m_scratch / "folder\\", 0, 0},
        {m_scratch / "missing", 0, 0},
        {m_scratch / "missing\\deeper", 0, 0},
        // A search on a root finds nothing, yet the root is a folder.
        {"C:\\", 0, 1},
        {missingRoot, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.fileExists, FileExists(c.path.c_str()));
        EXPECT_EQ(c.folderExists, FolderExists(c.path.c_str()));
    }
    EXPECT_EQ(0, FileExists(nullptr));
    EXPECT_EQ(0, FolderExists(nullptr));
}

TEST_F(PathHelpersTest, CreateFolderPathRecordsEachNewLevelOutermostFirst)
{
    CUninstallLogger logger;
    ASSERT_TRUE(logger.CreateTempLog());
    const std::string deepest = m_scratch / "one\\two\\three";

    EXPECT_EQ(1, CreateFolderPath(deepest.c_str(), &logger));
    EXPECT_TRUE(IsFolder(deepest));
    EXPECT_EQ("DirectoryCreated=" + (m_scratch / "one") + "\n" +
                  "DirectoryCreated=" + (m_scratch / "one\\two") + "\n" +
                  "DirectoryCreated=" + deepest + "\n",
              LogText(logger, m_scratch));

    // Everything exists now: success, and nothing more is recorded (also with the backslash).
    EXPECT_EQ(1, CreateFolderPath(deepest.c_str(), &logger));
    EXPECT_EQ(1, CreateFolderPath((deepest + "\\").c_str(), &logger));
    const std::string log = LogText(logger, m_scratch);
    EXPECT_EQ(3, std::count(log.begin(), log.end(), '\n'));
}

TEST_F(PathHelpersTest, CreateFolderPathFailures)
{
    CUninstallLogger logger;
    ASSERT_TRUE(logger.CreateTempLog());

    EXPECT_EQ(0, CreateFolderPath("", &logger));
    EXPECT_EQ(0, CreateFolderPath(nullptr, &logger));
    // A level that exists as a file: the levels before it stay created and recorded.
    const std::string belowFile = m_scratch / "made\\file.txt";
    ASSERT_TRUE(CreateDirectoryA((m_scratch / "made").c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(belowFile, "x"));
    EXPECT_EQ(0, CreateFolderPath((belowFile + "\\sub").c_str(), &logger));
    EXPECT_EQ(0, CreateFolderPath((m_scratch / "lvl\\bad|name\\x").c_str(), &logger));
    EXPECT_TRUE(IsFolder(m_scratch / "lvl"));
    EXPECT_EQ("DirectoryCreated=" + (m_scratch / "lvl") + "\n", LogText(logger, m_scratch));
    // Without a logger nothing is recorded and the result is the same.
    EXPECT_EQ(1, CreateFolderPath((m_scratch / "quiet\\one").c_str(), nullptr));
    EXPECT_TRUE(IsFolder(m_scratch / "quiet\\one"));
}

// Levels are taken as written: "ghost\.." is a level of its own, and the walk creates "ghost"
// on the way even though the path leads back out of it.
TEST_F(PathHelpersTest, LevelsAreWalkedAsWritten)
{
    CUninstallLogger logger;
    ASSERT_TRUE(logger.CreateTempLog());
    const std::string dotted = m_scratch / "ghost\\..\\folder\\new";
    EXPECT_EQ(1, CreateFolderPath(dotted.c_str(), &logger));
    EXPECT_TRUE(IsFolder(m_scratch / "ghost"));
    EXPECT_TRUE(IsFolder(m_scratch / "folder\\new"));
    EXPECT_EQ(1, CreateFolderPath((m_scratch / "folder\\.\\new").c_str(), &logger));
    EXPECT_EQ(1, CreateFolderPath(dotted.c_str(), &logger));
    EXPECT_EQ("DirectoryCreated=" + (m_scratch / "ghost") + "\n" + "DirectoryCreated=" + dotted + "\n",
              LogText(logger, m_scratch));

    // A doubled backslash makes a level that ends in one, which a search never finds.
    EXPECT_EQ(0, CreateFolderPath((m_scratch / "folder\\\\twice").c_str(), nullptr));
    EXPECT_FALSE(PathExists(m_scratch / "folder\\twice"));
}

TEST_F(PathHelpersTest, EnsureFolderPath)
{
    const std::string missingRoot = MissingDriveRoot();
    struct Case {
        std::string path;
        int result;
        std::string createdFolder;
    } cases[] = {
        {"C:\\", 1, ""},
        {missingRoot, 0, ""},
        {"", 0, ""},
        {m_scratch / "e1\\e2", 1, m_scratch / "e1\\e2"},
        {m_scratch / "t1\\t2\\", 1, m_scratch / "t1\\t2"},
        {m_scratch / "folder", 1, m_scratch / "folder"},
        {m_scratch / "file.txt\\below", 0, ""},
        // A path without a folder separator has nothing to create.
        {"relative-name", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.result, EnsureFolderPath(c.path.c_str()));
        if (!c.createdFolder.empty())
            EXPECT_TRUE(IsFolder(c.createdFolder));
    }
    EXPECT_FALSE(PathExists("relative-name"));
}

TEST_F(PathHelpersTest, CanCreateFolderPathLeavesNothingBehind)
{
    struct Case {
        std::string path;
        int result;
        std::string mustBeAbsent;
    } cases[] = {
        {m_scratch / "n1\\n2", 1, m_scratch / "n1"},
        {m_scratch / "n1\\n2\\", 1, m_scratch / "n1"},
        {m_scratch / "folder\\n3", 1, m_scratch / "folder\\n3"},
        {m_scratch / "folder", 1, ""},
        // Below a file: nothing can be created, nothing is left.
        {m_scratch / "file.txt\\n4", 0, m_scratch / "file.txt\\n4"},
        // Two levels are made before one that cannot be; both go again.
        {m_scratch / "f1\\f2\\bad|name\\f3", 0, m_scratch / "f1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.result, CanCreateFolderPath(c.path.c_str()));
        if (!c.mustBeAbsent.empty())
            EXPECT_FALSE(PathExists(c.mustBeAbsent));
    }
    EXPECT_TRUE(IsFolder(m_scratch / "folder"));
    std::string content;
    EXPECT_TRUE(ReadWholeFile(m_scratch / "file.txt", &content));
    EXPECT_EQ("x", content);
}

// Double-byte paths under code page 932, which ctest selects for a second run of these cases
// through the locale; skipped under any other.
class DoubleByte : public PathHelpersTest {
protected:
    void SetUp() override
    {
        PathHelpersTest::SetUp();
        SKIP_UNLESS_DOUBLE_BYTE(m_scratch.Path());
    }
};

// A character whose trail byte reads as "\" in code page 932, as the test sees the file system.
const std::string kTable = "\x95\x5C";

TEST_F(DoubleByte, NamesBeyondTheCodePageAndItsTrailBytesAreNoSeparators)
{
    // "表" is 95 5C in code page 932, whose second byte reads as "\"; in UTF-8 no byte does.
    const std::string table = "\xE8\xA1\xA8";
    CUninstallLogger logger;
    ASSERT_TRUE(logger.CreateTempLog());
    const std::string deep = m_scratch / (table + "\\sub" + table);
    EXPECT_EQ(1, CreateFolderPath(deep.c_str(), &logger));
    EXPECT_TRUE(IsFolder(m_scratch / (kTable + "\\sub" + kTable)));
    EXPECT_EQ("DirectoryCreated=" + (m_scratch / table) + "\n" + "DirectoryCreated=" + deep + "\n",
              LogText(logger, m_scratch));
    EXPECT_EQ(1, FolderExists(deep.c_str()));

    const std::string trial = m_scratch / ("new" + table);
    EXPECT_EQ(1, CanCreateFolderPath(trial.c_str()));
    EXPECT_FALSE(PathExists(m_scratch / ("new" + kTable)));
    EXPECT_EQ(1, EnsureFolderPath(trial.c_str()));
    EXPECT_TRUE(IsFolder(m_scratch / ("new" + kTable)));

    char folder[MAX_PATH];
    ASSERT_EQ(1, GetFolderOfPath(("C:\\" + table + ".txt").c_str(), folder));
    EXPECT_STREQ("C:\\", folder);
    char text[] = "a\xE8\xA1\xA8/b";
    EXPECT_EQ(text + 4, FindFirstChar(text, '/'));
    EXPECT_EQ(nullptr, FindFirstChar(text, '\\'));
    EXPECT_EQ(nullptr, FindLastChar(text, '\\'));
}

// Sets TMP (UTF-8) for the life of the object, then puts back what was there.
class TemporaryFolderSetting {
public:
    explicit TemporaryFolderSetting(const std::string& folder)
    {
        char old[32768];
        DWORD length = GetEnvironmentVariableA("TMP", old, sizeof old);
        m_had = length != 0 && length < sizeof old;
        m_old = m_had ? old : "";
        SetEnvironmentVariableU("TMP", folder.c_str());
    }
    ~TemporaryFolderSetting() { SetEnvironmentVariableA("TMP", m_had ? m_old.c_str() : nullptr); }
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

private:
    bool m_had;
    std::string m_old;
};

// Paths are held in UTF-8 in buffers of MAX_PATH bytes.
TEST_F(PathHelpersTest, ATemporaryFolderThatDoesNotFitInUtf8IsNone)
{
    // 128 Cyrillic letters of two bytes each, around the 260 bytes that fit with "\" and NUL.
    std::string letters;
    for (int i = 0; i < 127; ++i)
        letters += "\xD0\xAF";
    const struct {
        std::string folder;
        int result;
    } cases[] = {
        {"C:\\" + letters, 1},
        {"C:\\x" + letters, 1},
        {"C:\\xy" + letters, 0},
        {"C:\\" + letters + "\xD0\xAF", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.size());
        TemporaryFolderSetting setting(c.folder);
        char folder[MAX_PATH];
        EXPECT_EQ(c.result, GetTempFolder(folder));
        if (c.result)
            EXPECT_EQ(c.folder + "\\", folder);
    }
}

TEST(PathHelpersUncTest, ServerAloneIsRefused)
{
    const char* paths[] = {"\\\\quarrixnoserver", "\\\\quarrixnoserver\\"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(0, CreateFolderPath(path, nullptr));
        EXPECT_EQ(0, EnsureFolderPath(path));
        EXPECT_EQ(0, CanCreateFolderPath(path));
    }
}

// QUARRIX_UNC_SHARE names a share that the test run maps onto QUARRIX_UNC_TARGET, a folder of
// the build tree: the walk must create only the folders below the share.
TEST(PathHelpersUncTest, ServerAndShareAreNeverCreated)
{
    const char* share = getenv("QUARRIX_UNC_SHARE");
    const char* target = getenv("QUARRIX_UNC_TARGET");
    if (!share || !target)
        GTEST_SKIP() << "no UNC share mapped for this run";
    const std::string shareRoot = share;
    const std::string targetRoot = target;
    ASSERT_TRUE(FolderExists(shareRoot.c_str())) << "the mapped share is not reachable";

    ScratchFolder logFolder;
    CUninstallLogger logger;
    ASSERT_TRUE(logger.CreateTempLog());
    const std::string folder = shareRoot + "\\unc-level";
    EXPECT_EQ(1, CanCreateFolderPath((folder + "\\inner").c_str()));
    EXPECT_FALSE(PathExists(targetRoot + "\\unc-level"));
    EXPECT_EQ(1, CreateFolderPath((folder + "\\inner").c_str(), &logger));
    EXPECT_TRUE(IsFolder(targetRoot + "\\unc-level\\inner"));
    EXPECT_EQ("DirectoryCreated=" + folder + "\n" + "DirectoryCreated=" + folder + "\\inner\n",
              LogText(logger, logFolder));
    // Server and share alone name nothing to create; the server alone is refused, even though
    // here it can be found.
    EXPECT_EQ(1, CreateFolderPath(shareRoot.c_str(), &logger));
    const std::string server = shareRoot.substr(0, shareRoot.rfind('\\'));
    EXPECT_EQ(0, CreateFolderPath(server.c_str(), &logger));
    EXPECT_EQ(0, EnsureFolderPath(server.c_str()));
    EXPECT_EQ(0, CanCreateFolderPath(server.c_str()));
    RemoveDirectoryA((targetRoot + "\\unc-level\\inner").c_str());
    RemoveDirectoryA((targetRoot + "\\unc-level").c_str());
}

TEST(PathSplitTest, FolderOfPath)
{
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\"},
        {"C:\\b.txt", "C:\\"},
        {"C:b.txt", "C:"},
        {"b.txt", ""},
        {"\\\\srv\\share\\b.txt", "\\\\srv\\share\\"},
        {"C:\\a/b.txt", "C:\\a/"},
    };
    for (const Case& c : cases) {
        char folder[MAX_PATH];
        ASSERT_EQ(1, GetFolderOfPath(c.path, folder));
        EXPECT_STREQ(c.folder, folder) << c.path;
    }
    std::string tooLong(MAX_PATH, 'a');
    char folder[MAX_PATH];
    EXPECT_EQ(0, GetFolderOfPath(tooLong.c_str(), folder));
}

}  // namespace

namespace {

// What the helpers report, without a log.
class RecordedCalls : public IInstallRecorder {
public:
    int LogDirectoryCreated(const char* path) override { return Add("folder ", path); }
    int LogFileCreated(const char* path) override { return Add("file ", path); }
    int LogFileReplaced(const char* path, const char* kept, unsigned long attributes) override
    {
        return Add("replaced ", std::string(path) + " " + kept + " " + std::to_string(attributes));
    }
    int LogFileKept(const char* path, const char* kept, unsigned long attributes) override
    {
        return Add("kept ", std::string(path) + " " + kept + " " + std::to_string(attributes));
    }
    int LogFileRemoved(const char* path, const char* kept, unsigned long attributes) override
    {
        return Add("removed ", std::string(path) + " " + kept + " " + std::to_string(attributes));
    }

    std::string calls;

private:
    int Add(const char* what, const std::string& text)
    {
        calls += what + text + "\n";
        return 1;
    }
};

}  // namespace

TEST_F(PathHelpersTest, CreateFolderPathRecordsThroughAnyRecorder)
{
    RecordedCalls recorder;
    EXPECT_EQ(1, CreateFolderPath((m_scratch / "a\\b").c_str(), &recorder));
    EXPECT_EQ("folder " + (m_scratch / "a") + "\nfolder " + (m_scratch / "a\\b") + "\n", recorder.calls);
}

// A file is moved aside (recorded first) or copied aside with its times; nothing happens to a
// file that is missing or held open by another program.
TEST_F(PathHelpersTest, FilesAreSetAsideBeforeTheyChange)
{
    const std::string file = m_scratch / "a.txt";
    char kept[MAX_PATH];
    RecordedCalls recorder;
    EXPECT_EQ(1, MoveAsideForReplacing(file.c_str(), kept, &recorder));
    EXPECT_STREQ("", kept);
    EXPECT_EQ("", recorder.calls);

    ASSERT_TRUE(WriteWholeFile(file, "earlier"));
    HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(0, MoveAsideForReplacing(file.c_str(), kept, &recorder));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    CloseHandle(held);
    EXPECT_EQ("", recorder.calls);

    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &before));
    EXPECT_EQ(1, CopyAsideForChanging(file.c_str(), kept, &recorder));
    EXPECT_EQ("kept " + file + " " + kept + " " + std::to_string(before.dwFileAttributes) + "\n", recorder.calls);
    WIN32_FILE_ATTRIBUTE_DATA copy;
    ASSERT_TRUE(GetFileAttributesExA(kept, GetFileExInfoStandard, &copy));
    EXPECT_EQ(before.dwFileAttributes | FILE_ATTRIBUTE_HIDDEN, copy.dwFileAttributes);
    EXPECT_EQ(0, CompareFileTime(&before.ftCreationTime, &copy.ftCreationTime));
    EXPECT_EQ(0, CompareFileTime(&before.ftLastWriteTime, &copy.ftLastWriteTime));
    EXPECT_TRUE(PathExists(file));

    recorder.calls.clear();
    EXPECT_EQ(1, MoveAsideForReplacing(file.c_str(), kept, &recorder));
    EXPECT_EQ("replaced " + file + " " + kept + " " + std::to_string(before.dwFileAttributes) + "\n", recorder.calls);
    EXPECT_FALSE(PathExists(file));
    std::string content;
    EXPECT_TRUE(ReadWholeFile(kept, &content));
    EXPECT_EQ("earlier", content);

    // An upgrade takes a file away the same way, under a record of its own.
    ASSERT_TRUE(WriteWholeFile(file, "dropped"));
    ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &before));
    recorder.calls.clear();
    EXPECT_EQ(1, MoveAsideForRemoving(file.c_str(), kept, &recorder));
    EXPECT_EQ("removed " + file + " " + kept + " " + std::to_string(before.dwFileAttributes) + "\n", recorder.calls);
    EXPECT_FALSE(PathExists(file));
    EXPECT_TRUE(ReadWholeFile(kept, &content));
    EXPECT_EQ("dropped", content);
}
