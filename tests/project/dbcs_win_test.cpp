// Text of an East Asian code page, as earlier versions wrote it, read by the UTF-8 program. Wine
// takes the ANSI code page from the locale, so ctest runs these cases a second time with
// LC_ALL=ja_JP.UTF-8 (code page 932); in any other code page they are skipped.
#include "common/wide_calls.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "translations/safe_format.h"
#include "translations/translations.h"

#include "support/code_page.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// One character whose trail byte is "[", one whose trail byte is "\", one whose trail byte is "|".
const std::string kTrailBracket = "\x81\x5B";
const std::string kTrailBackslash = "\x95\x5C";
const std::string kTrailBar = "\x81\x7C";

class DoubleByte : public testing::Test {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_DOUBLE_BYTE(std::string());
    }
};

std::string Utf8Of(const std::string& ansi)
{
    char* utf8 = AnsiToUtf8(ansi.c_str(), -1);
    const std::string text = utf8 ? utf8 : "";
    free(utf8);
    return text;
}

// An earlier builder's project, in the code page, is read as UTF-8: a trail byte that reads as
// "[" ends no key region.
TEST_F(DoubleByte, AnEarlierProjectInTheCodePageIsReadAsUtf8)
{
    testing_support::ScratchFolder folder;
    const std::string path = folder / "default.rvx";
    ASSERT_TRUE(testing_support::WriteWholeFile(path, "RVX40\r\n[Global]\r\nApplicationName = " + kTrailBracket +
                                                          "\r\nDefaultDir = D:\\x\r\n[Files]\r\n" + kTrailBracket +
                                                          ", %MAINDIR%a\r\n"));
    CFileParser parser;
    ASSERT_EQ(1, parser.Load(path.c_str()));
    char value[32];
    EXPECT_EQ(5u, parser.GetValue("Global", "DefaultDir", "", value, sizeof(value)));
    EXPECT_STREQ("D:\\x", value);
    parser.GetValue("Global", "ApplicationName", "", value, sizeof(value));
    EXPECT_EQ(Utf8Of(kTrailBracket), value);
    EXPECT_EQ(1, parser.GetLineCount("Files"));
}

TEST_F(DoubleByte, FolderEndingInATrailBackslashGetsItsSeparator)
{
    const std::string table = Utf8Of(kTrailBackslash);
    SetMainDir(("C:\\" + table).c_str());
    char* result = ExpandPlaceholders("%MAINDIR%a");
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("C:\\" + table + "\\a", std::string(result));
    free(result);
    SetMainDir(nullptr);
}

TEST_F(DoubleByte, AppNameIsNotCutInsideACharacter)
{
    SetAppName((std::string(254, 'a') + Utf8Of(kTrailBracket)).c_str());
    char* result = ExpandPlaceholders("%APPNAME%");
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(std::string(254, 'a'), std::string(result));
    free(result);
}

// An earlier catalogue in the code page: Windows reads it in the code page, bars that are trail
// bytes stay.
TEST_F(DoubleByte, CatalogueBarsThatAreTrailBytesStay)
{
    testing_support::ScratchFolder folder;
    std::string path = folder / "Translations.ini";
    ASSERT_TRUE(testing_support::WriteWholeFile(path, "[Strings]\r\nTEXT=" + kTrailBar + "|" + kTrailBar + "\r\n"));
    CTranslations translations;
    translations.SetFile(path.c_str());
    char* text = translations.GetString("TEXT");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(Utf8Of(kTrailBar) + "\n" + Utf8Of(kTrailBar), std::string(text));
    free(text);
}

TEST_F(DoubleByte, FormattedTextIsCutAtACharacter)
{
    const char* const args[] = {"\xE3\x80\x80\xE3\x80\x80"};
    char out[5];
    EXPECT_EQ(1, FormatCatalogText(out, sizeof(out), "%s", args, 1));
    EXPECT_EQ("\xE3\x80\x80", std::string(out));
}

}  // namespace
