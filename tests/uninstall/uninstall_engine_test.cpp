// Reversal of real uninstall logs under Wine: files, folders (with the questions and warnings
// of the real message boxes), INI entries, registry keys and DLL registrations.
#include "uninstall/uninstall_engine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include "common/path_helpers.h"
#include "common/registry_helpers.h"
#include "common/wide_calls.h"
#include "startup/globals.h"
#include "support/code_page.h"
#include "support/installed_items.h"
#include "support/message_boxes.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "translations/translations.h"
#include "uninstall/removal_report.h"
#include "uninstall/uninstall_logger.h"

using namespace testing_support;

namespace {

const char kCatalogue[] =
    "[Strings]\r\n"
    "FOLDER_CONTAINS_NEW_FILES_OR_SUBFOLDERS=New files in|%s|Delete them?\r\n"
    "FOLDER_CONTAINS_LOCKED_FILES_OR_SUBFOLDERS=Could not remove all of %s.\r\n"
    "DELETING_INSTALLED_FILES_AND_FOLDERS=Removing files\r\n";

class UninstallEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteWholeFile(m_catalogue, kCatalogue));
        ASSERT_EQ(1, g_translations.SetFile(m_catalogue.c_str()));
        m_dir = m_work / "App";
    }
    void TearDown() override
    {
        g_translations.SetFile(nullptr);
        DeleteKeyTree(HKEY_CURRENT_USER, m_testKey.c_str());
    }

    // Reverses a log with this text, answering the folder questions with answers; the boxes
    // shown go to m_seen.
    int Undo(const std::string& log, std::vector<std::string> answers = {},
             std::vector<std::string> keep = {})
    {
        EXPECT_TRUE(WriteWholeFile(m_log, log));
        CUninstallLogger logger;
        EXPECT_EQ(1, logger.OpenLog(m_log.c_str()));
        std::vector<const char*> keepList;
        for (const std::string& path : keep)
            keepList.push_back(path.c_str());
        MessageBoxAnswerer answerer(answers);
        int result = logger.UndoLog(keepList.empty() ? nullptr : keepList.data(),
                                    static_cast<int>(keepList.size()));
        m_seen = answerer.Seen();
        std::string after;
        EXPECT_TRUE(ReadWholeFile(m_log, &after));
        EXPECT_EQ(log, after) << "the reversal leaves the log as it is";
        return result;
    }

    // Files (with content "x") and folders (names ending in "\") below the scratch folder.
    void Make(std::initializer_list<const char*> paths)
    {
        for (const char* path : paths) {
            std::string full = m_work / path;
            if (full.back() == '\\')
                ASSERT_TRUE(CreateDirectoryA(full.c_str(), NULL)) << path;
            else
                ASSERT_TRUE(WriteWholeFile(full, "x")) << path;
        }
    }

    std::string Tree() const { return ListTree(m_work.Path()); }

    ScratchFolder m_work;
    ScratchFolder m_private;
    std::string m_dir;
    std::string m_log = m_private / "Uninstall.log";
    std::string m_catalogue = m_private / "Translations.ini";
    std::string m_testKey = "Software\\QuarrixEngineTest" + std::to_string(GetCurrentProcessId());
    std::vector<SeenMessageBox> m_seen;
};

std::string Record(const char* prefix, const std::string& value)
{
    return std::string(prefix) + value + "\n";
}

// The folder question as the fixture catalogue words it, with the count and the names below.
std::string Asked(const std::string& folder, std::initializer_list<const char*> names)
{
    std::string text = "New files in\n" + folder + "\nDelete them?\n\nFiles that Setup did not install (" +
                       std::to_string(names.size()) + "):";
    for (const char* name : names)
        text += std::string("\n    ") + name;
    return text;
}

}  // namespace

TEST_F(UninstallEngineTest, ReadsCompleteLinesOnly)
{
    const struct {
        const char* name;
        std::string log;
        int result;
        std::string left;
    } cases[] = {
        {"empty log", "", 1, "a b"},
        {"no line feed at all", "FileCreated=" + (m_work / "a"), 0, "a b"},
        {"last line without line feed",
         Record("FileCreated=", m_work / "a") + "FileCreated=" + (m_work / "b"), 1, "b"},
        {"empty and unknown lines skipped",
         "\n" + Record("FileCreated=", m_work / "a") + "\n\nShortcutCreated=x\n" +
             Record("FileCreated=", m_work / "b") + "\n",
         1, ""},
        {"only line feeds", "\n\n", 1, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make({"a", "b"});
        EXPECT_EQ(c.result, Undo(c.log));
        EXPECT_EQ(c.left, Tree());
        EXPECT_EQ("", Describe(m_seen));
        RemoveTree(m_work / "a");
        RemoveTree(m_work / "b");
    }
}

// The walk goes from the last record to the first, so a folder's files are gone before the
// folder is looked at; a folder recorded after its file finds the file and asks.
TEST_F(UninstallEngineTest, UndoesLastRecordFirst)
{
    Make({"App\\", "App\\f.txt"});
    EXPECT_EQ(1, Undo(Record("DirectoryCreated=", m_dir) + Record("FileCreated=", m_dir + "\\f.txt")));
    EXPECT_EQ("", Tree());
    EXPECT_EQ("", Describe(m_seen));

    Make({"App\\", "App\\f.txt"});
    EXPECT_EQ(1, Undo(Record("FileCreated=", m_dir + "\\f.txt") + Record("DirectoryCreated=", m_dir),
                      {"No"}));
    EXPECT_EQ("App\\", Tree());
    ASSERT_EQ(1u, m_seen.size());
    EXPECT_EQ("Removing files", m_seen[0].caption);
    EXPECT_EQ(Asked(m_dir, {"f.txt"}), m_seen[0].text);
    EXPECT_EQ("question", m_seen[0].icon);
    EXPECT_EQ("Yes No", m_seen[0].buttons);
}

TEST_F(UninstallEngineTest, AsksBeforeDeletingNewContent)
{
    const std::string log = Record("DirectoryCreated=", m_dir) +
                            Record("DirectoryCreated=", m_dir + "\\Docs") +
                            Record("FileCreated=", m_dir + "\\Docs\\guide.txt") +
                            Record("FileCreated=", m_dir + "\\app.exe");
    const struct {
        const char* answer;
        std::string left;
        std::string second;  // the question about App
    } cases[] = {
        {"No", "App\\ App\\Docs\\ App\\Docs\\mine.txt App\\notes\\ App\\notes\\n.txt",
         Asked(m_dir, {"Docs\\mine.txt", "notes\\n.txt"})},
        {"Yes", "", Asked(m_dir, {"notes\\n.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Make({"App\\", "App\\app.exe", "App\\Docs\\", "App\\Docs\\guide.txt", "App\\Docs\\mine.txt",
              "App\\notes\\", "App\\notes\\n.txt"});
        EXPECT_EQ(1, Undo(log, {c.answer, c.answer}));
        EXPECT_EQ(c.left, Tree());
        // Inner folders first: Docs, then App, which still holds the user's notes.
        ASSERT_EQ(2u, m_seen.size()) << Describe(m_seen);
        EXPECT_EQ(Asked(m_dir + "\\Docs", {"mine.txt"}), m_seen[0].text);
        EXPECT_EQ(c.second, m_seen[1].text);
        RemoveTree(m_dir);
    }
}

// A file that cannot be deleted stays with every folder above it, and without a report (the
// installer's roll-back) the folder of the record gets one warning; a FileCreated record for
// such a file fails silently. Read-only, hidden and system files go like the others.
TEST_F(UninstallEngineTest, WarnsOnceWhenAFolderCannotBeRemovedWhole)
{
    const struct {
        const char* name;
        const char* stuck;
        bool locked;
        DWORD attributes;
        std::string left;
    } cases[] = {
        {"locked file deep inside", "App\\Sub\\Deep\\mine.dat", true, 0,
         "App\\ App\\Sub\\ App\\Sub\\Deep\\ App\\Sub\\Deep\\mine.dat"},
        {"locked installed file", "App\\app.exe", true, 0, "App\\ App\\app.exe"},
        {"read-only file deep inside", "App\\Sub\\Deep\\mine.dat", false, FILE_ATTRIBUTE_READONLY, ""},
        {"read-only installed file", "App\\app.exe", false, FILE_ATTRIBUTE_READONLY, ""},
        {"hidden system installed file", "App\\app.exe", false,
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make({"App\\", "App\\a.txt", "App\\app.exe", "App\\Sub\\", "App\\Sub\\Deep\\",
              "App\\Sub\\Deep\\mine.dat", "App\\z.txt"});
        const std::string stuck = m_work / c.stuck;
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.locked)
            lock = CreateFileA(stuck.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        else
            ASSERT_TRUE(SetFileAttributesA(stuck.c_str(), c.attributes));

        EXPECT_EQ(1, Undo(Record("DirectoryCreated=", m_dir) + Record("FileCreated=", m_dir + "\\app.exe"),
                          {"Yes"}));
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        EXPECT_EQ(c.left, Tree());
        // A locked app.exe stays from its own record, and is then taken for the user's.
        const std::string asked = c.locked && strcmp(c.stuck, "App\\app.exe") == 0
                                      ? Asked(m_dir, {"a.txt", "app.exe", "Sub\\Deep\\mine.dat", "z.txt"})
                                      : Asked(m_dir, {"a.txt", "Sub\\Deep\\mine.dat", "z.txt"});
        ASSERT_EQ(c.locked ? 2u : 1u, m_seen.size()) << Describe(m_seen);
        EXPECT_EQ(asked, m_seen[0].text);
        if (c.locked) {
            EXPECT_EQ("Removing files", m_seen[1].caption);
            EXPECT_EQ("Could not remove all of " + m_dir + ".", m_seen[1].text);
            EXPECT_EQ("warning", m_seen[1].icon);
            EXPECT_EQ("OK", m_seen[1].buttons);
        }
        SetFileAttributesA(stuck.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveTree(m_dir);
    }
}

// With a report (the uninstaller's), a held file is offered Retry and Skip under the report's
// caption; what stays is noted there, not warned about, and is no file of the user's to ask
// about. Without administrator rights nothing is left for the next restart.
TEST_F(UninstallEngineTest, AReportCollectsWhatStaysAndKeptFolders)
{
    Make({"App\\", "App\\app.exe", "App\\Docs\\", "App\\Docs\\guide.txt", "App\\Docs\\mine.txt"});
    const std::string held = m_dir + "\\app.exe";
    HANDLE lock = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    RemovalReport report;
    report.caption = "Notes Uninstall";
    report.askWhenHeld = true;
    const std::string log = Record("DirectoryCreated=", m_dir) + Record("FileCreated=", held) +
                            Record("DirectoryCreated=", m_dir + "\\Docs") +
                            Record("FileCreated=", m_dir + "\\Docs\\guide.txt");
    ASSERT_TRUE(WriteWholeFile(m_log, log));
    CUninstallLogger logger;
    ASSERT_EQ(1, logger.OpenLog(m_log.c_str()));
    {
        MessageBoxAnswerer answerer({"No", "Retry", "Skip", "No"});
        EXPECT_EQ(1, logger.UndoLog(nullptr, 0, nullptr, &report));
        m_seen = answerer.Seen();
    }
    CloseHandle(lock);
    EXPECT_EQ("App\\ App\\Docs\\ App\\Docs\\mine.txt App\\app.exe", Tree());
    // Docs first, then the held file twice, then App, which holds the kept Docs.
    ASSERT_EQ(4u, m_seen.size()) << Describe(m_seen);
    EXPECT_EQ("Notes Uninstall", m_seen[0].caption);
    EXPECT_EQ(Asked(m_dir + "\\Docs", {"mine.txt"}), m_seen[0].text);
    EXPECT_EQ("Yes No", m_seen[0].buttons);
    for (int i : {1, 2}) {
        EXPECT_EQ("Notes Uninstall", m_seen[i].caption);
        EXPECT_EQ("The file\n" + held + "\nis in use by another program.\n\nClose that program and click Retry, or "
                  "click Skip to leave the file for now.",
                  m_seen[i].text);
        EXPECT_EQ("Retry Skip", m_seen[i].buttons);
    }
    EXPECT_EQ(Asked(m_dir, {"Docs\\mine.txt"}), m_seen[3].text);
    EXPECT_EQ(held + "\n", std::string(report.remaining.Text()));
    EXPECT_EQ("", std::string(report.atRestart.Text()));
    EXPECT_EQ(m_dir + "\\Docs\n" + m_dir + "\n", std::string(report.keptForUser.Text()));
    EXPECT_FALSE(report.AllRemoved());
    RemoveTree(m_dir);
}

TEST_F(UninstallEngineTest, KeepsTheUninstallersFilesWithoutAWord)
{
    Make({"App\\", "App\\Uninstall.exe", "App\\Uninstall.log", "App\\Translations.ini", "App\\app.exe",
          "App\\Data\\", "App\\Data\\d.bin"});
    // Kept paths are compared without regard to case.
    const std::vector<std::string> keep = {m_dir + "\\UNINSTALL.EXE", m_dir + "\\Uninstall.log",
                                           m_dir + "\\translations.ini"};
    EXPECT_EQ(1, Undo(Record("DirectoryCreated=", m_dir) + Record("FileCreated=", m_dir + "\\app.exe") +
                          Record("DirectoryCreated=", m_dir + "\\Data") +
                          Record("FileCreated=", m_dir + "\\Data\\d.bin"),
                      {}, keep));
    EXPECT_EQ("App\\ App\\Translations.ini App\\Uninstall.exe App\\Uninstall.log", Tree());
    EXPECT_EQ("", Describe(m_seen));
}

// An installation two levels deep (vendor and product folders, both created) leaves only the
// uninstaller's files below the vendor folder: that is nothing of the user's to ask about.
TEST_F(UninstallEngineTest, SubfoldersHoldingOnlyKeptFilesAreNoNewContent)
{
    const std::string vendor = m_work / "Vendor";
    const std::string product = vendor + "\\Product";
    const std::vector<std::string> keep = {product + "\\Uninstall.exe", product + "\\Uninstall.log",
                                           product + "\\Translations.ini"};
    const std::string log = Record("DirectoryCreated=", vendor) + Record("DirectoryCreated=", product) +
                            Record("FileCreated=", product + "\\app.exe");
    const struct {
        const char* name;
        std::initializer_list<const char*> extra;
        size_t questions;
        std::string left;
    } cases[] = {
        {"only kept files below", {}, 0,
         "Vendor\\ Vendor\\Product\\ Vendor\\Product\\Translations.ini Vendor\\Product\\Uninstall.exe "
         "Vendor\\Product\\Uninstall.log"},
        {"empty folders below", {"Vendor\\Product\\Empty\\", "Vendor\\Old\\", "Vendor\\Old\\Older\\"}, 0,
         "Vendor\\ Vendor\\Product\\ Vendor\\Product\\Translations.ini Vendor\\Product\\Uninstall.exe "
         "Vendor\\Product\\Uninstall.log"},
        {"a user file two levels down", {"Vendor\\Other\\", "Vendor\\Other\\Deeper\\", "Vendor\\Other\\Deeper\\u.txt"},
         1,
         "Vendor\\ Vendor\\Other\\ Vendor\\Other\\Deeper\\ Vendor\\Other\\Deeper\\u.txt Vendor\\Product\\ "
         "Vendor\\Product\\Translations.ini Vendor\\Product\\Uninstall.exe Vendor\\Product\\Uninstall.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make({"Vendor\\", "Vendor\\Product\\", "Vendor\\Product\\app.exe", "Vendor\\Product\\Uninstall.exe",
              "Vendor\\Product\\Uninstall.log", "Vendor\\Product\\Translations.ini"});
        Make(c.extra);
        EXPECT_EQ(1, Undo(log, {"No"}, keep));
        EXPECT_EQ(c.left, Tree());
        ASSERT_EQ(c.questions, m_seen.size()) << Describe(m_seen);
        if (c.questions)
            EXPECT_EQ(Asked(vendor, {"Other\\Deeper\\u.txt"}), m_seen[0].text);
        RemoveTree(vendor);
    }
}

TEST_F(UninstallEngineTest, RemovesIniEntriesAndKeyTrees)
{
    const std::string ini = m_work / "app.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Mine", "1", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Theirs", "2", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Paths", "key,with,commas", "3", ini.c_str()));
    const std::string product = m_testKey + "\\Vendor\\Product";
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, (product + "\\A\\B").c_str(), "v", "1"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, (product + "\\C").c_str(), "v", "1"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, (m_testKey + "\\Vendor\\Other").c_str(), "v", "1"));

    EXPECT_EQ(1, Undo(Record("IniFileEntryAdded=", ini + ",Options,Mine") +
                      Record("IniFileEntryAdded=", ini + ",Paths,key,with,commas") +
                      Record("SysRegSectionAdded=", "HKEY_CURRENT_USER/" + m_testKey + "/Vendor/Product")));
    char value[16];
    GetPrivateProfileStringA("Options", "Mine", "gone", value, sizeof value, ini.c_str());
    EXPECT_STREQ("gone", value);
    GetPrivateProfileStringA("Options", "Theirs", "gone", value, sizeof value, ini.c_str());
    EXPECT_STREQ("2", value);
    GetPrivateProfileStringA("Paths", "key,with,commas", "gone", value, sizeof value, ini.c_str());
    EXPECT_STREQ("gone", value);

    HKEY key = OpenKeyPath(HKEY_CURRENT_USER, (m_testKey + "/Vendor/Product").c_str(), KEY_READ);
    EXPECT_EQ(nullptr, key);
    key = OpenKeyPath(HKEY_CURRENT_USER, (m_testKey + "/Vendor/Other").c_str(), KEY_READ);
    EXPECT_NE(nullptr, key);
    RegCloseKey(key);
}

// HKEY_USERS cannot be reversed: the walk stops there, after the records behind it.
TEST_F(UninstallEngineTest, AMalformedRecordStopsTheWalk)
{
    const char* const bad[] = {
        "SysRegSectionAdded=HKEY_USERS/.DEFAULT/Software/Vendor",
        "SysRegSectionAdded=HKEY_CURRENT_USER",
        "IniFileEntryAdded=C:\\a.ini,Section",
        "DirectoryCreated=relative\\folder",
    };
    for (const char* record : bad) {
        SCOPED_TRACE(record);
        Make({"before", "after"});
        EXPECT_EQ(0, Undo(Record("FileCreated=", m_work / "before") + record + "\n" +
                          Record("FileCreated=", m_work / "after")));
        EXPECT_EQ("before", Tree());
        RemoveTree(m_work / "before");
    }
}

// An empty level would make a key path name the key above the one meant: levels are joined by
// one "/" before anything is deleted, and a path with no level left is refused, which would
// otherwise be a whole root ("HKEY_CURRENT_CONFIG/"; the small root keeps a regression's damage
// small).
TEST_F(UninstallEngineTest, EmptyKeyLevelsAreDroppedAndABareRootIsRefused)
{
    const std::string key = "Software/QuarrixEngineTest" + std::to_string(GetCurrentProcessId());
    for (const std::string& path : {"HKEY_CURRENT_CONFIG/", "HKEY_CURRENT_CONFIG//", "HKEY_CURRENT_CONFIG/\\/"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_CONFIG, (key + "/Keep").c_str(), "v", "1"));
        Make({"before", "after"});
        EXPECT_EQ(0, Undo(Record("FileCreated=", m_work / "before") + Record("SysRegSectionAdded=", path) +
                          Record("FileCreated=", m_work / "after")));
        EXPECT_EQ("before", Tree());
        HKEY kept = OpenKeyPath(HKEY_CURRENT_CONFIG, (key + "/Keep").c_str(), KEY_READ);
        EXPECT_NE(nullptr, kept);
        if (kept)
            RegCloseKey(kept);
        RemoveTree(m_work / "before");
    }
    for (const std::string& path : {"HKEY_CURRENT_CONFIG/" + key + "/Gone/", "HKEY_CURRENT_CONFIG/" + key + "//Gone",
                                    "HKEY_CURRENT_CONFIG/" + key + "\\Gone\\"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(WriteRegString(HKEY_CURRENT_CONFIG, (key + "/Gone/Below").c_str(), "v", "1"));
        EXPECT_EQ(1, Undo(Record("SysRegSectionAdded=", path)));
        HKEY gone = OpenKeyPath(HKEY_CURRENT_CONFIG, (key + "/Gone").c_str(), KEY_READ);
        EXPECT_EQ(nullptr, gone);
        if (gone)
            RegCloseKey(gone);
        HKEY kept = OpenKeyPath(HKEY_CURRENT_CONFIG, (key + "/Keep").c_str(), KEY_READ);
        EXPECT_NE(nullptr, kept) << "only the key named goes";
        if (kept)
            RegCloseKey(kept);
    }
    DeleteKeyTree(HKEY_CURRENT_CONFIG, key.c_str());
}

// QUARRIX_ENGINE_DRIVE and QUARRIX_ENGINE_SHARE name a drive and a share that the test run maps
// onto scratch folders: a folder record naming either root is refused before anything is
// asked or deleted, even when the answer would be Yes.
TEST_F(UninstallEngineTest, RootsOfDrivesAndSharesAreRefused)
{
    const char* drive = getenv("QUARRIX_ENGINE_DRIVE");
    const char* share = getenv("QUARRIX_ENGINE_SHARE");
    ASSERT_TRUE(drive && share) << "the test run maps a drive and a share for this case";
    const std::string roots[] = {std::string(drive) + "\\", drive, std::string(drive) + "/",
                                 std::string(drive) + "\\..", share, std::string(share) + "\\",
                                 std::string(share) + "\\Folder\\.."};
    for (const std::string& root : {std::string(drive) + "\\", std::string(share)})
        ASSERT_TRUE(CreateFolderPath((root + "\\Folder").c_str(), nullptr) &&
                    WriteWholeFile(root + "\\Folder\\user.txt", "x") &&
                    WriteWholeFile(root + "\\user.txt", "x"));
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        Make({"before", "after"});
        EXPECT_EQ(0, Undo(Record("FileCreated=", m_work / "before") + Record("DirectoryCreated=", root) +
                          Record("FileCreated=", m_work / "after"),
                          {"Yes"}));
        EXPECT_EQ("before", Tree());
        EXPECT_EQ("", Describe(m_seen));
        EXPECT_EQ("Folder\\ Folder\\user.txt user.txt", ListTree(std::string(drive) + "\\"));
        EXPECT_EQ("Folder\\ Folder\\user.txt user.txt", ListTree(share));
        RemoveTree(m_work / "before");
    }
    for (const std::string& root : {std::string(drive) + "\\", std::string(share)}) {
        RemoveTree(root + "\\Folder");
        DeleteFileA((root + "\\user.txt").c_str());
    }
}

// Values come back with their earlier data or go; a created key goes once nothing is left in
// it, innermost first, and a key that holds anything else stays.
TEST_F(UninstallEngineTest, PutsBackRegistryAndIniValuesAndRemovesEmptyCreatedKeys)
{
    const std::string ini = m_work / "app.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Mine", "new", ini.c_str()));
    const std::string vendor = m_testKey + "/Vendor";
    const std::string shared = m_testKey + "/Shared";
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, (vendor + "/Product").c_str(), "Version", "2"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, (shared + "/Product").c_str(), "Version", "2"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, shared.c_str(), "Theirs", "x"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, m_testKey.c_str(), "Name", "new"));
    const std::string user = "HKEY_CURRENT_USER/";

    EXPECT_EQ(1, Undo(Record("IniValueReplaced=", ini + ",Options,Mine=old, with = and ,") +
                      Record("RegValueReplaced=", user + m_testKey + "/Name=1," + "6f6c6400") +
                      Record("RegKeyCreated=", user + vendor) + Record("RegKeyCreated=", user + vendor + "/Product") +
                      Record("RegValueAdded=", user + vendor + "/Product/Version") +
                      Record("RegKeyCreated=", user + shared) + Record("RegKeyCreated=", user + shared + "/Product") +
                      Record("RegValueAdded=", user + shared + "/Product/Version")));
    char value[32];
    GetPrivateProfileStringA("Options", "Mine", "gone", value, sizeof value, ini.c_str());
    EXPECT_STREQ("old, with = and ,", value);
    EXPECT_EQ("old", ReadRegistryValue(HKEY_CURRENT_USER, m_testKey, "Name").data);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, vendor));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, shared + "/Product"));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, shared)) << "it holds a value of someone else's";
}

// A value or INI entry that another program wrote after the installation is that program's:
// it stays as the last writer left it. One that still holds what the installation wrote goes
// back to its earlier text exactly (quotes, any length); a log without the written records (of
// an earlier version of this program) is undone as before.
TEST_F(UninstallEngineTest, UndoesOnlyWhatStillHoldsWhatTheInstallationWrote)
{
    const std::string ini = m_work / "shared.ini";
    const std::string longText(5000, 'v');
    ASSERT_TRUE(WriteWholeFile(ini, "[S]\r\nA=theirs\r\nB=\"mine\"\r\nC=mine\r\nD=mine\r\n[New]\r\nK=1\r\n"));
    const std::string created = m_work / "created.ini";
    const std::string createdShared = m_work / "created-shared.ini";
    ASSERT_TRUE(WriteWholeFile(created, "[T]\r\nK=1\r\n"));
    ASSERT_TRUE(WriteWholeFile(createdShared, "[T]\r\nK=1\r\nTheirs=2\r\n"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, m_testKey.c_str(), "Theirs", "theirs"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, m_testKey.c_str(), "Mine", "mine"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, m_testKey.c_str(), "OldLog", "mine"));
    const std::string value = "HKEY_CURRENT_USER/" + m_testKey + "/";
    const std::string mine = "1,6d696e6500";  // "mine" and its NUL, as REG_SZ

    EXPECT_EQ(1, Undo(Record("IniFileEntryAdded=", ini + ",S,A") + Record("IniValueWritten=", ini + ",S,A=mine") +
                      Record("IniValueReplaced=", ini + ",S,B=\"Old Title\"") +
                      Record("IniValueWritten=", ini + ",S,B=\"mine\"") +
                      Record("IniValueReplaced=", ini + ",S,C=" + longText) + Record("IniValueWritten=", ini + ",S,C=mine") +
                      Record("IniFileEntryAdded=", ini + ",S,D") +
                      Record("IniSectionAdded=", ini + ",New") + Record("IniFileEntryAdded=", ini + ",New,K") +
                      Record("IniValueWritten=", ini + ",New,K=1") +
                      Record("IniFileCreated=", created) + Record("IniSectionAdded=", created + ",T") +
                      Record("IniFileEntryAdded=", created + ",T,K") + Record("IniValueWritten=", created + ",T,K=1") +
                      Record("IniFileCreated=", createdShared) + Record("IniSectionAdded=", createdShared + ",T") +
                      Record("IniFileEntryAdded=", createdShared + ",T,K") +
                      Record("IniValueWritten=", createdShared + ",T,K=1") +
                      Record("RegValueAdded=", value + "Theirs") + Record("RegValueWritten=", value + "Theirs=" + mine) +
                      Record("RegValueReplaced=", value + "Mine=1,6f6c6400") +
                      Record("RegValueWritten=", value + "Mine=" + mine) + Record("RegValueAdded=", value + "OldLog")));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(ini, &text));
    EXPECT_EQ("[S]\r\nA=theirs\r\nB=\"Old Title\"\r\nC=" + longText + "\r\n", text);
    EXPECT_FALSE(FileExists(created.c_str())) << "nothing is left in it";
    EXPECT_EQ("2", ReadIniValue(createdShared, "T", "Theirs"));
    EXPECT_EQ("<missing>", ReadIniValue(createdShared, "T", "K"));
    EXPECT_EQ("theirs", ReadRegistryValue(HKEY_CURRENT_USER, m_testKey, "Theirs").data);
    EXPECT_EQ("old", ReadRegistryValue(HKEY_CURRENT_USER, m_testKey, "Mine").data);
    EXPECT_EQ(REG_NONE, ReadRegistryValue(HKEY_CURRENT_USER, m_testKey, "OldLog").type);
}

TEST_F(UninstallEngineTest, UnregistersDllsFromTheirOwnFolder)
{
    DllCallRecorder recorder(m_private / "calls.txt");
    Make({"App\\", "App\\Bin\\"});
    const std::string server = CopyTestDll(kComServerDll, m_dir);
    const std::string registerOnly = CopyTestDll(kRegisterOnlyDll, m_dir);
    const std::string dependent = CopyTestDll(kDependentDll, m_dir + "\\Bin");
    const std::string sibling = CopyTestDll(kSiblingDll, m_dir + "\\Bin");
    ASSERT_FALSE(server.empty() || registerOnly.empty() || dependent.empty() || sibling.empty());
    // A sibling beside the program that undoes the log must not be the one loaded.
    char program[MAX_PATH];
    GetModuleFileNameA(NULL, program, MAX_PATH);
    *strrchr(program, '\\') = '\0';
    const std::string decoy = CopyTestDll(kSiblingDll, program);
    ASSERT_FALSE(decoy.empty());

    const int result = Undo(Record("FileCreated=", m_work / "first.txt") + Record("DllRegistered=", server) +
                            Record("DllRegistered=", registerOnly) + Record("DllRegistered=", dependent) +
                            Record("DllRegistered=", m_dir + "\\missing.dll"));
    DeleteFileA(decoy.c_str());
    EXPECT_EQ(1, result);
    EXPECT_EQ((std::vector<std::string>{"DllUnregisterServer|" + dependent + "|" + sibling,
                                        "DllUnregisterServer|" + server}),
              recorder.Calls());
    // Every DLL was freed again: none stays loaded, and each file can go.
    for (const std::string& dll : {server, registerOnly, dependent, sibling}) {
        EXPECT_EQ(nullptr, GetModuleHandleA(dll.c_str())) << dll;
        EXPECT_TRUE(DeleteFileA(dll.c_str())) << dll;
    }
}

// A roll-back of an upgrade unregisters the run's DLL, puts the earlier file back and registers
// that one again.
TEST_F(UninstallEngineTest, ARestoredDllIsRegisteredAgain)
{
    DllCallRecorder recorder(m_private / "calls.txt");
    Make({"App\\"});
    const std::string server = CopyTestDll(kComServerDll, m_dir);
    const std::string kept = CopyTestDll(kComServerDll, m_dir, "~qx1.tmp");
    ASSERT_FALSE(server.empty() || kept.empty());

    EXPECT_EQ(1, Undo(Record("FileReplaced=", server + "|" + kept + "|20") + Record("DllRegistered=", server)));
    EXPECT_EQ((std::vector<std::string>{"DllUnregisterServer|" + server, "DllRegisterServer|" + server}),
              recorder.Calls());
    EXPECT_FALSE(PathExists(kept));
    EXPECT_TRUE(PathExists(server));
}

// Records of a 64-bit product on 32-bit Windows (a log carried there, say): the mark changes
// nothing where there is no other view, and a 32-bit DLL is still called in this process.
TEST_F(UninstallEngineTest, MarkedRecordsAreReversedLikeTheOthers)
{
    DllCallRecorder recorder(m_private / "calls.txt");
    Make({"App\\", "a.txt"});
    const std::string server = CopyTestDll(kComServerDll, m_dir);
    const std::string kept = CopyTestDll(kComServerDll, m_dir, "~qx1.tmp");
    ASSERT_FALSE(server.empty() || kept.empty());
    const std::string ini = m_work / "app.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Mine", "new", ini.c_str()));
    const std::string product = m_testKey + "/Product";
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, product.c_str(), "Version", "2"));
    const std::string user = "HKEY_CURRENT_USER/";

    EXPECT_EQ(1, Undo(Record("x64:FileCreated=", m_work / "a.txt") +
                      Record("x64:FileReplaced=", server + "|" + kept + "|20") +
                      Record("x64:DllRegistered=", server) +
                      Record("x64:IniFileEntryAdded=", ini + ",Options,Mine") +
                      Record("x64:RegKeyCreated=", user + m_testKey) + Record("x64:RegKeyCreated=", user + product) +
                      Record("x64:RegValueAdded=", user + product + "/Version")));
    EXPECT_EQ((std::vector<std::string>{"DllUnregisterServer|" + server, "DllRegisterServer|" + server}),
              recorder.Calls());
    char value[32];
    GetPrivateProfileStringA("Options", "Mine", "gone", value, sizeof value, ini.c_str());
    EXPECT_STREQ("gone", value);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, m_testKey));
    EXPECT_EQ(Tree(), "App\\ App\\test_com_server.dll app.ini") << "the earlier DLL back in its place";
}

// An uninstallation undone twice: the second walk finds everything gone, changes nothing and
// asks nothing, and calls no DLL (its file went after its unregistration).
TEST_F(UninstallEngineTest, ASecondReversalChangesNothing)
{
    DllCallRecorder recorder(m_private / "calls.txt");
    Make({"App\\", "App\\app.exe", "App\\Uninstall.exe", "App\\mine.txt"});
    const std::string dll = CopyTestDll(kComServerDll, m_dir);
    const std::string ini = m_work / "app.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("Options", "Mine", "1", ini.c_str()));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, (m_testKey + "\\Product").c_str(), "v", "1"));
    const std::string log = Record("DirectoryCreated=", m_dir) + Record("FileCreated=", m_dir + "\\app.exe") +
                            Record("FileCreated=", dll) + Record("FileCreated=", ini) +
                            Record("IniFileEntryAdded=", ini + ",Options,Mine") +
                            Record("SysRegSectionAdded=", "HKEY_CURRENT_USER/" + m_testKey + "/Product") +
                            Record("DllRegistered=", dll);
    const std::vector<std::string> keep = {m_dir + "\\Uninstall.exe"};

    EXPECT_EQ(1, Undo(log, {"No"}, keep));
    const std::string after = "App\\ App\\Uninstall.exe App\\mine.txt";
    EXPECT_EQ(after, Tree());
    EXPECT_EQ(1u, m_seen.size()) << Describe(m_seen);
    EXPECT_EQ(1u, recorder.Calls().size());

    EXPECT_EQ(1, Undo(log, {}, keep));
    EXPECT_EQ(after, Tree());
    EXPECT_EQ(1u, m_seen.size()) << "the user's own file is asked about again, nothing else";
    EXPECT_EQ(1u, recorder.Calls().size());
    HKEY key = OpenKeyPath(HKEY_CURRENT_USER, (m_testKey + "/Product").c_str(), KEY_READ);
    EXPECT_EQ(nullptr, key);

    // Yes removes the rest; a third walk has nothing left to ask about.
    EXPECT_EQ(1, Undo(log, {"Yes"}, keep));
    EXPECT_EQ("App\\ App\\Uninstall.exe", Tree());
    EXPECT_EQ(1, Undo(log, {}, keep));
    EXPECT_EQ("App\\ App\\Uninstall.exe", Tree());
    EXPECT_EQ("", Describe(m_seen));
}

TEST(UndoLog, NeedsAnOpenLog)
{
    CUninstallLogger logger;
    EXPECT_EQ(0, logger.UndoLog(nullptr, 0));
}

TEST_F(UninstallEngineTest, DeleteFolderTreeResults)
{
    const std::vector<std::string> keep = {m_dir + "\\Sub\\kept.txt"};
    const struct {
        const char* name;
        std::initializer_list<const char*> files;
        bool useKeep;
        bool lock;
        int result;
        std::string left;
    } cases[] = {
        {"missing folder", {}, false, false, 0, ""},
        {"empty folder", {"App\\"}, false, false, 0, ""},
        {"deep tree", {"App\\", "App\\a", "App\\S\\", "App\\S\\T\\", "App\\S\\T\\b", "App\\S\\c", "App\\z"}, false,
         false, 0, ""},
        {"kept file below", {"App\\", "App\\a", "App\\Sub\\", "App\\Sub\\kept.txt", "App\\Sub\\x"}, true, false,
         1, "App\\ App\\Sub\\ App\\Sub\\kept.txt"},
        {"kept path without a keep list", {"App\\", "App\\Sub\\", "App\\Sub\\kept.txt"}, false, false, 0, ""},
        {"locked file", {"App\\", "App\\a", "App\\Sub\\", "App\\Sub\\kept.txt", "App\\Sub\\x", "App\\z"}, true,
         true, 2, "App\\ App\\Sub\\ App\\Sub\\kept.txt App\\Sub\\x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.files);
        HANDLE lock = c.lock ? CreateFileA((m_dir + "\\Sub\\x").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL)
                             : INVALID_HANDLE_VALUE;
        std::vector<const char*> keepList;
        for (const std::string& path : keep)
            keepList.push_back(path.c_str());
        EXPECT_EQ(c.result, DeleteFolderTree(m_dir.c_str(), c.useKeep ? keepList.data() : nullptr,
                                             c.useKeep ? 1 : 0));
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        EXPECT_EQ(c.left, Tree());
        RemoveTree(m_dir);
    }
}

// The uninstaller's own files are kept by their names as Windows compares them: a Cyrillic name
// in the other case is the same file, and two Cyrillic names whose UTF-8 bytes differ only where
// a Western code page has a capital and a small letter (Њ D0 8A, К D0 9A: Š and š) are two.
TEST_F(UninstallEngineTest, KeptNamesBeyondAsciiAreComparedAsWindowsComparesThem)
{
    const std::string lower = m_dir + "\\\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt";  // файл.txt
    const std::string upper = m_dir + "\\\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.TXT";  // ФАЙЛ.TXT
    const std::string nje = m_dir + "\\\xD0\x8A.txt";                             // Њ.txt
    const std::string ka = m_dir + "\\\xD0\x9A.txt";                              // К.txt
    ASSERT_TRUE(CreateDirectoryU(m_dir.c_str(), NULL));
    for (const std::string& path : {lower, nje}) {
        HANDLE file = CreateFileU(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
        CloseHandle(file);
    }
    const char* keep[] = {upper.c_str(), ka.c_str()};
    EXPECT_EQ(1, DeleteFolderTree(m_dir.c_str(), keep, 2));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesU(lower.c_str())) << "kept: the same name in capitals";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesU(nje.c_str())) << "not kept: another letter";
    EXPECT_EQ(0, DeleteFolderTree(m_dir.c_str(), nullptr, 0));
}

// Names that the system reads differently from the way a search lists them ("odd." is read as
// "odd") cannot be deleted by their listed names: they stay, and the walk ends with result 2
// rather than finding them again for ever.
TEST_F(UninstallEngineTest, NamesThatCannotBeAddressedEndTheWalk)
{
    Make({"App\\", "App\\a.txt", "App\\Sub\\", "App\\Sub\\b.txt"});
    for (const char* odd : {"App\\odd.", "App\\Sub\\blank ", "App\\Sub\\blank \\inner."}) {
        const std::string raw = "\\\\?\\" + (m_work / odd);
        ASSERT_TRUE(CreateDirectoryA(raw.c_str(), NULL)) << odd;
    }
    struct Walk {
        std::string folder;
        int result = -1;
        static DWORD WINAPI Run(void* walk)
        {
            auto* self = static_cast<Walk*>(walk);
            self->result = DeleteFolderTree(self->folder.c_str(), nullptr, 0);
            return 0;
        }
    } walk;
    walk.folder = m_dir;
    HANDLE thread = CreateThread(NULL, 0, Walk::Run, &walk, 0, NULL);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000)) << "the walk does not end";
    CloseHandle(thread);
    EXPECT_EQ(2, walk.result);
    EXPECT_EQ("App\\ App\\Sub\\ App\\Sub\\blank \\ App\\Sub\\blank \\inner.\\ App\\odd.\\", Tree());
    for (const char* odd : {"App\\Sub\\blank \\inner.", "App\\Sub\\blank ", "App\\odd."})
        RemoveDirectoryA(("\\\\?\\" + (m_work / odd)).c_str());
}

class DoubleByte : public UninstallEngineTest {
protected:
    void SetUp() override
    {
        UninstallEngineTest::SetUp();
        SKIP_UNLESS_DOUBLE_BYTE(m_work.Path());
    }
};

std::string Utf8Of(const std::string& ansi)
{
    char* utf8 = AnsiToUtf8(ansi.c_str(), -1);
    const std::string text = utf8 ? utf8 : "";
    free(utf8);
    return text;
}

// A character whose trail byte reads as "\".
const std::string kTable = "\x95\x5C";

// An earlier version's log in a double-byte code page is read in it; the program's own files
// are named in UTF-8.
TEST_F(DoubleByte, FolderNamesEndingInATrailByteAreWalked)
{
    const std::string folder = m_work / ("App" + kTable);
    const std::string kept = folder + "\\" + kTable + ".exe";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\Sub" + kTable).c_str(), NULL));
    ASSERT_TRUE(WriteWholeFile(folder + "\\Sub" + kTable + "\\" + kTable, "x"));
    ASSERT_TRUE(WriteWholeFile(kept, "x"));

    EXPECT_EQ(1, Undo(Record("DirectoryCreated=", folder) + Record("DirectoryCreated=", folder + "\\Sub" + kTable) +
                          Record("FileCreated=", folder + "\\Sub" + kTable + "\\" + kTable),
                      {}, {Utf8Of(kept)}));
    EXPECT_EQ("App" + kTable + "\\ App" + kTable + "\\" + kTable + ".exe", Tree());
    EXPECT_EQ("", Describe(m_seen));
}

// What the installation wrote is found for a value whose key and name are written in the other
// case, Cyrillic too, and never for a value of another name.
TEST(WrittenValues, FindsKeysAndNamesAsWindowsComparesThem)
{
    WrittenValues written;
    // Software\Программа\Имя and Software\К\К
    written.Add({UNDO_REGISTRY_WRITTEN, false, "Software\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0",
                 nullptr, "\xD0\x98\xD0\xBC\xD1\x8F", 1, nullptr, 0, nullptr, 0});
    written.Add({UNDO_REGISTRY_WRITTEN, false, "Software\\\xD0\x9A", nullptr, "\xD0\x9A", 1, nullptr, 0, nullptr, 0});
    // SOFTWARE\ПРОГРАММА\ИМЯ
    const UndoRecord same = {UNDO_REGISTRY_VALUE, false,
                             "SOFTWARE\\\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x93\xD0\xA0\xD0\x90\xD0\x9C\xD0\x9C\xD0\x90", nullptr,
                             "\xD0\x98\xD0\x9C\xD0\xAF", 1, nullptr, 0, nullptr, 0};
    // Software\Њ\Њ
    const UndoRecord other = {UNDO_REGISTRY_VALUE, false, "Software\\\xD0\x8A", nullptr, "\xD0\x8A", 1, nullptr, 0, nullptr, 0};
    EXPECT_NE(nullptr, written.Find(same));
    EXPECT_EQ(nullptr, written.Find(other));
}
