// How the installation steps cut their lines into fields, one table per line format.
#include "actions/action_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "project/file_parser.h"

namespace {

const char* const kMissing = "<missing>";

// The fields joined by "|", or kMissing when the split fails.
std::string Split(const std::string& line, int count, bool (*split)(char*, char**, int) = SplitFields)
{
    // The splitter cuts fields in place and returns pointers into the buffer, so the line is
    // copied into a writable, null-terminated vector that lives until the fields are joined.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    // One slot per requested field. The splitter must fill exactly count of them, or it fails.
    std::vector<char*> fields(count);
    // On failure the field pointers are never read, and the row expects kMissing instead.
    if (!split(text.data(), fields.data(), count))
        return kMissing;
    std::string joined;
    // Fields are joined with "|" so empty ones stay visible: the fields a, "", "" and d give
    // "a|||d".
    for (int i = 0; i < count; ++i)
        joined += (i ? "|" : "") + std::string(fields[i]);
    return joined;
}

// The rows pin down these rules. Blanks after a comma are skipped but blanks before one are kept.
// The last field takes the rest of the line, further commas included. Empty middle fields are
// allowed, but a final field that is empty or only blanks counts as missing. A single requested
// field needs no comma at all.
TEST(ActionLines, SplitFieldsSkipsTheSpacesAfterEachCommaOnly)
{
    struct Case {
        const char* line;
        int count;
        const char* fields;
    } cases[] = {
        {"a,b,c,d", 4, "a|b|c|d"},
        {"a, b,   c, d", 4, "a|b|c|d"},
        {"a ,b ,c ,d ", 4, "a |b |c |d "},
        {"a,,,d", 4, "a|||d"},
        {"a, , ,d", 4, "a|||d"},
        {"a,b,c,d,e", 4, "a|b|c|d,e"},
        {"a,b,c,d, e", 4, "a|b|c|d, e"},
        {"%MAINDIR%a.ini,Main,Title,Hello World", 4, "%MAINDIR%a.ini|Main|Title|Hello World"},
        {"x.lnk,t.exe,,,,,0", 7, "x.lnk|t.exe|||||0"},
        {"x.lnk,t.exe,,,,,2 extra", 7, "x.lnk|t.exe|||||2 extra"},
        {"", 1, ""},
        {"no comma", 1, "no comma"},
        // A field is missing: too few commas, or the line ends after one.
        {"a,b,c", 4, kMissing},
        {"", 4, kMissing},
        {"a,b,c,", 4, kMissing},
        {"a,b,c,   ", 4, kMissing},
        {"x.lnk,t.exe,,,,", 7, kMissing},
        {"x.lnk,t.exe,,,,,", 7, kMissing},
        {"a,   ", 2, kMissing},
    };
    // Streaming the line names the failing row when an expectation fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.fields, Split(c.line, c.count)) << c.line;
}

// Each field loses its trailing spaces and tabs but keeps inner blanks. A field of blanks alone,
// like the first in " , ,x", becomes empty, while a last field of blanks only still counts as
// missing.
TEST(ActionLines, SplitTrimmedFieldsEndsEachFieldBeforeItsBlanks)
{
    struct Case {
        const char* line;
        int count;
        const char* fields;
    } cases[] = {
        {"a ,b\t,c  ,d \t", 4, "a|b|c|d"},
        {"User, PATH , Append, %MAINDIR%bin ", 4, "User|PATH|Append|%MAINDIR%bin"},
        {"desktop , DESKTOP_ICON,TRUE ", 3, "desktop|DESKTOP_ICON|TRUE"},
        {"a b ,c d", 2, "a b|c d"},
        {" , ,x", 3, "||x"},
        {"a,b,  ", 3, kMissing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fields, Split(c.line, c.count, SplitTrimmedFields)) << c.line;
}

TEST(ActionLines, CutFieldReturnsTheNextFieldOrNull)
{
    // CutField ends the first field at its comma. It returns the text after the comma with the
    // following spaces skipped, so "second, third" keeps its inner ", ".
    char text[] = "first,  second, third";
    char* next = CutField(text);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ("first", text);
    EXPECT_STREQ("second, third", next);
    // With no comma there is no next field: the result is null and the text is left whole.
    char last[] = "no comma here";
    EXPECT_EQ(nullptr, CutField(last));
    EXPECT_STREQ("no comma here", last);
}

// Only trailing spaces and tabs go, so a value such as "Hello World" or a quoted string keeps its
// inner blanks. Text that is all blanks becomes empty.
TEST(ActionLines, TrimTrailingBlanksKeepsBlanksInsideAnIniValue)
{
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"Hello World", "Hello World"},
        {"C:\\Program Files\\Example\\DATA  \t ", "C:\\Program Files\\Example\\DATA"},
        {"\"quoted value\" ", "\"quoted value\""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        // Trimming happens in place. &text[0] is writable even for an empty string, where it
        // points at the terminator.
        TrimTrailingBlanks(&text[0]);
        EXPECT_STREQ(c.trimmed, text.c_str()) << c.text;
    }
}

// "split|options|program|arguments", options as letters: n nowait, s skipifsilent,
// a afterfinish, l launch.
std::string SplitExecute(const std::string& line)
{
    // SplitExecuteLine also writes into the text it splits, so it gets its own null-terminated
    // copy.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    ExecuteLine parts;
    // Only the bad-option result sets this pointer; the other results leave it null and it is not
    // read.
    const char* bad = nullptr;
    ExecuteLineSplit split = SplitExecuteLine(text.data(), &parts, &bad);
    // The enum value indexes this table directly, so the names must stay in the order of
    // ExecuteLineSplit's values from 0 to 3.
    const char* names[] = {"split", "bad option", "open quote", "no program"};
    std::string result = names[split];
    // The rest of the line from where option parsing gave up is appended. For "<later> a.exe" that
    // is "later> a.exe"; for the unclosed "<nowait" it is the whole line.
    if (split == EXECUTE_LINE_BAD_OPTION)
        return result + "|" + bad;
    if (split != EXECUTE_LINE_SPLIT)
        return result;
    result += "|";
    // Bit i of options maps to letters[i]: bit 0 nowait, bit 1 skipifsilent, bit 2 afterfinish,
    // bit 3 launch. "<launch>" yields "nal" because launch also sets the nowait and afterfinish
    // bits.
    const char letters[] = "nsal";
    for (int bit = 0; bit < 4; ++bit) {
        if (parts.options & (1u << bit))
            result += letters[bit];
    }
    // Empty arguments still get their separator, so "%MAINDIR%tool.exe" ends in "|".
    return result + "|" + parts.program + "|" + parts.arguments;
}

// A quoted program may hold blanks, and its arguments may follow the closing quote directly. An
// unquoted program ends at the first space or tab. Leading blanks are skipped, but trailing blanks
// stay in the arguments.
TEST(ActionLines, ExecuteLinesSplitIntoOptionsProgramAndArguments)
{
    struct Case {
        const char* line;
        const char* split;
    } cases[] = {
        // Lines as they were always written
        {"\"%MAINDIR%Setup Tools\\post.exe\" /quiet %MAINDIR%", "split||%MAINDIR%Setup Tools\\post.exe|/quiet %MAINDIR%"},
        {"%MAINDIR%tools\\post.exe /configure", "split||%MAINDIR%tools\\post.exe|/configure"},
        {"ping -n 1 127.0.0.1", "split||ping|-n 1 127.0.0.1"},
        {"%MAINDIR%tool.exe", "split||%MAINDIR%tool.exe|"},
        {"  \"a b.exe\"   x  ", "split||a b.exe|x  "},
        {"\"a.exe\"x", "split||a.exe|x"},
        {"a.exe\tb", "split||a.exe|b"},
        // Options, in any case, separated by blanks or commas
        {"<nowait> %MAINDIR%a.exe", "split|n|%MAINDIR%a.exe|"},
        {"<NoWait,SKIPIFSILENT , afterfinish>\"%MAINDIR%a b.exe\" /x", "split|nsa|%MAINDIR%a b.exe|/x"},
        {"<launch> %MAINDIR%app.exe", "split|nal|%MAINDIR%app.exe|"},
        {"<> a.exe", "split||a.exe|"},
        // Refused
        {"<later> a.exe", "bad option|later> a.exe"},
        {"<nowait a.exe", "bad option|a.exe"},
        {"<nowait", "bad option|<nowait"},
        {"\"%MAINDIR%a b.exe /x", "open quote"},
        {"<nowait>", "no program"},
        {"\"\" x", "no program"},
        {"", "no program"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.split, SplitExecute(c.line)) << c.line;
}

// Full paths start with a drive letter and a backslash, or with two backslashes. A bare name
// without separators counts as a system name. Drive-relative, root-relative and dotted forms all
// count as relative. "ping" and "c:\\tool" need an extension, while "cmd.exe" does not.
TEST(ActionLines, ProgramsAreFullPathsOrBareNamesFromTheSystemFolder)
{
    struct Case {
        const char* program;
        ProgramPathKind kind;
        bool needsExtension;
    } cases[] = {
        {"C:\\Program Files\\Tool\\post.exe", PROGRAM_FULL_PATH, false},
        {"c:\\tool", PROGRAM_FULL_PATH, true},
        {"\\\\server\\share\\tool.exe", PROGRAM_FULL_PATH, false},
        {"ping", PROGRAM_SYSTEM_NAME, true},
        {"cmd.exe", PROGRAM_SYSTEM_NAME, false},
        {"tools\\post.exe", PROGRAM_RELATIVE, false},
        {"tools/post.exe", PROGRAM_RELATIVE, false},
        {"..\\post.exe", PROGRAM_RELATIVE, false},
        {"C:post.exe", PROGRAM_RELATIVE, false},
        {"\\post.exe", PROGRAM_RELATIVE, false},
        {".", PROGRAM_RELATIVE, false},
        {"..", PROGRAM_RELATIVE, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind, ClassifyProgramPath(c.program)) << c.program;
        EXPECT_EQ(c.needsExtension, ProgramNeedsExtension(c.program)) << c.program;
    }
}

// Only space, carriage return and line feed end the text; a tab does not. So a path such as
// "C:\\Program Files\\..." is cut at its first space.
TEST(ActionLines, CutAtBlankEndsAtSpaceCarriageReturnOrLineFeed)
{
    struct Case {
        const char* text;
        const char* cut;
    } cases[] = {
        {"2 extra", "2"},
        {"English", "English"},
        {"C:\\Program Files\\Example\\DATA", "C:\\Program"},
        {"a\rb", "a"},
        {"a\nb", "a"},
        {"tab\tkept", "tab\tkept"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        CutAtBlank(&text[0]);
        EXPECT_STREQ(c.cut, text.c_str()) << c.text;
    }
}

// Leading blanks and a sign are accepted. Reading stops at the first non-digit, and text without
// digits gives 0. An overflowing value is clamped, so "99999999999" gives 2147483647.
TEST(ActionLines, IconIndexAndDwordDataFollowTheLeadingIntegerRule)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"2", 2}, {"2 extra", 2}, {"x", 0}, {"", 0}, {" 42abc", 42}, {"-3", -3}, {"+4", 4}, {"99999999999", 2147483647},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, LeadingInteger(c.text)) << c.text;
}

// The root runs to the first slash, and the value name runs from the last slash before the first
// "=". Slashes after the "=" belong to the data, as in "Path=C:/x=y". Data has its leading blanks
// skipped and is null when absent or blank. A backslash does not separate keys.
TEST(ActionLines, RegistryValueLinesSplitAtTheFirstSlashTheFirstEqualsAndTheLastSlashBeforeIt)
{
    struct Case {
        const char* line;
        RegistryLineSplit result;
        const char* root;
        const char* keyPath;
        const char* valueName;
        const char* data;  // null: no data
    } cases[] = {
        {"HKEY_CURRENT_USER/Software/Example/Count=42", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "Count", "42"},
        {"HKEY_CURRENT_USER/Software/Example/Count= 42abc", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "Count", "42abc"},
        {"HKEY_CURRENT_USER/Software/Example/Count=", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "Count", nullptr},
        {"HKEY_CURRENT_USER/Software/Example/Name=   ", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "Name", nullptr},
        {"HKEY_CURRENT_USER/Software/Example/Count", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "Count", nullptr},
        {"HKEY_CURRENT_USER/Software/Example/=Text", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "", "Text"},
        {"HKEY_CURRENT_USER/Software/Example/Path=C:/x=y", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Software/Example", "Path", "C:/x=y"},
        {"HKEY_LOCAL_MACHINE/A/B/C/UninstallString=\"C:\\Q N\\Uninstall.exe\"", REGISTRY_LINE_SPLIT,
         "HKEY_LOCAL_MACHINE", "A/B/C", "UninstallString", "\"C:\\Q N\\Uninstall.exe\""},
        {"HKCU/Software/Example/Name=x", REGISTRY_LINE_SPLIT, "HKCU", "Software/Example", "Name", "x"},
        {"HKEY_CURRENT_USER/Key\\Sub/Name=x", REGISTRY_LINE_SPLIT, "HKEY_CURRENT_USER", "Key\\Sub", "Name", "x"},
        {"HKEY_CURRENT_USER=x", REGISTRY_LINE_NO_SECTION, nullptr, nullptr, nullptr, nullptr},
        {"no slash at all", REGISTRY_LINE_NO_SECTION, nullptr, nullptr, nullptr, nullptr},
        {"HKEY_CURRENT_USER/Name=x", REGISTRY_LINE_NO_ENTRY, nullptr, nullptr, nullptr, nullptr},
        {"HKEY_CURRENT_USER/Name=a/b", REGISTRY_LINE_NO_ENTRY, nullptr, nullptr, nullptr, nullptr},
        {"HKEY_CURRENT_USER/Name", REGISTRY_LINE_NO_ENTRY, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // SplitRegistryValueLine writes into the line and the parts point into it, so each row
        // works on its own copy.
        std::string line = c.line;
        RegistryValueLine parts = {};
        ASSERT_EQ(c.result, SplitRegistryValueLine(&line[0], &parts));
        // A refused line is checked by its result alone, and its parts are not read.
        if (c.result != REGISTRY_LINE_SPLIT)
            continue;
        EXPECT_STREQ(c.root, parts.root);
        EXPECT_STREQ(c.keyPath, parts.keyPath);
        EXPECT_STREQ(c.valueName, parts.valueName);
        EXPECT_STREQ(c.data, parts.data);
    }
}

// Scope names are matched case-sensitively, so "user" is refused. Only Append and Prepend are
// accepted as changes. A name that is blank or holds "=" or "/" is refused, and so is an entry
// holding ";". The entry is the last field, so it may hold commas, and its trailing blanks are
// trimmed.
TEST(ActionLines, EnvironmentLinesNameTheScopeTheVariableTheChangeAndTheEntry)
{
    struct Case {
        const char* line;
        EnvironmentLineSplit result;
        EnvironmentScope scope;
        bool prepend;
        const char* name;
        const char* entry;
    } cases[] = {
        {"User, PATH, Append, C:\\App\\bin", ENVIRONMENT_LINE_SPLIT, ENVIRONMENT_USER, false, "PATH", "C:\\App\\bin"},
        {"Machine,Path ,Prepend ,C:\\Program Files\\App, x  ", ENVIRONMENT_LINE_SPLIT, ENVIRONMENT_MACHINE, true, "Path",
         "C:\\Program Files\\App, x"},
        {"user, PATH, Append, C:\\App", ENVIRONMENT_LINE_BAD_SCOPE},
        {"User, PATH, Set, C:\\App", ENVIRONMENT_LINE_BAD_CHANGE},
        {"User, PA=TH, Append, C:\\App", ENVIRONMENT_LINE_BAD_NAME},
        {"User, A/B, Append, C:\\App", ENVIRONMENT_LINE_BAD_NAME},
        {"User,  , Append, C:\\App", ENVIRONMENT_LINE_BAD_NAME},
        {"User, PATH, Append, C:\\A;C:\\B", ENVIRONMENT_LINE_BAD_ENTRY},
        {"User, PATH, Append", ENVIRONMENT_LINE_MISSING_FIELD},
        {"User, PATH, Append,   ", ENVIRONMENT_LINE_MISSING_FIELD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        EnvironmentLine parts = {};
        ASSERT_EQ(c.result, SplitEnvironmentLine(&line[0], &parts));
        if (c.result != ENVIRONMENT_LINE_SPLIT)
            continue;
        EXPECT_EQ(c.scope, parts.scope);
        EXPECT_EQ(c.prepend, parts.prepend);
        EXPECT_STREQ(c.name, parts.name);
        EXPECT_STREQ(c.entry, parts.entry);
    }
    // These key paths carry no root, and the machine one uses "/" between keys as registry lines
    // do.
    EXPECT_STREQ("Environment", EnvironmentKeyPath(ENVIRONMENT_USER));
    EXPECT_STREQ("System/CurrentControlSet/Control/Session Manager/Environment", EnvironmentKeyPath(ENVIRONMENT_MACHINE));
}

}  // namespace

// A destination qualifies only when it starts with a folder placeholder. What follows may hold
// %APPNAME% or an escaped "%%". It may not hold a placeholder known only on the user's machine,
// such as %TEMP%, or a lone "%".
TEST(ActionLines, FilesEntryPathsAreThePathBelowTheLeadingFolderPlaceholder)
{
    struct Case {
        const char* destination;
        const char* rest;  // null: no path below a placeholder
    } below[] = {
        {"%MAINDIR%plugins\\x86\\System.dll", "plugins\\x86\\System.dll"},
        {"%PROGRAMFILES%%APPNAME%\\a.dll", "%APPNAME%\\a.dll"},
        {"%WINDOWS%100%%.txt", "100%%.txt"},
        {"%SYSTEM%a.dll", "a.dll"},
        {"%APPNAME%\\a.txt", nullptr},  // not a folder
        {"C:\\fixed\\a.txt", nullptr},
        {"%MAINDIR%%TEMP%a.txt", nullptr},  // a value that only the user's machine knows
        {"%MAINDIR%50%.txt", nullptr},
    };
    for (const Case& c : below) {
        const char* rest = EntryPathBelowPlaceholder(c.destination);
        if (c.rest)
            EXPECT_STREQ(c.rest, rest) << c.destination;
        else
            EXPECT_EQ(nullptr, rest) << c.destination;
    }

    struct PathCase {
        const char* expanded;
        const char* name;  // null: no entry path
    } paths[] = {
        {"a.txt", "a.txt"},
        {"sub/dir\\a.txt", "sub\\dir\\a.txt"},
        {"\\\\/a\\b.txt", "a\\b.txt"},
        {"", nullptr},
        {"dir\\", nullptr},
        {"a\\\\b.txt", nullptr},
        {"..\\a.txt", nullptr},
        {"a\\.\\b.txt", nullptr},
        {"a\\..", nullptr},
        {"..a\\b.txt", "..a\\b.txt"},
    };
    for (const PathCase& c : paths) {
        // MakeEntryPath rewrites the text in place, so the copy includes the terminator.
        std::vector<char> text(c.expanded, c.expanded + strlen(c.expanded) + 1);
        // Slashes become backslashes and leading separators are dropped. The path is refused when
        // it is empty, ends in a separator, or has an empty, "." or ".." part. "..a" is an
        // ordinary name.
        EXPECT_EQ(c.name != nullptr, MakeEntryPath(text.data())) << c.expanded;
        if (c.name)
            EXPECT_STREQ(c.name, text.data());
    }
    // This path is 130 + 1 + 129 = 260 characters of ordinary names, so it is refused for its
    // length alone.
    std::string tooLong = std::string(130, 'a') + "\\" + std::string(129, 'b');
    EXPECT_FALSE(MakeEntryPath(&tooLong[0]));
}
