// Build-time checks of the project file against the archive's entries.
#include <gtest/gtest.h>

#include "builder/builder_cli.h"
#include "builder/project_check.h"

namespace {

using builder::ProjectText;

TEST(ProjectText, ValuesAsTheSetupProgramReadsThem) {
    // The value begins after the run of spaces and "=" that follows the key, so "Doubled==x" and
    // "Mixed = = y" both lose every "=" before their text, while a tab after the key, as in
    // "Tabbed", stops the key from matching at all.
    const ProjectText project(
        "RVX40\r\n[Global]\r\nDirName = a\r\nDir = b\r\nSpaced = Value  \r\nDoubled==x\r\nMixed = = y\r\n"
        "Empty = \r\n Indented = no\r\nTabbed\t= no\r\nBare\r\nBlank \r\n[Background]\r\nBitmap = c:\\img\\back.bmp\r\n"
        "Hidden = [x]\r\nAfter = z\r\n");
    // The expected value is optional so that the table can tell a key present with an empty value
    // ("Empty", "Blank") apart from one that is absent or never matched.
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"Global", "Dir", "b"},              // "DirName" is only a longer key
        {"Global", "Spaced", "Value  "},     // trailing spaces belong to the value
        {"Global", "Doubled", "x"},
        {"Global", "Mixed", "y"},
        {"Global", "Empty", ""},             // present without a value: not the default
        {"Global", "Bare", std::nullopt},    // a key must be followed by a space or "="
        {"Global", "Blank", ""},
        {"Global", "Indented", std::nullopt},
        {"Global", "Tabbed", std::nullopt},
        {"Global", "Missing", std::nullopt},
        {"Background", "Bitmap", "c:\\img\\back.bmp"},
        {"Background", "After", std::nullopt},  // hidden behind the "[" of the value before
        {"Nowhere", "Dir", std::nullopt},
        {"global", "Dir", std::nullopt},     // section names match exactly
    };
    // Every row shares one EXPECT, so the section and key are streamed into the message to show
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, project.Value(c.section, c.key)) << c.section << " " << c.key;
}

TEST(ProjectText, ListLines) {
    // Line ends mix "\n" and "\r\n" and the last line has none, so Lines must split on either end
    // and still return "last"; blank lines and ";" lines come back as entries, and a header with
    // nothing under it gives an empty list.
    const ProjectText project("RVX40\n[Files]\na, b\r\n\r\n; not a comment\n[Execute]\nrun.exe\nlast");
    EXPECT_EQ((std::vector<std::string>{"a, b", "", "; not a comment"}), project.Lines("Files"));
    EXPECT_EQ((std::vector<std::string>{"run.exe", "last"}), project.Lines("Execute"));
    EXPECT_TRUE(project.Lines("Shortcuts").empty());
    EXPECT_TRUE(ProjectText("RVX40\n[Files]\r\n").Lines("Files").empty());
    EXPECT_TRUE(project.HasSignature());
    // The signature is matched byte for byte from the first byte, so lower-case text or a leading
    // UTF-8 byte order mark both fail it.
    EXPECT_FALSE(ProjectText("rvx40\n").HasSignature());
    EXPECT_FALSE(ProjectText("\xEF\xBB\xBFRVX40\n").HasSignature());
}

// Each known folder placeholder expands to the same "X:\Folder\" and %APPNAME% to the name passed
// in, and "%%" gives one "%". A lone "%" or an unknown or lower-case name turns the whole result
// into nullopt, while allowMainDir false refuses only %MAINDIR%.
TEST(ExpandAtBuildTime, Table) {
    struct Case {
        const char* text;
        bool allowMainDir;
        std::optional<std::string> result;
    } cases[] = {
        {"plain", true, "plain"},
        {"50%%", true, "50%"},
        {"50%", true, std::nullopt},
        {"%programfiles%x", true, std::nullopt},
        {"%FOO%", true, std::nullopt},
        {"%MAINDIR%app.exe", true, "X:\\Folder\\app.exe"},
        {"%MAINDIR%app.exe", false, std::nullopt},
        {"%PROGRAMFILES%%APPNAME%", false, "X:\\Folder\\Demo"},
        {"%APPNAME%.txt", true, "Demo.txt"},
        {"%SOURCEDRIVE%%SOURCEDIR%%TEMP%", true, "X:\\Folder\\X:\\Folder\\X:\\Folder\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, builder::ExpandAtBuildTime(c.text, "Demo", c.allowMainDir)) << c.text;
}

// The name is what follows the last "\", "/" or drive colon, so a path that ends in a separator
// has an empty name.
TEST(FileNamePart, Table) {
    // With the code page 932 lead-byte table, the byte after a lead byte counts as part of that
    // character; passing nullptr reads each byte alone, so the same path splits at its 5C byte and
    // leaves only ".txt".
    const auto sjis = builder::LeadBytesOfCodePage(932);
    struct Case {
        const char* path;
        bool dbcs;
        const char* name;
    } cases[] = {
        {"C:\\Program Files\\App\\readme.txt", false, "readme.txt"},
        {"C:/dir/a.b.c", false, "a.b.c"},
        {"C:app.exe", false, "app.exe"},
        {"name", false, "name"},
        {"C:\\dir\\", false, ""},
        {"C:\\\x95\x5c.txt", true, "\x95\x5c.txt"},   // trail byte 5C is no separator
        {"C:\\\x95\x5c.txt", false, ".txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, builder::FileNamePart(c.path, c.dbcs ? sjis : nullptr)) << c.path;
}

TEST(CheckProject, ProblemTable) {
    const std::string global = "RVX40\r\n[Global]\r\nApplicationName = Demo\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n";
    const std::vector<std::string> names = {"default.rvx", "Translations.ini", "app.exe", "Demo.txt", "back.bmp"};
    // In the sound project, "bin\APP.EXE" is found as the entry "app.exe", so names compare
    // without regard to case, and "%MAINDIR%%APPNAME%.txt" is looked up as "Demo.txt".
    struct Case {
        const char* what;
        std::string project;
        std::vector<std::string> names;
        std::vector<std::string> problems;  // a distinctive part of each message, in order
    } cases[] = {
        {"a sound project", global + "[Files]\r\nC:\\b\\app.exe, %MAINDIR%bin\\APP.EXE\r\n"
                                     "c:\\x.txt,%MAINDIR%%APPNAME%.txt\r\n[Execute]\r\n%MAINDIR%bin\\app.exe\r\n",
         names, {}},
        {"no catalogue", global, {"default.rvx"}, {"no Translations.ini"}},
        {"no signature", "[Global]\r\nApplicationName = Demo\r\n", names, {"does not begin with RVX40"}},
        {"no application name", "RVX40\r\n[Global]\r\nApplicationName = \r\n", names, {"ApplicationName"}},
        {"main folder in DefaultDir", "RVX40\r\n[Global]\r\nApplicationName = A\r\nDefaultDir = %MAINDIR%x\r\n",
         names, {"DefaultDir"}},
        {"file missing from the archive", global + "[Files]\r\nC:\\a.txt, %MAINDIR%a.txt\r\n", names,
         {"line 1 'C:\\a.txt, %MAINDIR%a.txt': the archive holds no file a.txt"}},
        {"blank line and missing comma", global + "[Files]\r\n\r\nC:\\a.txt %MAINDIR%a.txt\r\n", names,
         {"line 1 '': no destination", "line 2"}},
        {"destination that is a folder", global + "[Files]\r\nC:\\a.txt, %MAINDIR%sub\\\r\n", names,
         {"names no file"}},
        {"unknown placeholder", global + "[Shortcuts]\r\n%STARTMENU%x.lnk, y\r\n", names,
         {"[Shortcuts] line 1 '%STARTMENU%x.lnk, y': a placeholder cannot expand"}},
        {"background image missing", global + "[Background]\r\nUseBackground = TRUE\r\nMetafile = c:\\art\\logo.wmf\r\n"
                                              "Bitmap = c:\\art\\back.bmp\r\n",
         names, {"[Background] Metafile names logo.wmf"}},
        {"background not used", global + "[Background]\r\nUseBackground = true\r\nMetafile = logo.wmf\r\n", names, {}},
    };
    for (const Case& c : cases) {
        // Passing nullptr as the lead-byte table makes the check split paths one byte at a time.
        const std::vector<std::string> problems = builder::CheckProject(c.project, c.names, nullptr);
        std::string all;
        for (const std::string& p : problems)
            all += p + "\n";
        // On a count mismatch, ASSERT returns from the whole test and skips the later cases; the
        // message prints every problem found.
        ASSERT_EQ(c.problems.size(), problems.size()) << c.what << ":\n" << all;
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_NE(std::string::npos, problems[i].find(c.problems[i])) << c.what << ": " << problems[i];
    }
}

}  // namespace
