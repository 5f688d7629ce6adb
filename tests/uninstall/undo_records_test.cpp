// Reading an uninstall log for its reversal: lines from the last to the first, records and the
// values that are refused because undoing them would remove more than the log names.
#include "uninstall/undo_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the lines that ReverseLogLines returns, last first, until Previous gives null. text is
// taken by value so the reader gets a writable copy, and hasLineFeed, when asked for, receives
// HasLineFeed.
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
    // Only text ended by a line feed is a line: "a\nb\nunfinished" yields b then a, and text
    // without any line feed yields nothing and reports none. An empty line between two line feeds
    // comes back as an empty string.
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
    // The case with an embedded NUL comes back as "a": the reader hands out char pointers, and the
    // string built from one ends at the first NUL, while the line feed after b still ends that
    // line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts false, so a case that expects true shows that LinesBackward set it.
        bool hasLineFeed = false;
        EXPECT_EQ(c.expected, LinesBackward(c.text, &hasLineFeed));
        EXPECT_EQ(c.hasLineFeed, hasLineFeed);
    }
}

TEST(ParseUndoRecord, SplitsEachKindOfRecord)
{
    // The tag before the first "=" chooses the kind, so an "=" inside a path stays in the path.
    // Paths have ".." resolved and a trailing backslash dropped, and INI records split at the
    // first two commas, so a key keeps its commas. Registry roots become numbers, 0 for
    // HKEY_CLASSES_ROOT through 3 for HKEY_CURRENT_CONFIG, with "\" turned into "/" and empty
    // levels dropped.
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
    // Tags match only exactly, at the start of the line and followed by "=", and unknown tags give
    // UNDO_SKIP. A known tag is UNDO_MALFORMED when it has missing fields, an unlisted or
    // abbreviated root, or no key left, or when its path is empty, relative, or a drive or share
    // root, or resolves to one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // ParseUndoRecord takes a writable char*, so each literal is copied into a string first.
        std::string line = c.line;
        UndoRecord record = ParseUndoRecord(&line[0]);
        ASSERT_EQ(c.kind, record.kind);
        // Neither kind carries fields to check.
        if (c.kind == UNDO_SKIP || c.kind == UNDO_MALFORMED)
            continue;
        EXPECT_STREQ(c.path, record.path);
        if (c.kind == UNDO_INI_ENTRY) {
            EXPECT_STREQ(c.section, record.section);
            EXPECT_STREQ(c.key, record.key);
        }
        // Only registry keys carry a root.
        if (c.kind == UNDO_REGISTRY_KEY)
            EXPECT_EQ(c.root, record.root);
    }
}

TEST(ParseUndoRecord, SplitsTheRecordsThatPutThingsBack)
{
    // File records split at "|" into the path, the kept copy and hexadecimal attributes ("20"
    // gives 0x20, "a1" gives 0xa1); FileKept and FileRemoved parse as FileReplaced. Value data is
    // everything after the "=" that ends the key, commas and "=" included.
    const struct {
        const char* line;
        UndoRecordKind kind;
        const char* path;
        const char* kept;     // or the INI section
        const char* key;      // the INI key, the value name
        std::string data;
        // The attributes of file records, or the registry type written before the comma of a
        // value's data.
        unsigned long number;
        int root;
    } cases[] = {
        {"FileReplaced=C:\\App\\a.txt|C:\\App\\~qx1.tmp|20", UNDO_FILE_REPLACED, "C:\\App\\a.txt", "C:\\App\\~qx1.tmp",
         nullptr, "", 0x20, 0},
        {"FileReplaced=C:\\A=B\\a.txt|C:\\A=B\\~qxF.tmp|a1", UNDO_FILE_REPLACED, "C:\\A=B\\a.txt", "C:\\A=B\\~qxF.tmp",
         nullptr, "", 0xa1, 0},
        {"FileKept=C:\\a.ini|C:\\~qx2.tmp|0", UNDO_FILE_REPLACED, "C:\\a.ini", "C:\\~qx2.tmp", nullptr, "", 0, 0},
        {"IniValueReplaced=C:\\a.ini,S,K=old, with = and ,", UNDO_INI_REPLACED, "C:\\a.ini", "S", "K",
         "old, with = and ,", 0, 0},
        {"IniValueReplaced=C:\\a.ini,S,K=", UNDO_INI_REPLACED, "C:\\a.ini", "S", "K", "", 0, 0},
        {"RegKeyCreated=HKEY_LOCAL_MACHINE/Software/Vendor", UNDO_REGISTRY_CREATED, "Software/Vendor", nullptr, nullptr,
         "", 0, 2},
        {"RegValueAdded=HKEY_CURRENT_USER/Software/Vendor/Version", UNDO_REGISTRY_VALUE, "Software/Vendor", nullptr,
         "Version", "", 0, 1},
        {"RegValueAdded=HKEY_CURRENT_USER/Software/Vendor/", UNDO_REGISTRY_VALUE, "Software/Vendor", nullptr, "", "",
         0, 1},
        {"RegValueReplaced=HKEY_LOCAL_MACHINE/Software/V/Count=4,2a000000", UNDO_REGISTRY_REPLACED, "Software/V",
         nullptr, "Count", std::string("\x2a\0\0\0", 4), 4, 2},
        {"RegValueReplaced=HKEY_CLASSES_ROOT/.q/Name=1,4100", UNDO_REGISTRY_REPLACED, ".q", nullptr, "Name",
         std::string("A\0", 2), 1, 0},
        {"RegValueReplaced=HKEY_CLASSES_ROOT/.q/Name=1,", UNDO_REGISTRY_REPLACED, ".q", nullptr, "Name", "", 1, 0},
        // What the installation wrote, for the uninstaller to check; what an upgrade took away.
        {"IniValueWritten=C:\\a=b\\a.ini,S=T,K=\"Two words\"", UNDO_INI_WRITTEN, "C:\\a=b\\a.ini", "S=T", "K",
         "\"Two words\"", 0, 0},
        {"IniEntryRemoved=C:\\a.ini,S,K=1", UNDO_INI_REPLACED, "C:\\a.ini", "S", "K", "1", 0, 0},
        {"IniSectionAdded=C:\\a.ini,S", UNDO_INI_SECTION, "C:\\a.ini", "S", nullptr, "", 0, 0},
        {"IniFileCreated=C:\\App\\a.ini", UNDO_INI_FILE, "C:\\App\\a.ini", nullptr, nullptr, "", 0, 0},
        {"RegValueWritten=HKEY_CURRENT_USER/Software/V/N=1,3100", UNDO_REGISTRY_WRITTEN, "Software/V", nullptr, "N",
         std::string("1\0", 2), 1, 1},
        {"RegValueRemoved=HKEY_CURRENT_USER/Software/V/N=4,01000000", UNDO_REGISTRY_REPLACED, "Software/V", nullptr,
         "N", std::string("\1\0\0\0", 4), 4, 1},
        {"RegKeyRemoved=HKEY_CURRENT_USER/Software/V/Old", UNDO_REGISTRY_REMOVED, "Software/V/Old", nullptr, nullptr,
         "", 0, 1},
        {"FileRemoved=C:\\App\\old.txt|C:\\App\\~qx3.tmp|20", UNDO_FILE_REPLACED, "C:\\App\\old.txt",
         "C:\\App\\~qx3.tmp", nullptr, "", 0x20, 0},
        {"DirectoryRemoved=C:\\App\\old", UNDO_FOLDER_REMOVED, "C:\\App\\old", nullptr, nullptr, "", 0, 0},
        // Malformed: the reversal stops.
        {"IniValueWritten=C:\\a.ini,S,K", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"IniSectionAdded=C:\\a.ini", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegValueWritten=HKEY_CURRENT_USER/Software/V/N", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"FileReplaced=C:\\a.txt|C:\\~qx1.tmp", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"FileReplaced=C:\\a.txt||20", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"FileReplaced=C:\\a.txt|C:\\~qx1.tmp|2x", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"IniValueReplaced=C:\\a.ini,S,K", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"IniValueReplaced=C:\\a.ini,K=v", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegKeyCreated=HKEY_USERS/Software", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegKeyCreated=HKEY_CURRENT_USER/Software//Vendor/", UNDO_REGISTRY_CREATED, "Software/Vendor", nullptr,
         nullptr, "", 0, 1},
        {"RegValueAdded=HKEY_CURRENT_USER/Version", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegValueAdded=HKEY_CURRENT_USER/Software/V/N=data", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=1,abc", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=1", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        {"RegValueReplaced=HKEY_CURRENT_USER/Software/V/N", UNDO_MALFORMED, nullptr, nullptr, nullptr, "", 0, 0},
        // Records of a roll-back only, which nothing undoes.
        {"SysRegSectionExisted=HKEY_CURRENT_USER/Software/V", UNDO_SKIP, nullptr, nullptr, nullptr, "", 0, 0},
    };
    // A registry value record names its key by every level but the last, which is the value name,
    // so a trailing "/" gives an empty name. Data is a type, a comma and hex pairs: "4,2a000000"
    // gives type 4 and the bytes 2a 00 00 00, while "1,abc" with its odd digit count is malformed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        UndoRecord record = ParseUndoRecord(&line[0]);
        ASSERT_EQ(c.kind, record.kind);
        if (c.kind == UNDO_MALFORMED || c.kind == UNDO_SKIP)
            continue;
        EXPECT_STREQ(c.path, record.path);
        if (c.kind == UNDO_FILE_REPLACED) {
            EXPECT_STREQ(c.kept, record.kept);
            EXPECT_EQ(c.number, record.number);
        } else if (c.kind == UNDO_INI_REPLACED || c.kind == UNDO_INI_WRITTEN || c.kind == UNDO_INI_SECTION) {
            EXPECT_STREQ(c.kept, record.section);
            if (c.kind != UNDO_INI_SECTION) {
                EXPECT_STREQ(c.key, record.key);
                EXPECT_EQ(c.data, record.data);
            }
        } else if (c.kind == UNDO_INI_FILE || c.kind == UNDO_FOLDER_REMOVED) {
            continue;
        } else {
            EXPECT_EQ(c.root, record.root);
            if (c.key)
                EXPECT_STREQ(c.key, record.key);
            if (c.kind == UNDO_REGISTRY_REPLACED || c.kind == UNDO_REGISTRY_WRITTEN) {
                EXPECT_EQ(c.number, record.number);
                // Compared with dataSize because data can hold NULs, as "1,4100" gives A followed
                // by a NUL.
                EXPECT_EQ(c.data, std::string(record.data, record.dataSize));
            }
        }
    }
}

TEST(ParseUndoRecord, ANativeMarkSaysTheRecordIsInThe64BitViewAndFileSystem)
{
    // The mark is matched exactly, in lower case, and is taken off before the tag is read. So
    // native is set even when the rest is skipped or malformed, as "x64:x64:" and
    // "x64:FileCreated=a" show, while "X64:" is no mark and leaves the tag unknown.
    const struct {
        const char* line;
        UndoRecordKind kind;
        bool native;
        const char* path;
    } cases[] = {
        {"x64:FileCreated=C:\\Windows\\System32\\q.dll", UNDO_FILE, true, "C:\\Windows\\System32\\q.dll"},
        {"FileCreated=C:\\Windows\\System32\\q.dll", UNDO_FILE, false, "C:\\Windows\\System32\\q.dll"},
        {"x64:RegValueAdded=HKEY_LOCAL_MACHINE/Software/V/N", UNDO_REGISTRY_VALUE, true, "Software/V"},
        {"x64:SysRegSectionAdded=HKEY_LOCAL_MACHINE/Software/V", UNDO_REGISTRY_KEY, true, "Software/V"},
        {"x64:RegValueReplaced=HKEY_LOCAL_MACHINE/Software/V/N=4,2a000000", UNDO_REGISTRY_REPLACED, true, "Software/V"},
        {"x64:DllRegistered=C:\\Program Files\\Q\\q.dll", UNDO_DLL, true, "C:\\Program Files\\Q\\q.dll"},
        {"x64:FileReplaced=C:\\W\\System32\\a|C:\\W\\System32\\~qx1.tmp|20", UNDO_FILE_REPLACED, true,
         "C:\\W\\System32\\a"},
        // The mark is written exactly, once, before a record.
        {"X64:FileCreated=C:\\a", UNDO_SKIP, false, nullptr},
        {"x64:x64:FileCreated=C:\\a", UNDO_SKIP, true, nullptr},
        {"x64:", UNDO_SKIP, true, nullptr},
        {"x64:FileCreated=a", UNDO_MALFORMED, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        UndoRecord record = ParseUndoRecord(&line[0]);
        ASSERT_EQ(c.kind, record.kind);
        EXPECT_EQ(c.native, record.native);
        // Skipped and malformed lines carry no path to compare.
        if (c.path)
            EXPECT_STREQ(c.path, record.path);
    }
}

TEST(WriteHexBytes, WritesWhatTheReversalReadsBack)
{
    // 0x00, 0x7f, 0x80 and 0xff check that each byte becomes two lowercase digits. Five bytes need
    // 10 characters and a terminator, and the test relies on WriteHexBytes writing that terminator
    // because hex starts unset.
    const std::string bytes("\x00\x7f\x80\xff\x2a", 5);
    char hex[11];
    WriteHexBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hex);
    EXPECT_STREQ("007f80ff2a", hex);
    // Type 3 only completes the line; the check is that the parser reads back the same five bytes,
    // NUL and high bytes included.
    std::string line = std::string("RegValueReplaced=HKEY_CURRENT_USER/Software/V/N=3,") + hex;
    UndoRecord record = ParseUndoRecord(&line[0]);
    ASSERT_EQ(UNDO_REGISTRY_REPLACED, record.kind);
    EXPECT_EQ(bytes, std::string(record.data, record.dataSize));
}
