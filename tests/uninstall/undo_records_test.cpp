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
        {"FileCreated=C:\\App\\..\\Shared\\b.txt", UNDO_FILE, "C:\\Shared\\b.txt", nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\App\\..\\Shared", UNDO_FOLDER, "C:\\Shared", nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\App\\", UNDO_FOLDER, "C:\\App", nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\Program Files\\App", UNDO_FOLDER, "C:\\Program Files\\App", nullptr, nullptr, 0},
        {"IniFileEntryAdded=C:\\a.ini,S,K", UNDO_INI_ENTRY, "C:\\a.ini", "S", "K", 0},
        {"IniFileEntryAdded=C:\\a.ini,Sec,key,with,commas", UNDO_INI_ENTRY, "C:\\a.ini", "Sec", "key,with,commas", 0},
        {"IniFileEntryAdded=C:\\a.ini,,", UNDO_INI_ENTRY, "C:\\a.ini", "", "", 0},
        {"SysRegSectionAdded=HKEY_CLASSES_ROOT/.qnote", UNDO_REGISTRY_KEY, ".qnote", nullptr, nullptr, 0},
        {"SysRegSectionAdded=HKEY_CURRENT_USER/Software/Vendor", UNDO_REGISTRY_KEY, "Software/Vendor", nullptr, nullptr, 1},
        {"SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/Vendor/Product", UNDO_REGISTRY_KEY,
         "Software/Vendor/Product", nullptr, nullptr, 2},
        {"SysRegSectionAdded=HKEY_CURRENT_CONFIG/Software\\Vendor", UNDO_REGISTRY_KEY, "Software/Vendor", nullptr, nullptr, 3},
        {"SysRegSectionAdded=HKEY_CURRENT_USER/Software/Vendor/Product/", UNDO_REGISTRY_KEY, "Software/Vendor/Product",
         nullptr, nullptr, 1},
        {"SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software//Vendor", UNDO_REGISTRY_KEY, "Software/Vendor", nullptr,
         nullptr, 2},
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
        {"FileCreated=", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"FileCreated=b.txt", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=\\\\server\\share", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=App", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\App\\..", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
        {"DirectoryCreated=C:\\...", UNDO_MALFORMED, nullptr, nullptr, nullptr, 0},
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
