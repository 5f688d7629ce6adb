// A project that ships several languages: each catalogue packed with the default's texts for
// the keys it lacks, each licence under its file name, list naming the languages, and check
// reporting the lines and keys that go wrong.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder/languages.h"
#include "builder/rvxpack_cli.h"
#include "builder/text_encoding.h"
#include "builder_test_util.h"
#include "support/rvxpack_run.h"
#include "translations/catalog_reader.h"

namespace {

namespace fs = std::filesystem;

using testing_support::CommandResult;
using testing_support::Contains;
using testing_support::Rvxpack;

// Returns the file's bytes as they are, without decoding them.
std::string ReadText(const std::string& path) {
    const buildertest::Bytes bytes = buildertest::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// UTF-16 little-endian with its byte order mark, from ASCII and Latin-1 text given as UTF-8.
std::string Utf16(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        // A lead byte of 0xC0 or more starts a two-byte sequence: its low five bits and the next
        // byte's low six bits make the code point. For example, C3 A7 gives (0x03 << 6) | 0x27 =
        // 0xE7.
        if (c >= 0xC0) {
            c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        }
        // Low byte first, then high byte.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

const char* const kProject =
    "RVX40\r\n"
    "[Global]\r\nApplicationName = Demo\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\nShowEULAPage = TRUE\r\n"
    "EULAFile = licence.txt\r\nShowLanguagePage = TRUE\r\n"
    "[Languages]\r\n"
    "en, lang\\en.ini\r\n"
    "de, lang\\de.ini, licence-de.txt\r\n"
    "pt-BR, lang/pt-BR.ini\r\n"
    "[Files]\r\n"
    "app.exe, %MAINDIR%app.exe\r\n";

// Each test gets a project folder with the program stub, the project, its files and one catalogue
// per language.
class LanguagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path("proj/lang"));
        buildertest::WriteBytes(dir.Path("setup.exe"), buildertest::FakeProgram(4000));
        buildertest::WriteText(dir.Path("proj/product.rvx"), kProject);
        buildertest::WriteText(dir.Path("proj/app.exe"), "app");
        buildertest::WriteText(dir.Path("proj/licence.txt"), "licence");
        buildertest::WriteText(dir.Path("proj/licence-de.txt"), "Lizenz");
        // CANCEL's value is quoted, so its leading and trailing spaces survive packing.
        buildertest::WriteText(dir.Path("proj/lang/en.ini"),
                               "[Strings]\r\nLANGUAGE_NAME=English\r\nERROR=Error\r\nNEXT=&Next >\r\n"
                               "CANCEL=\" Cancel \"\r\n");
        // A section before [Strings], and a key in corrected spelling.
        buildertest::WriteText(dir.Path("proj/lang/de.ini"),
                               "[Notes]\r\nNEXT=not read\r\n[Strings]\r\nLANGUAGE_NAME=Deutsch\r\nERROR=Fehler\r\n"
                               "DO_YOU_REALLY_WANT_TO_QUIT=Wirklich beenden?\r\n");
        // The pt-BR catalogue is written as UTF-16, with accented characters.
        buildertest::WriteText(dir.Path("proj/lang/pt-BR.ini"),
                               Utf16("[Strings]\r\nLANGUAGE_NAME=Português (Brasil)\r\nERROR=Erro\r\nNEXT=&Avançar >\r\n"
                                     "CANCEL=Cancelar\r\n"));
    }

    // Builds the fixture's project into output, with the fake program as stub, and returns the
    // exit code, output and errors.
    CommandResult Build(const std::string& output = "Setup.exe") {
        return Rvxpack({"build", dir.Path("proj/product.rvx"), "-o", dir.Path(output), "--stub", dir.Path("setup.exe")});
    }

    std::string Extracted(const std::string& entry) {
        // Extracts one entry of Setup.exe into out/ and returns its bytes as they are.
        const CommandResult run = Rvxpack({"extract", dir.Path("Setup.exe"), "-C", dir.Path("out"), entry});
        EXPECT_EQ(builder::kExitOk, run.code) << run.err;
        return ReadText(dir.Path("out/" + entry));
    }

    // A packed catalogue, which travels as UTF-16 with its mark, as UTF-8.
    std::string ExtractedCatalogue(const std::string& entry) {
        const std::string bytes = Extracted(entry);
        std::string utf8;
        // A catalogue inside the installer must decode as little-endian UTF-16, whatever encoding
        // its source file used.
        EXPECT_EQ(builder::TextEncoding::Utf16Le, builder::DecodeText(bytes, &utf8)) << entry;
        return utf8;
    }

    buildertest::ScratchDir dir;
};

// The default lacks nothing, so its packed catalogue equals its source text. German takes NEXT and
// CANCEL from English, keeps its own texts, and has its corrected key packed under the historic
// spelling.
TEST_F(LanguagesTest, EachLanguageIsPackedWithTheDefaultsTextsForTheKeysItLacks) {
    CommandResult run = Build();
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    // The default's catalogue is Translations.ini, text for text.
    EXPECT_EQ(ReadText(dir.Path("proj/lang/en.ini")), ExtractedCatalogue("Translations.ini"));

    // The NEXT in de.ini's [Notes] section is not taken; German's NEXT comes from the default's
    // "&Next >".
    const CatalogReader german(ExtractedCatalogue("Translations.de.ini"));
    const struct {
        const char* key;
        const char* text;
    } germanTexts[] = {{"LANGUAGE_NAME", "Deutsch"},
                       {"ERROR", "Fehler"},
                       {"NEXT", "&Next >"},
                       {"CANCEL", " Cancel "},
                       {"DO_YOU_REALY_WANT_TO_QUIT", "Wirklich beenden?"}};
    for (const auto& expected : germanTexts) {
        // ASSERT comes first, so a missing key ends the case before the value is dereferenced.
        ASSERT_TRUE(german.Value("Strings", expected.key)) << expected.key;
        EXPECT_EQ(expected.text, *german.Value("Strings", expected.key)) << expected.key;
    }
    // Every character as it is written, whatever the system's code page.
    const CatalogReader portuguese(ExtractedCatalogue("Translations.pt-BR.ini"));
    // value_or("") turns a missing key into a failed comparison.
    EXPECT_EQ("Português (Brasil)", portuguese.Value("Strings", "LANGUAGE_NAME").value_or(""));
    EXPECT_EQ("&Avançar >", portuguese.Value("Strings", "NEXT").value_or(""));
    // A licence is packed under its own file name.
    EXPECT_EQ("Lizenz", Extracted("licence-de.txt"));

    // list names each language with its tag, its catalogue entry and any licence, and marks the
    // default.
    run = Rvxpack({"list", dir.Path("Setup.exe")});
    ASSERT_EQ(builder::kExitOk, run.code) << run.err;
    EXPECT_TRUE(Contains(run.out, "language: en (default)  Translations.ini\n"
                                  "language: de  Translations.de.ini  licence licence-de.txt\n"
                                  "language: pt-BR  Translations.pt-BR.ini\n"))
        << run.out;
}

// check exits 0 when it finds only warnings here. German lacks NEXT and CANCEL, and each warning
// quotes the default's text, spaces included.
TEST_F(LanguagesTest, CheckReportsTheTextShownForEachMissingKey) {
    const CommandResult run = Rvxpack({"check", dir.Path("proj/product.rvx")});
    EXPECT_EQ(0, run.code) << run.err;
    const std::string german = dir.Path("proj/lang/de.ini");
    EXPECT_TRUE(Contains(run.err, german + ": warning: [Strings] has no key NEXT: the setup program shows the default "
                                            "language's text \"&Next >\" in its place\n"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, german + ": warning: [Strings] has no key CANCEL: the setup program shows the "
                                            "default language's text \" Cancel \" in its place\n"))
        << run.err;
    // A key the default lacks is the default's warning, with the English text that shows.
    EXPECT_TRUE(Contains(run.err, dir.Path("proj/lang/en.ini") + ": warning: [Strings] has no key WELCOME"))
        << run.err;
    // WELCOME is missing from the default as well, so it is reported once, on the default, and not
    // again for German.
    EXPECT_FALSE(Contains(run.err, german + ": warning: [Strings] has no key WELCOME")) << run.err;
    // The Portuguese catalogue has NEXT, read from UTF-16, so it draws no warning.
    EXPECT_FALSE(Contains(run.err, "pt-BR.ini: warning: [Strings] has no key NEXT")) << run.err;
    // Every catalogue here has LANGUAGE_NAME, so none draws that warning.
    EXPECT_FALSE(Contains(run.err, "has no key LANGUAGE_NAME")) << run.err;
}

// A project's own text (%TEXT:KEY%) that the default language lacks is an error on the line that
// uses it, as the author wrote it; one that another language lacks shows the default's text.
TEST_F(LanguagesTest, CheckFollowsTheProjectsTextsIntoEveryLanguage) {
    buildertest::WriteText(dir.Path("proj/product.rvx"),
                           std::string(kProject) +
                               "[Shortcuts]\r\n"                                                     // 14
                               "; the group's name in each language\r\n"                             // 15
                               "%COMMONPROGRAMS%%TEXT:GROUP%\\Demo.lnk, %MAINDIR%app.exe, , , , , 0\r\n"  // 16
                               "[SysRegString]\r\n"                                                  // 17
                               "HKEY_LOCAL_MACHINE/Software/Demo/DisplayName=%TEXT:DISPLAY_NAME%\r\n");  // 18
    // The default now has GROUP but not DISPLAY_NAME.
    buildertest::WriteText(dir.Path("proj/lang/en.ini"),
                           "[Strings]\r\nLANGUAGE_NAME=English\r\nGROUP=Demo Tools\r\n");
    // A %TEXT:KEY% missing from the default is an error, so this build is refused.
    const CommandResult run = Build("refused.exe");
    EXPECT_NE(builder::kExitOk, run.code);
    const std::string project = dir.Path("proj/product.rvx");
    EXPECT_TRUE(Contains(run.err, project + ":18: error: %TEXT:DISPLAY_NAME% in the registry value's data: the default "
                                            "language's catalogue " + dir.Path("proj/lang/en.ini") +
                                            " has no key DISPLAY_NAME in [Strings]"))
        << run.err;
    // GROUP is missing only from German, which gives a warning quoting the English text.
    EXPECT_TRUE(Contains(run.err, dir.Path("proj/lang/de.ini") + ": warning: [Strings] has no key GROUP: the setup "
                                                                 "program shows the default language's text \"Demo "
                                                                 "Tools\" in its place\n"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, ":16: error")) << run.err;
    // A refused build writes no output file.
    EXPECT_FALSE(fs::exists(dir.Path("refused.exe")));
}

// Each [Languages] line from 7 to 13 is wrong in its own way, and all of them are reported in one
// run.
TEST_F(LanguagesTest, CheckRefusesWrongLinesTagsAndFiles) {
    buildertest::WriteText(dir.Path("proj/product.rvx"),
                           "RVX40\r\n[Global]\r\nApplicationName = Demo\r\nDefaultDir = %PROGRAMFILES%%APPNAME%\r\n"
                           "[Languages]\r\n"
                           "en, lang\\en.ini\r\n"           // 6
                           "de\r\n"                         // 7
                           "xx, lang\\de.ini\r\n"           // 8
                           "de_DE, lang\\de.ini\r\n"        // 9
                           "ja, lang\\ja.ini\r\n"           // 10
                           "EN, lang\\de.ini\r\n"           // 11
                           "ru, lang\\de.ini, nowhere.txt\r\n"  // 12
                           "fr, lang\\fr.ini\r\n");         // 13
    // fr's catalogue lacks LANGUAGE_NAME, so the language page falls back to the tag "fr".
    buildertest::WriteText(dir.Path("proj/lang/fr.ini"), "[Strings]\r\nERROR=Erreur\r\n");
    const CommandResult run = Build("refused.exe");
    EXPECT_NE(builder::kExitOk, run.code);
    const std::string project = dir.Path("proj/product.rvx");
    for (const std::string& expected : {
             project + ":7: error: a [Languages] line is TAG, CATALOGUE or TAG, CATALOGUE, LICENCE",
             project + ":8: error: unknown language tag xx: Windows has no language of that name",
             project + ":9: error: the language tag de_DE is not one",
             project + ":10: error: cannot read the catalogue lang\\ja.ini",
             project + ":11: error: the language EN is listed twice",
             project + ":12: error: cannot read the licence nowhere.txt",
             project + ":12: warning: the licence nowhere.txt is never shown: [Global] ShowEULAPage is not TRUE",
             dir.Path("proj/lang/fr.ini") + ": warning: [Strings] has no key LANGUAGE_NAME: the language page "
                                                "shows \"fr\" for this language"}) {
        EXPECT_TRUE(Contains(run.err, expected)) << expected << "\n" << run.err;
    }
    EXPECT_FALSE(fs::exists(dir.Path("refused.exe")));
}

// The default's keys that a catalogue lacks go right after its first [Strings] header, before the
// catalogue's own lines, with CRLF endings and trimmed, quoted values. " two " becomes "two" in
// quotes, "three" stays quoted only once, and LANGUAGE_NAME is never copied.
TEST(LanguageCatalogues, MissingKeysGoToTheStartOfTheFirstStringsSection) {
    const std::string defaults = "[Strings]\r\nA=one\r\nB= two \r\nC=\"three\"\r\nLANGUAGE_NAME=English\r\n";
    const struct {
        const char* catalog;
        const char* packed;
    } cases[] = {
        {"[Strings]\r\nA=eins\r\n", "[Strings]\r\nB=\"two\"\r\nC=\"three\"\r\nA=eins\r\n"},
        {"[Strings]", "[Strings]\r\nA=\"one\"\r\nB=\"two\"\r\nC=\"three\"\r\n"},
        {"[Other]\nB=x\n [ strings ] \nC=drei\n[Strings]\nA=1\n",
         "[Other]\nB=x\n [ strings ] \nA=\"one\"\r\nB=\"two\"\r\nC=drei\n[Strings]\nA=1\n"},
        {"A=eins\r\n", "[Strings]\r\nA=\"one\"\r\nB=\"two\"\r\nC=\"three\"\r\nA=eins\r\n"},
        {"[Strings]\r\nA=1\r\nB=2\r\nC=3\r\n", "[Strings]\r\nA=1\r\nB=2\r\nC=3\r\n"},
    };
    // In the third case, " [ strings ] " counts as the first [Strings] header despite its spaces
    // and case, so A is added there even though the later section has it. With no header at all, a
    // [Strings] header is put at the start. A catalogue that lacks nothing comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(c.packed, builder::AddMissingKeys(c.catalog, defaults)) << c.catalog;
}

}  // namespace
