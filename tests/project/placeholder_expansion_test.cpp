// The expansion rule with stand-in values: table order, the trailing "\" rule, failures.
#include "project/placeholder_expansion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>

namespace {

// One value per PlaceholderId, indexed by the id; a null entry makes that placeholder's expansion
// fail.
struct StandIns {
    const char* values[PLACEHOLDER_COUNT];
};

// The texts of a catalogue: two keys, one of them longer than a folder's value may be.
const std::string kLongText(1500, 'w');

// An unknown key gives null, which StandInValue reports as a failed lookup. The 64-'K' key is the
// longest the expander accepts, since a 65-character key fails in the long-keys test.
const char* CatalogueText(const char* key)
{
    if (strcmp(key, "GREETING") == 0)
        return "Hallo Welt";
    if (strcmp(key, "PERCENT") == 0)
        return "100% %APPNAME%";
    if (strcmp(key, "LONG") == 0)
        return kLongText.c_str();
    if (strcmp(key, std::string(64, 'K').c_str()) == 0)
        return "longest key";
    return nullptr;
}

// The lookup callback gets a key only with PLACEHOLDER_TEXT, and every call checks this. It
// returns 0 when there is no value. Otherwise it copies at most size-1 bytes plus a terminator
// into value, where size is kProjectTextSize for texts and kPlaceholderValueSize for the rest.
int StandInValue(PlaceholderId id, const char* key, char* value, void* context)
{
    EXPECT_EQ(id == PLACEHOLDER_TEXT, key != nullptr);
    const char* v = id == PLACEHOLDER_TEXT ? CatalogueText(key) : static_cast<StandIns*>(context)->values[id];
    if (v == nullptr) {
        return 0;
    }
    const size_t size = id == PLACEHOLDER_TEXT ? kProjectTextSize : kPlaceholderValueSize;
    // strncpy leaves no terminator when the source fills all size-1 bytes, hence the next line.
    strncpy(value, v, size - 1);
    value[size - 1] = '\0';
    return 1;
}

// Entries follow PlaceholderId order, and any id past the listed values is value-initialized to
// null. The endings vary: "C:\Program Files" has no separator, "D:\Apps\" ends with '\',
// "C:\Docs/" ends with '/', and %SOURCEDRIVE% is empty.
StandIns Defaults()
{
    StandIns s = {{
        "%",                  // %%
        "C:\\Program Files",  // %PROGRAMFILES%
        "C:\\Windows",        // %WINDOWS%
        "D:\\Apps\\",         // %MAINDIR%
        nullptr,              // %PROGRAMS%: no folder
        "C:\\Startup",        // %STARTUP%
        "C:\\Windows\\system32",
        "C:\\Desktop",
        "C:\\Docs/",          // %MYDOCUMENTS% ends with "/"
        "C:\\Temp\\",
        "E:\\setup\\",
        "",                   // %SOURCEDRIVE%: a source folder without drive letter
        "Example",
        "C:\\Users\\u\\AppData\\Local",  // %LOCALAPPDATA%
        "C:\\All\\Programs",
        "C:\\All\\Desktop\\",
        nullptr,              // %COMMONAPPDATA%: no folder
        "C:\\Program Files (x86)",
        "C:\\Windows\\SysWOW64\\",
    }};
    return s;
}

// failedAt is the offset of the '%' that starts the failing placeholder, or of a lone '%', and it
// is checked only when expected is null. For example, "a %% b %FOO%" fails at 7. "%%PROGRAMFILES%"
// fails at 14, its closing '%' left unmatched once "%%" is taken.
struct Case {
    const char* text;
    const char* expected;  // null: the expansion fails
    size_t failedAt;
};

// Folder values get a '\' unless they already end in '\' or '/', so "C:\Program Files" plus
// "Example" becomes "C:\Program Files\Example" while "D:\Apps\" gains nothing. A '\' written after
// %MAINDIR% stays doubled. An empty value gives "\" only when the result so far does not end in a
// separator, so "x/%SOURCEDRIVE%" stays "x/". Non-folder values and catalogue texts go in as they
// are, and a text's own '%' is never expanded again.
TEST(PlaceholderExpansion, FollowsTheTableAndTheBackslashRule)
{
    const Case cases[] = {
        {"plain text", "plain text", 0},
        {"", "", 0},
        {"%%", "%", 0},
        {"50%%", "50%", 0},
        {"50%", nullptr, 2},
        {"%FOO%", nullptr, 0},
        {"%programfiles%", nullptr, 0},
        {"a %% b %FOO%", nullptr, 7},
        // "%%" is tried first, so it takes the "%" that could start a name.
        {"%%PROGRAMFILES%", nullptr, 14},
        {"%%%APPNAME%", "%Example", 0},
        {"%PROGRAMFILES%Example", "C:\\Program Files\\Example", 0},
        {"%PROGRAMFILES%%APPNAME%", "C:\\Program Files\\Example", 0},
        {"%MAINDIR%Uninstall.exe", "D:\\Apps\\Uninstall.exe", 0},
        {"%MAINDIR%\\x", "D:\\Apps\\\\x", 0},
        {"%MYDOCUMENTS%a", "C:\\Docs/a", 0},
        {"%TEMP%", "C:\\Temp\\", 0},
        {"%APPNAME%.txt", "Example.txt", 0},
        {"%SOURCEDRIVE%", "\\", 0},
        {"x/%SOURCEDRIVE%", "x/", 0},
        {"%SOURCEDIR%%SOURCEDRIVE%", "E:\\setup\\", 0},
        {"%WINDOWS%%SYSTEM%", "C:\\Windows\\C:\\Windows\\system32\\", 0},
        {"%STARTUP%%DESKTOP%", "C:\\Startup\\C:\\Desktop\\", 0},
        {"%PROGRAMS%%APPNAME%\\Uninstall.lnk", nullptr, 0},
        {"ok %MAINDIR% then %PROGRAMS%", nullptr, 18},
        {"%LOCALAPPDATA%Programs\\%APPNAME%", "C:\\Users\\u\\AppData\\Local\\Programs\\Example", 0},
        {"%COMMONPROGRAMS%%APPNAME%\\a.lnk", "C:\\All\\Programs\\Example\\a.lnk", 0},
        {"%COMMONDESKTOP%a.lnk", "C:\\All\\Desktop\\a.lnk", 0},
        {"x %COMMONAPPDATA%", nullptr, 2},
        // The 32-bit folders are names of their own, not %PROGRAMFILES% or %SYSTEM% and a text.
        {"%PROGRAMFILESX86%%APPNAME%", "C:\\Program Files (x86)\\Example", 0},
        {"%SYSTEMX86%a.dll", "C:\\Windows\\SysWOW64\\a.dll", 0},
        {"%PROGRAMFILES%X86%", nullptr, 17},
        // A catalogue's text in place of %TEXT:KEY%, as it stands and with no "\\" after it.
        {"%TEXT:GREETING%.lnk", "Hallo Welt.lnk", 0},
        {"%COMMONPROGRAMS%%TEXT:GREETING%\\%APPNAME%.lnk", "C:\\All\\Programs\\Hallo Welt\\Example.lnk", 0},
        {"%TEXT:PERCENT%", "100% %APPNAME%", 0},
        {"%TEXT:Greeting_2%", nullptr, 0},  // a key the catalogue lacks
        {"x %TEXT:%", nullptr, 2},
        {"%TEXT:GREETING", nullptr, 0},
        {"%TEXT:GREET ING%", nullptr, 0},
        {"%TEXT:GR\xC3\x9CSSE%", nullptr, 0},
        {"%text:GREETING%", nullptr, 0},
        {"%TEXT: GREETING%", nullptr, 0},
        {"%%TEXT:GREETING%", nullptr, 15},
        {"%%%TEXT:GREETING%", "%Hallo Welt", 0},
    };
    StandIns values = Defaults();
    for (const Case& c : cases) {
        // 12345 is a sentinel: success must leave failedAt untouched.
        size_t failedAt = 12345;
        char* result = ExpandPlaceholdersWith(c.text, StandInValue, &values, &failedAt);
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, result) << c.text;
            EXPECT_EQ(c.failedAt, failedAt) << c.text;
        } else {
            ASSERT_NE(nullptr, result) << c.text;
            EXPECT_STREQ(c.expected, result) << c.text;
            EXPECT_EQ(12345u, failedAt) << c.text;
        }
        // Results come from the C heap; free also accepts the null of a failed case.
        free(result);
    }
    // A null text gives null, and a null failedAt pointer is accepted.
    EXPECT_EQ(nullptr, ExpandPlaceholdersWith(nullptr, StandInValue, &values, nullptr));
}

// A key of up to 64 characters, and a text longer than any folder's value, whole.
TEST(PlaceholderExpansion, ProjectTextsTakeLongKeysAndLongTexts)
{
    StandIns values = Defaults();
    // The temporary string lives to the end of the full expression, so its c_str stays valid
    // through the call.
    char* result = ExpandPlaceholdersWith(("%TEXT:" + std::string(64, 'K') + "%").c_str(), StandInValue, &values, nullptr);
    ASSERT_NE(nullptr, result);
    EXPECT_STREQ("longest key", result);
    free(result);
    size_t failedAt = 0;
    // With 65 characters the key is refused, and the failure points at offset 1, the '%' after
    // "x".
    EXPECT_EQ(nullptr, ExpandPlaceholdersWith(("x%TEXT:" + std::string(65, 'K') + "%").c_str(), StandInValue, &values,
                                              &failedAt));
    EXPECT_EQ(1u, failedAt);
    result = ExpandPlaceholdersWith("[%TEXT:LONG%]", StandInValue, &values, nullptr);
    ASSERT_NE(nullptr, result);
    // All 1500 characters arrive. Since StandInValue cuts at kProjectTextSize-1, kProjectTextSize
    // must exceed 1500.
    EXPECT_EQ("[" + kLongText + "]", result);
    free(result);
}

TEST(PlaceholderExpansion, ResultIsNeverCut)
{
    StandIns values = Defaults();
    std::string text;
    std::string expected;
    // 500 chunks of 24 characters each expand to 25, giving 12,500 characters that must come back
    // whole.
    for (int i = 0; i < 500; ++i) {
        text += "%PROGRAMFILES%%APPNAME%;";
        expected += "C:\\Program Files\\Example;";
    }
    char* result = ExpandPlaceholdersWith(text.c_str(), StandInValue, &values, nullptr);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(expected, result);
    free(result);
}

// Every name matches back to its own id even with text after it, and PLACEHOLDER_COUNT has no
// name. Only %%, %APPNAME%, %UNINSTALLER% and %TEXT% are not folders.
TEST(PlaceholderExpansion, NamesAndKindsComeFromOneTable)
{
    EXPECT_STREQ("%%", PlaceholderName(PLACEHOLDER_PERCENT));
    EXPECT_STREQ("%APPNAME%", PlaceholderName(PLACEHOLDER_APPNAME));
    EXPECT_EQ(nullptr, PlaceholderName(PLACEHOLDER_COUNT));
    for (int id = 0; id < PLACEHOLDER_COUNT; ++id) {
        PlaceholderId placeholder = static_cast<PlaceholderId>(id);
        std::string name = PlaceholderName(placeholder);
        EXPECT_EQ(placeholder, MatchPlaceholder((name + "rest").c_str())) << name;
        EXPECT_EQ(id != PLACEHOLDER_PERCENT && id != PLACEHOLDER_APPNAME && id != PLACEHOLDER_UNINSTALLER &&
                      id != PLACEHOLDER_TEXT,
                  PlaceholderIsFolder(placeholder));
    }
    size_t length = 0;
    // The length covers the whole token with both '%': "%TEXT:A_1%" is 10 and "%MAINDIR%" is 9.
    EXPECT_EQ(PLACEHOLDER_TEXT, MatchPlaceholder("%TEXT:A_1%rest", &length));
    EXPECT_EQ(10u, length);
    EXPECT_EQ(PLACEHOLDER_MAINDIR, MatchPlaceholder("%MAINDIR%rest", &length));
    EXPECT_EQ(9u, length);
    size_t at = 0;
    // "%%" is skipped whole, and "TEXT:A" after it is text.
    EXPECT_EQ(PLACEHOLDER_TEXT, FindPlaceholder("%%TEXT:A% %TEXT:B%", [](PlaceholderId id) { return id == PLACEHOLDER_TEXT; },
                                                &at));
    EXPECT_EQ(10u, at);
    // A name without its closing '%', or a lone '%', matches nothing and gives PLACEHOLDER_COUNT.
    // %COMMONPROGRAMS% is not taken for %PROGRAMS%.
    EXPECT_EQ(PLACEHOLDER_COUNT, MatchPlaceholder("%MAINDIR"));
    EXPECT_EQ(PLACEHOLDER_COMMONPROGRAMS, MatchPlaceholder("%COMMONPROGRAMS%x"));
    EXPECT_EQ(PLACEHOLDER_PROGRAMS, MatchPlaceholder("%PROGRAMS%x"));
    EXPECT_EQ(PLACEHOLDER_COUNT, MatchPlaceholder("%"));
}

// The second argument is the length to look at: "a\b" with 2 checks only "a\", and a length of 0
// never ends in a separator.
TEST(PlaceholderExpansion, EndsWithPathSeparator)
{
    EXPECT_TRUE(EndsWithPathSeparator("C:\\", 3));
    EXPECT_TRUE(EndsWithPathSeparator("C:/", 3));
    EXPECT_FALSE(EndsWithPathSeparator("C:", 2));
    EXPECT_FALSE(EndsWithPathSeparator("", 0));
    EXPECT_TRUE(EndsWithPathSeparator("a\\b", 2));
}

// Exactly the eight listed ids are all-users folders; every other id, %LOCALAPPDATA% and %TEMP%
// included, must report false.
TEST(PlaceholderExpansion, AllUsersFoldersAreTheOnesOnlyAdministratorsWrite)
{
    const PlaceholderId allUsers[] = {PLACEHOLDER_PROGRAMFILES, PLACEHOLDER_WINDOWS,        PLACEHOLDER_SYSTEM,
                                      PLACEHOLDER_COMMONPROGRAMS, PLACEHOLDER_COMMONDESKTOP, PLACEHOLDER_COMMONAPPDATA,
                                      PLACEHOLDER_PROGRAMFILESX86, PLACEHOLDER_SYSTEMX86};
    for (int id = 0; id < PLACEHOLDER_COUNT; ++id) {
        PlaceholderId placeholder = static_cast<PlaceholderId>(id);
        bool expected = std::find(std::begin(allUsers), std::end(allUsers), placeholder) != std::end(allUsers);
        EXPECT_EQ(expected, PlaceholderIsAllUsersFolder(placeholder)) << PlaceholderName(placeholder);
    }
}

}  // namespace
