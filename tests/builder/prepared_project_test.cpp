// What the builder makes of a project before it checks and packs it: folder and wildcard
// [Files] lines expanded, texts of every encoding turned into UTF-8, names a setup
// author gets wrong, and the commands that make a new project.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "builder/check.h"
#include "builder/check_names.h"
#include "builder/installer_reader.h"
#include "builder/prepared_project.h"
#include "builder/rvxpack_cli.h"
#include "builder/text_encoding.h"
#include "builder_test_util.h"

namespace {

namespace fs = std::filesystem;

const std::string kHead = "RVX40\r\n[Global]\r\nApplicationName = Demo\r\n";

// A byte order mark decides the encoding. Without one, valid UTF-8 with bytes above 0x7F is Utf8,
// while pure ASCII, text cut short, overlong forms and encoded surrogates count as Legacy. UTF-16
// surrogate pairs join into one four-byte character, and an unpaired surrogate or an odd byte
// count falls back to Legacy.
TEST(TextEncoding, DecodeTable) {
    struct Case {
        std::string bytes;
        builder::TextEncoding encoding;
        std::string utf8;  // for all but Legacy
    } cases[] = {
        {"RVX40\r\nplain", builder::TextEncoding::Legacy, ""},
        {"Caf\xE9", builder::TextEncoding::Legacy, ""},                   // Latin-1
        {"\xC3\xA9\xC3", builder::TextEncoding::Legacy, ""},              // cut short
        {"\xC0\xA9", builder::TextEncoding::Legacy, ""},                  // overlong
        {"\xED\xA0\x80", builder::TextEncoding::Legacy, ""},              // a surrogate
        {"Caf\xC3\xA9", builder::TextEncoding::Utf8, "Caf\xC3\xA9"},
        {"\xEF\xBB\xBFRVX40", builder::TextEncoding::Utf8Bom, "RVX40"},
        {std::string("\xFF\xFER\0\xE9\0", 6), builder::TextEncoding::Utf16Le, "R\xC3\xA9"},
        {std::string("\xFE\xFF\0R\x4E\x2D", 6), builder::TextEncoding::Utf16Be, "R\xE4\xB8\xAD"},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), builder::TextEncoding::Utf16Le, "\xF0\x9F\x98\x80"},
        {std::string("\xFF\xFE\x3D\xD8", 4), builder::TextEncoding::Legacy, ""},  // a lone surrogate
        {std::string("\xFF\xFER", 3), builder::TextEncoding::Legacy, ""},          // an odd length
    };
    for (const auto& c : cases) {
        // The sentinel value is checked only for decoded encodings; for Legacy the output is not
        // examined.
        std::string utf8 = "(untouched)";
        EXPECT_EQ(c.encoding, builder::DecodeText(c.bytes, &utf8)) << c.bytes;
        if (c.encoding != builder::TextEncoding::Legacy)
            EXPECT_EQ(c.utf8, utf8) << c.bytes;
    }
}

// Each case converts bytes of a Windows code page to UTF-8. A byte that the code page leaves
// unused makes the conversion fail.
TEST(TextEncoding, CodePageTextBecomesUtf8) {
    struct Case {
        std::string bytes;
        unsigned codePage;
        bool converts;
        std::string utf8;  // when it converts
    } cases[] = {
        {"Caf\xE9 \x80", 1252, true, "Caf\xC3\xA9 \xE2\x82\xAC"},  // the euro sign is 0x80 in 1252
        {"\x9C", 1252, true, "\xC5\x93"},
        {"\x92\x86", 932, true, "\xE4\xB8\xAD"},
        {"x\x95\x5C", 932, true, "x\xE8\xA1\xA8"},  // a second byte that is "\\" in 932 is no separator now
        {"a\xE8", 1250, true, "a\xC4\x8D"},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", 1251, true, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"\x81", 1252, false, ""},  // a byte that 1252 leaves unused
    };
    for (const auto& c : cases) {
        std::string utf8;
        // The return value says whether the conversion succeeded; the text is compared only when
        // it did.
        EXPECT_EQ(c.converts, builder::DecodeFromCodePage(c.bytes, c.codePage, &utf8)) << c.bytes;
        if (c.converts)
            EXPECT_EQ(c.utf8, utf8) << c.bytes;
    }
}

// The project keeps plain ASCII as it is and otherwise gets the UTF-8 mark. The catalogue becomes
// little-endian UTF-16 with its mark.
TEST(TextEncoding, WhatTheSetupProgramGets) {
    // The project: ASCII as it stands, anything beyond it as UTF-8 with the mark.
    EXPECT_EQ("RVX40\r\n", builder::ProjectForSetup("RVX40\r\n"));
    EXPECT_EQ("\xEF\xBB\xBFRVX40 \xD0\xAF", builder::ProjectForSetup("RVX40 \xD0\xAF"));
    // The catalogue: little-endian UTF-16 with its mark, a character beyond the BMP as a pair.
    EXPECT_EQ(std::string("\xFF\xFEK\0=\0\x2F\x04\x3D\xD8\x00\xDE", 12),
              builder::CatalogForSetup("K=\xD0\xAF\xF0\x9F\x98\x80"));
}

// NearestName maps slips such as Fils and other names such as Run, Icons and Registry to a known
// name. It returns an empty string when nothing is near enough, as for Tasks and Colour.
TEST(CheckNames, NearestName) {
    const std::vector<std::string> sections = {"Global", "Background", "Files", "Shortcuts", "INIFiles",
                                               "SysRegUninstall", "SysRegInt", "SysRegString", "RegisterDlls", "Execute"};
    const std::vector<std::string> keys = {"ApplicationName", "DefaultDir", "AllowChangeInstallDir", "ShowEULAPage"};
    struct Case {
        std::string name;
        // A reference to one of the vectors above, which outlive the case table.
        const std::vector<std::string>& known;
        std::string nearest;
    } cases[] = {
        {"Shortcut", sections, "Shortcuts"},   {"Registry", sections, "SysRegString"}, {"Icons", sections, "Shortcuts"},
        {"Run", sections, "Execute"},          {"IniFile", sections, "INIFiles"},      {"Fils", sections, "Files"},
        {"Tasks", sections, ""},               {"DefaultDirectory", keys, "DefaultDir"}, {"AppName", keys, "ApplicationName"},
        {"ShowEulaPages", keys, "ShowEULAPage"}, {"Colour", keys, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.nearest, builder::NearestName(c.name, c.known)) << c.name;
}

// Corrected spellings of keys are rewritten to the historic ones, whatever their case or
// indentation, keeping the spacing around =. When both spellings of a key are already present,
// both lines are left as they are.
TEST(CheckNames, CorrectedCatalogueKeysTakeTheHistoricSpelling) {
    const std::string catalog = "[Strings]\r\nDO_YOU_REALLY_WANT_TO_QUIT = Quit?\r\n  uninstall_process_failed=x\r\n"
                                "UNSPECIFIED_ERROR_OCCURRED=a\r\nUNSPECIFIED_ERROR_OCCURED=b\r\n";
    EXPECT_EQ("[Strings]\r\nDO_YOU_REALY_WANT_TO_QUIT = Quit?\r\n  UINSTALL_PROCESS_FAILED=x\r\n"
              "UNSPECIFIED_ERROR_OCCURRED=a\r\nUNSPECIFIED_ERROR_OCCURED=b\r\n",
              builder::AddHistoricKeys(catalog));
    // Keys outside [Strings] are not touched.
    EXPECT_EQ("[Other]\r\nDO_YOU_REALLY_WANT_TO_QUIT=x\r\n", builder::AddHistoricKeys("[Other]\r\nDO_YOU_REALLY_WANT_TO_QUIT=x\r\n"));
}

// A pattern must match the whole name, and case is ignored. ? stands for exactly one character,
// and *x* needs at least one x, so it cannot match an empty name.
TEST(Wildcards, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "a.txt", true},      {"*.dll", "System.DLL", true}, {"*.dll", "a.dll.bak", false}, {"?.txt", "a.txt", true},
        {"?.txt", "ab.txt", false}, {"a*b*c", "aXbYc", true},     {"a*b*c", "aXbY", false},      {"*x*", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, builder::MatchesWildcard(c.pattern, c.name)) << c.pattern << " " << c.name;
}

// A tree with one file name in several folders, an empty folder and a nested empty one.
class TreeTest : public testing::Test {
protected:
    // Two folders share the file name System.dll, payload/empty is empty, and docs/old/none is an
    // empty folder inside a folder that holds nothing else.
    void SetUp() override {
        for (const char* folder : {"proj/payload/x86", "proj/payload/x64", "proj/payload/empty", "proj/payload/docs/old/none"})
            fs::create_directories(dir.Path(folder));
        // Each file holds its own path, and 100%.txt puts a percent sign into a name.
        for (const char* file : {"payload/x86/System.dll", "payload/x64/System.dll", "payload/readme.txt",
                                 "payload/docs/100%.txt", "payload/docs/guide.txt"})
            buildertest::WriteText(dir.Path("proj/") + file, file);
    }
    std::string Project(const std::string& files) {
        buildertest::WriteText(dir.Path("proj/p.rvx"), kHead + "[Files]\r\n" + files + "[Shortcuts]\r\n");
        return dir.Path("proj/p.rvx");
    }
    buildertest::ScratchDir dir;
};

// A folder line expands to every file and every empty folder below it, in name order, with each
// empty folder written as a line ending in a separator. The source keeps the author's separators,
// while the destination path below the given folder uses backslashes. A percent sign in a name is
// doubled only in the destination, so 100%.txt becomes 100%%.txt there. A wildcard also searches
// subfolders, so *.dll finds both System.dll files.
TEST_F(TreeTest, FolderAndWildcardLinesExpandInNameOrder) {
    struct Case {
        std::string files;
        std::string expanded;  // the [Files] section as packed
        std::string error;     // the error at line 5 instead
    } cases[] = {
        {"payload\\, %MAINDIR%\r\n",
         "payload\\docs\\100%.txt, %MAINDIR%docs\\100%%.txt\r\npayload\\docs\\guide.txt, %MAINDIR%docs\\guide.txt\r\n"
         "payload\\docs\\old\\none\\, %MAINDIR%docs\\old\\none\\\r\npayload\\empty\\, %MAINDIR%empty\\\r\n"
         "payload\\readme.txt, %MAINDIR%readme.txt\r\npayload\\x64\\System.dll, %MAINDIR%x64\\System.dll\r\n"
         "payload\\x86\\System.dll, %MAINDIR%x86\\System.dll\r\n", ""},
        {"payload/*.dll, %MAINDIR%bin\\\r\n",
         "payload/x64/System.dll, %MAINDIR%bin\\x64\\System.dll\r\npayload/x86/System.dll, %MAINDIR%bin\\x86\\System.dll\r\n", ""},
        {"payload/docs/*, %MAINDIR%\r\n",
         "payload/docs/100%.txt, %MAINDIR%100%%.txt\r\npayload/docs/guide.txt, %MAINDIR%guide.txt\r\n"
         "payload/docs/old/none/, %MAINDIR%old\\none\\\r\n", ""},
        {"payload/x86, %MAINDIR%lib/\r\n", "payload/x86/System.dll, %MAINDIR%lib/System.dll\r\n", ""},
        {"payload\\empty\\, %MAINDIR%logs\\\r\n", "payload\\empty\\, %MAINDIR%logs\\\r\n", ""},
        {", %MAINDIR%logs\\\r\n", ", %MAINDIR%logs\\\r\n", ""},
        {"payload\\readme.txt, %MAINDIR%readme.txt\r\n", "payload\\readme.txt, %MAINDIR%readme.txt\r\n", ""},
        // A task's mark stays on every line a folder line becomes.
        {"{docs} payload/docs/*.txt, %MAINDIR%\r\n",
         "{docs} payload/docs/100%.txt, %MAINDIR%100%%.txt\r\n{docs} payload/docs/guide.txt, %MAINDIR%guide.txt\r\n", ""},
        {"{docs} payload\\gone.txt, %MAINDIR%gone.txt\r\n", "", "cannot read the source"},
        {"payload, %MAINDIR%payload\r\n", "", "is a folder: give a destination folder that ends with"},
        {"payload\\*.txt, %MAINDIR%a.txt\r\n", "", "is a wildcard: give a destination folder"},
        {"payload\\*.exe, %MAINDIR%\r\n", "", "matches no file"},
        {"gone\\, %MAINDIR%\r\n", "", "the source folder"},
        {"payload\\readme.txt, %MAINDIR%\r\n", "", "is a file: a destination that ends with"},
        {"payload\\gone.txt, %MAINDIR%gone.txt\r\n", "", "cannot read the source"},
        {"payload\\Read me, now.txt, %MAINDIR%Read me, now.txt\r\n", "", "so a source file name cannot hold a comma"},
    };
    for (const auto& c : cases) {
        const builder::PreparedProject project = builder::PrepareProject(Project(c.files), builder::kDefaultCodePage);
        // Cases that expand must leave no findings and give the whole project with [Files]
        // rewritten.
        if (c.error.empty()) {
            EXPECT_TRUE(project.findings.empty()) << c.files << project.findings[0].message;
            EXPECT_EQ(kHead + "[Files]\r\n" + c.expanded + "[Shortcuts]\r\n", project.text) << c.files;
            EXPECT_EQ(project.text, project.sourceText);
        } else {
            ASSERT_EQ(1u, project.findings.size()) << c.files;
            EXPECT_EQ(5, project.findings[0].line) << c.files;
            EXPECT_NE(std::string::npos, project.findings[0].message.find(c.error)) << project.findings[0].message;
        }
    }
}

TEST_F(TreeTest, CheckPrintsAndReportsTheExpandedProjectAtTheAuthorsLines) {
    // Project is called only for the path it returns; the next line writes the file again with
    // [Shortcut] in place of [Shortcuts].
    const std::string project = Project("payload\\, %MAINDIR%\r\n");
    buildertest::WriteText(dir.Path("proj/p.rvx"),
                           kHead + "[Files]\r\npayload\\, %MAINDIR%\r\n[Shortcut]\r\n");
    std::ostringstream out, err;
    EXPECT_EQ(0, builder::RunRvxpack({"check", project, "--print"}, out, err)) << err.str();
    EXPECT_NE(std::string::npos, out.str().find("[Files] 7 lines\n  5: payload\\docs\\100%.txt, %MAINDIR%docs\\100%%.txt\n"))
        << out.str();
    EXPECT_NE(std::string::npos, err.str().find("p.rvx:6: warning: unknown section [Shortcut]: the setup program never "
                                                "reads it; did you mean [Shortcuts]?"))
        << err.str();
}

// text is UTF-8 without a mark, and packed adds the mark only when a byte above 0x7F remains.
// rewritten must be true exactly when the packed bytes differ from the file.
TEST(PreparedProject, EveryEncodingBecomesUtf8OrIsRefusedWithTheLine) {
    buildertest::ScratchDir dir;
    struct Case {
        std::string bytes;
        unsigned codePage;
        std::string text;    // the project as read, when it converts
        std::string packed;  // as the setup program gets it
        std::string error;   // the finding otherwise
    } cases[] = {
        {kHead + "DefaultDir = C:\\Caf\xC3\xA9 Tools\r\n", 1252, kHead + "DefaultDir = C:\\Caf\xC3\xA9 Tools\r\n",
         "\xEF\xBB\xBF" + kHead + "DefaultDir = C:\\Caf\xC3\xA9 Tools\r\n", ""},
        {"\xEF\xBB\xBF" + kHead, 1252, kHead, kHead, ""},
        {kHead + "DefaultDir = C:\\Caf\xE9\r\n", 1252, kHead + "DefaultDir = C:\\Caf\xC3\xA9\r\n",
         "\xEF\xBB\xBF" + kHead + "DefaultDir = C:\\Caf\xC3\xA9\r\n", ""},  // saved in 1252
        {kHead + "DefaultDir = C:\\\x92\x86\r\n", 932, kHead + "DefaultDir = C:\\\xE4\xB8\xAD\r\n",
         "\xEF\xBB\xBF" + kHead + "DefaultDir = C:\\\xE4\xB8\xAD\r\n", ""},  // saved in 932
        // Any character of UTF-8 text is carried, whatever --codepage says.
        {kHead + "DefaultDir = C:\\\xE4\xB8\xAD\xE6\x96\x87\r\n", 1252, kHead + "DefaultDir = C:\\\xE4\xB8\xAD\xE6\x96\x87\r\n",
         "\xEF\xBB\xBF" + kHead + "DefaultDir = C:\\\xE4\xB8\xAD\xE6\x96\x87\r\n", ""},
        {kHead + "\r\nDefaultDir = C:\\\x81\r\n", 1252, "", "",
         "p.rvx:5: error: the line \"DefaultDir = C:\\\x81\" is neither UTF-8 nor text of code page 1252"},
    };
    for (const auto& c : cases) {
        buildertest::WriteText(dir.Path("p.rvx"), c.bytes);
        const builder::PreparedProject project = builder::PrepareProject(dir.Path("p.rvx"), c.codePage);
        if (c.error.empty()) {
            EXPECT_TRUE(project.findings.empty()) << c.bytes;
            EXPECT_EQ(c.text, project.text);
            // ProjectForSetup, applied to the prepared text, gives the bytes the setup program
            // receives.
            EXPECT_EQ(c.packed, builder::ProjectForSetup(project.text));
            EXPECT_EQ(c.packed != c.bytes, project.rewritten);
        } else {
            // The blank line after kHead makes the undecodable line number 5. The finding quotes
            // that line and names the code page.
            ASSERT_EQ(1u, project.findings.size());
            EXPECT_NE(std::string::npos, builder::FormatFinding(project.findings[0]).find(c.error))
                << builder::FormatFinding(project.findings[0]);
        }
    }
}

// A UTF-16 catalogue is read into UTF-8 but not rewritten, since it is packed as it stands. The
// corrected spelling of a key becomes the historic one, and 1251 bytes are converted with the
// given code page.
TEST(PreparedCatalog, ByteOrderMarksAndCorrectedKeys) {
    buildertest::ScratchDir dir;
    buildertest::WriteText(dir.Path("utf16.ini"), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0W\0=\0\xE9\0", 18));
    builder::PreparedText catalog = builder::PrepareCatalog(dir.Path("utf16.ini"), 1252);
    EXPECT_EQ("[S]\r\nW=\xC3\xA9", catalog.text);
    EXPECT_FALSE(catalog.rewritten);  // packed as it stands: UTF-16 with its mark
    buildertest::WriteText(dir.Path("utf8.ini"), "\xEF\xBB\xBF[Strings]\r\nDO_YOU_REALLY_WANT_TO_QUIT=\xE4\xB8\xAD\r\n");
    catalog = builder::PrepareCatalog(dir.Path("utf8.ini"), 1252);
    EXPECT_EQ("[Strings]\r\nDO_YOU_REALY_WANT_TO_QUIT=\xE4\xB8\xAD\r\n", catalog.text);
    EXPECT_TRUE(catalog.findings.empty());
    buildertest::WriteText(dir.Path("cp1251.ini"), "[Strings]\r\nERROR=\xCE\xF8\xE8\xE1\xEA\xE0\r\n");
    catalog = builder::PrepareCatalog(dir.Path("cp1251.ini"), 1251);
    EXPECT_EQ("[Strings]\r\nERROR=\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\r\n", catalog.text);
    buildertest::WriteText(dir.Path("both.ini"), "[Strings]\r\nDO_YOU_REALY_WANT_TO_QUIT=a\r\nDO_YOU_REALLY_WANT_TO_QUIT=b\r\n");
    catalog = builder::PrepareCatalog(dir.Path("both.ini"), 1252);
    ASSERT_EQ(1u, catalog.findings.size());
    // substr drops the scratch folder from the path, so the message can be compared whole.
    EXPECT_EQ("both.ini:3: warning: DO_YOU_REALLY_WANT_TO_QUIT is not read: the setup program reads "
              "DO_YOU_REALY_WANT_TO_QUIT, which line 2 gives",
              builder::FormatFinding(catalog.findings[0]).substr(dir.Path("").size()));
    // Every catalogue travels as UTF-16, which Windows' INI functions read on any system.
    buildertest::WriteText(dir.Path("plain.ini"), "[Strings]\r\nERROR=Fehler\r\n");
    EXPECT_TRUE(builder::PrepareCatalog(dir.Path("plain.ini"), 1252).rewritten);
}

}  // namespace

// Lines that are blank, hold only whitespace, or start with ; after any indentation are dropped.
// Line endings are kept as written, and rewritten is true only when something changed.
TEST(PreparedProject, CommentsAndBlankLinesAreLeftOutAndFindingsNameTheAuthorsLines) {
    buildertest::ScratchDir dir;
    buildertest::WriteText(dir.Path("a.txt"), std::string(1500, 'a'));
    buildertest::WriteText(dir.Path("b.txt"), std::string(1000, 'b'));
    struct Case {
        std::string bytes;
        std::string text;  // as packed
    } cases[] = {
        {kHead + "; the product\r\n\r\n[Files]\r\n  ; two files\r\na.txt, %MAINDIR%a.txt\r\n\t\r\nb.txt, %MAINDIR%b.txt\r\n",
         kHead + "[Files]\r\na.txt, %MAINDIR%a.txt\r\nb.txt, %MAINDIR%b.txt\r\n"},
        {kHead + "[Files]\na.txt, %MAINDIR%a.txt\n;last", kHead + "[Files]\na.txt, %MAINDIR%a.txt\n"},
        // A lone CR splits a line for the setup program: such a line is kept as it is.
        {kHead + "[Files]\r\n;x\ry\r\n", kHead + "[Files]\r\n;x\ry\r\n"},
        // 2,500 bytes are 3 KB; "%%" stays.
        {kHead + "[Files]\r\na.txt, %MAINDIR%a.txt\r\nb.txt, %MAINDIR%b.txt\r\n[SysRegInt]\r\n"
                 "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Demo/EstimatedSize=%ESTIMATEDSIZE%\r\n"
                 "[SysRegString]\r\nHKEY_LOCAL_MACHINE/Software/Demo/Note=%%ESTIMATEDSIZE%% is %ESTIMATEDSIZE% KB\r\n",
         kHead + "[Files]\r\na.txt, %MAINDIR%a.txt\r\nb.txt, %MAINDIR%b.txt\r\n[SysRegInt]\r\n"
                 "HKEY_LOCAL_MACHINE/Software/Microsoft/Windows/CurrentVersion/Uninstall/Demo/EstimatedSize=3\r\n"
                 "[SysRegString]\r\nHKEY_LOCAL_MACHINE/Software/Demo/Note=%%ESTIMATEDSIZE%% is 3 KB\r\n"},
    };
    // %ESTIMATEDSIZE% becomes the files' total size in KB, rounded up. 1500 + 1000 = 2500 bytes,
    // and 2500 / 1024 is about 2.44, so the result is 3.
    for (const auto& c : cases) {
        buildertest::WriteText(dir.Path("p.rvx"), c.bytes);
        const builder::PreparedProject project = builder::PrepareProject(dir.Path("p.rvx"), builder::kDefaultCodePage);
        EXPECT_EQ(c.text, project.text) << c.bytes;
        EXPECT_EQ(c.text != c.bytes, project.rewritten);
    }

    // A check finding and a [Files] error both name the line the author wrote.
    buildertest::WriteText(dir.Path("p.rvx"), kHead + ";\r\n\r\n[Files]\r\n; gone\r\ngone.txt, %MAINDIR%gone.txt\r\n"
                                                      "[Shortcuts]\r\n\r\n; broken\r\nx\r\n");
    std::ostringstream out, err;
    EXPECT_EQ(1, builder::RunRvxpack({"check", dir.Path("p.rvx")}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("p.rvx:8: error: cannot read the source")) << err.str();
    EXPECT_NE(std::string::npos, err.str().find("p.rvx:12: error: [Shortcuts] line has 1 field")) << err.str();
}

// Each [FileTypes] line becomes [SysRegString] lines under Software/Classes of HKEY_LOCAL_MACHINE,
// or of HKEY_CURRENT_USER with InstallScope = PerUser. They go at the end of the existing
// [SysRegString], or of a new one at the project's end, and the [FileTypes] section disappears.
TEST(PreparedProject, FileTypesBecomeTheRegistryLinesOfTheirScope) {
    buildertest::ScratchDir dir;
    const std::string type = "[FileTypes]\r\n.qxn, Quarrix.Notes.Note, Quarrix note, %MAINDIR%notes.exe, 1, "
                             "\"%MAINDIR%notes.exe\" /open \"%1\" %*\r\n";
    // %1 and %* in the command are doubled, while %MAINDIR% stays a placeholder. The icon file and
    // its index are joined by a comma.
    const std::string lines =
        "ROOT/Software/Classes/.qxn/=Quarrix.Notes.Note\r\n"
        "ROOT/Software/Classes/Quarrix.Notes.Note/=Quarrix note\r\n"
        "ROOT/Software/Classes/Quarrix.Notes.Note/DefaultIcon/=%MAINDIR%notes.exe,1\r\n"
        "ROOT/Software/Classes/Quarrix.Notes.Note/shell/open/command/=\"%MAINDIR%notes.exe\" /open \"%%1\" %%*\r\n";
    // Writes the four lines for one root key, with each ROOT replaced.
    const auto at = [&](const std::string& root) {
        std::string text = lines;
        for (std::size_t p; (p = text.find("ROOT")) != std::string::npos;)
            text.replace(p, 4, root);
        return text;
    };
    // Without an icon file and index, no DefaultIcon line is written. A task mark such as {assoc}
    // is copied to every line.
    struct Case {
        std::string bytes;
        std::string text;  // as packed
    } cases[] = {
        // No [SysRegString]: one at the end.
        {kHead + type + "[Files]\r\n", kHead + "[Files]\r\n[SysRegString]\r\n" + at("HKEY_LOCAL_MACHINE")},
        // At the end of the [SysRegString] there is, before or after [FileTypes].
        {kHead + "InstallScope = PerUser\r\n[SysRegString]\r\nHKEY_CURRENT_USER/Software/Q/A=1\r\n[Files]\r\n" + type,
         kHead + "InstallScope = PerUser\r\n[SysRegString]\r\nHKEY_CURRENT_USER/Software/Q/A=1\r\n" + at("HKEY_CURRENT_USER") +
             "[Files]\r\n"},
        {kHead + "InstallScope = Ask\r\n" + type + "[SysRegString]\r\nHKEY_LOCAL_MACHINE/Software/Q/A=1\r\n",
         kHead + "InstallScope = Ask\r\n[SysRegString]\r\nHKEY_LOCAL_MACHINE/Software/Q/A=1\r\n" + at("HKEY_LOCAL_MACHINE")},
        // A task's mark goes with every line it becomes.
        {kHead + "[FileTypes]\r\n{assoc} .a, A.B, A file, , , x\r\n",
         kHead + "[SysRegString]\r\n{assoc} HKEY_LOCAL_MACHINE/Software/Classes/.a/=A.B\r\n"
                 "{assoc} HKEY_LOCAL_MACHINE/Software/Classes/A.B/=A file\r\n"
                 "{assoc} HKEY_LOCAL_MACHINE/Software/Classes/A.B/shell/open/command/=x\r\n"},
        // Without an icon; a placeholder before a digit stays one.
        {kHead + "[FileTypes]\r\n.a, A.B, A file, , , %SYSTEM%cmd.exe %1%MAINDIR%1",
         kHead + "[SysRegString]\r\nHKEY_LOCAL_MACHINE/Software/Classes/.a/=A.B\r\n"
                 "HKEY_LOCAL_MACHINE/Software/Classes/A.B/=A file\r\n"
                 "HKEY_LOCAL_MACHINE/Software/Classes/A.B/shell/open/command/=%SYSTEM%cmd.exe %%1%MAINDIR%1\r\n"},
    };
    for (const auto& c : cases) {
        buildertest::WriteText(dir.Path("p.rvx"), c.bytes);
        const builder::PreparedProject project = builder::PrepareProject(dir.Path("p.rvx"), builder::kDefaultCodePage);
        EXPECT_TRUE(project.findings.empty()) << c.bytes << builder::FormatFinding(project.findings[0]);
        EXPECT_EQ(c.text, project.text) << c.bytes;
    }

    // Lines in error, and types written by hand, at the lines the author wrote.
    buildertest::WriteText(dir.Path("p.rvx"),
                           kHead + "[FileTypes]\r\nqxn, A.B, A, , , x\r\n.q, .B, A, , , x\r\n.q, A.B, , , , x\r\n"
                                   ".q, A.B, A, i.ico, , x\r\n.q, A.B, A, i.ico, one, x\r\n.q, A.B, A\r\n"
                                   "[SysRegString]\r\nHKEY_CURRENT_USER/Software/Classes/.qxn/=Q.N\r\n"
                                   "HKEY_CLASSES_ROOT/Q.N/shell/open/command/=q.exe\r\n"
                                   "HKEY_CURRENT_USER/Software/Q/N=1\r\n"
                                   "[SysRegUninstall]\r\nHKEY_CURRENT_USER/Software/Classes/.qxn\r\n");
    std::ostringstream out, err;
    // check exits 1 because the project holds errors.
    EXPECT_EQ(1, builder::RunRvxpack({"check", dir.Path("p.rvx")}, out, err));
    for (const char* finding : {"p.rvx:5: error: the extension qxn must begin with \".\"", "p.rvx:6: error: the ProgID .B",
                                "p.rvx:7: error: the file type needs a description",
                                "p.rvx:8: error: give the icon file and its index together",
                                "p.rvx:9: error: the icon index one must be a number",
                                "p.rvx:10: error: a [FileTypes] line has six fields",
                                "p.rvx:13: warning: a file type written by hand: write it as one [FileTypes] line",
                                "p.rvx:16: warning: at uninstall the whole key"})
        EXPECT_NE(std::string::npos, err.str().find(finding)) << finding << "\n" << err.str();
    EXPECT_EQ(std::string::npos, err.str().find("p.rvx:12:")) << err.str();
    // An ordinary registry value draws no finding.
    EXPECT_EQ(std::string::npos, err.str().find("p.rvx:14:")) << err.str();
    EXPECT_NE(std::string::npos, err.str().find("as file types often do; a file type written by hand")) << err.str();
}
