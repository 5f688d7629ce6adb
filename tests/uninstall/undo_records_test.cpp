// Reading an uninstall log for its reversal: lines from the last to the first, records and the
// values that are refused because undoing them would remove more than the log names.
#include "uninstall/undo_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> LinesBackward(std::string text, bool* hasLineFeed = nullptr)
{
    ReverseLogLines lines(&text[0], text.size());
    if (hasLineFeed)
        *hasLineFeed = lines.HasLineFeed();
    std::vector<std::string> result;
    while (char* line = lines.Previous())
        result.push_back(line);
    return result;
}

typedef std::vector<std::string> Lines;

}  // namespace

TEST(ReverseLogLines, ReturnsCompleteLinesLastFirst)
{
    const struct {
        std::string text;
        bool hasLineFeed;
        Lines expected;
    } cases[] = {
        {"a\nb\nc\n", true, {"c", "b", "a"}},
        {"a\nb\nunfinished", true, {"b", "a"}},
        {"only unfinished", false, {}},
        {"", false, {}},
        {"\n", true, {}},
        {"\n\nx\n", true, {"x", ""}},
        {"x\n\n", true, {"", "x"}},
        {"one\n", true, {"one"}},
        {std::string("a\0b\nc\n", 6), true, {"c", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool hasLineFeed = false;
        EXPECT_EQ(c.expected, LinesBackward(c.text, &hasLineFeed));
        EXPECT_EQ(c.hasLineFeed, hasLineFeed);
    }
}

TEST(ParseUndoRecord, SplitsEachKindOfRecord)
{
    const struct {
        const char* line;
        UndoRecordKind kind;
        const char* path;
        const char* section;
        const char* key;
        int root;
    } cases[] = {
        {"FileCreated=C:\\App\\a=b.txt", UNDO_FILE, "C:\\App\\a=b.txt", nullptr, nullptr, 0},
        {"FileCreated=", UNDO_FILE, "", nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\Program Files\\App", UNDO_FOLDER, "C:\\Program Files\\App", nullptr, nullptr, 0},
        {"IniFileEntryAdded=C:\\a.ini,S,K", UNDO_INI_ENTRY, "C:\\a.ini", "S", "K", 0},
        {"IniFileEntryAdded=C:\\a.ini,Sec,key,with,commas", UNDO_INI_ENTRY, "C:\\a.ini", "Sec", "key,with,commas", 0},
        {"IniFileEntryAdded=C:\\a.ini,,", UNDO_INI_ENTRY, "C:\\a.ini", "", "", 0},
        {"SysRegSectionAdded=HKEY_CLASSES_ROOT/.qnote", UNDO_REGISTRY_KEY, ".qnote", nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_CURRENT_USER/Software/Vendor", UNDO_REGISTRY_KEY, "Software/Vendor", nullptr, nullptr, 1},
        {"SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/Vendor/Product", UNDO_REGISTRY_KEY,
         "Software/Vendor/Product", nullptr, nullptr, 2},
        {"SysRegSectionAdded=HKEY_CURRENT_CONFIG/Software\\Vendor", UNDO_REGISTRY_KEY, "Software\\Vendor", nullptr, nullptr, 3},
        {"DllRegistered=C:\\App\\server.dll", UNDO_DLL, "C:\\App\\server.dll", nullptr, nullptr, 0},
        // Not records: passed over.
        {"", UNDO_SKIP, nullptr, nullptr, nullptr, 0},
        {"filecreated=C:\\a", UNDO_SKIP, nullptr, nullptr, nullptr, 0},
        {"FileCreated C:\\a", UNDO_SKIP, nullptr, nullptr, nullptr, 0},
        {" FileCreated=C:\\a", UNDO_SKIP, nullptr, nullptr, nullptr, 0},
        {"ShortcutCreated=C:\\a.lnk", UNDO_SKIP, nullptr, nullptr, nullptr, 0},
        // Malformed: the reversal stops.
        {"IniFileEntryAdded=C:\\a.ini", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"IniFileEntryAdded=C:\\a.ini,S", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_CURRENT_USER", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_USERS/.DEFAULT/Software", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=hkey_current_user/Software/Vendor", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKCU/Software/Vendor", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_CURRENT_USER/", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_LOCAL_MACHINE//", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=\\\\server\\share", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=App", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        UndoRecord record = ParseUndoRecord(&line[0]);
        ASSERT_EQ(c.kind, record.kind);
        if (c.kind == UNDO_SKIP || c.kind == UNDO_MALFORMED)
            continue;
        EXPECT_STREQ(c.path, record.path);
        if (c.kind == UNDO_INI_ENTRY) {
            EXPECT_STREQ(c.section, record.section);
            EXPECT_STREQ(c.key, record.key);
        }
        if (c.kind == UNDO_REGISTRY_KEY)
            EXPECT_EQ(c.root, record.root);
    }
}

// A folder record is undone by deleting the folder with everything in it, after one question
// at most: a drive, a share or a folder the path does not really name must never qualify.
TEST(IsRemovableFolderPath, AcceptsOnlyFoldersBelowARootOrShare)
{
    const struct {
        const char* path;
        bool removable;
    } cases[] = {
        {"C:\\Program Files\\App", true},
        {"c:\\a", true},
        {"C:/App", true},
        {"C:\\a\\", true},
        {"C:\\a\\\\b", true},
        {"C:\\a.", true},
        {"C:\\.app", true},
        {"\\\\server\\share\\App", true},
        {"\\\\server\\share\\App\\Sub", true},
        {"//server/share/App", true},
        // Drive roots.
        {"C:\\", false},
        {"C:", false},
        {"C:/", false},
        {"C:\\\\", false},
        {"C:\\.", false},
        // Share roots and servers.
        {"\\\\server\\share", false},
        {"\\\\server\\share\\", false},
        {"\\\\server\\share\\\\", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\", false},
        // Not full paths.
        {"", false},
        {"App", false},
        {"App\\Sub", false},
        {"\\App", false},
        {"C:App", false},
        {"1:\\App", false},
        // Levels that name a parent or nothing.
        {"C:\\..", false},
        {"C:\\App\\..", false},
        {"C:\\App\\..\\..", false},
        {"C:\\App\\.", false},
        {"C:\\...", false},
        {"C:\\ ", false},
        {"C:\\App\\ .", false},
        {"\\\\server\\share\\..", false},
        {"\\\\.\\share\\App", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.removable, IsRemovableFolderPath(c.path)) << c.path;
}

TEST(IsDeletableKeyPath, RefusesEmptyLevels)
{
    const struct {
        const char* keyPath;
        bool deletable;
    } cases[] = {
        {"Software", true},
        {"Software/Vendor/Product", true},
        {"Software\\Vendor", true},
        {" ", true},
        {"", false},
        {"/", false},
        {"//", false},
        {"\\", false},
        {"Software/", false},
        {"/Software", false},
        {"Software//Vendor", false},
        {"Software\\", false},
        {"Software/\\Vendor", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.deletable, IsDeletableKeyPath(c.keyPath)) << c.keyPath;
}
