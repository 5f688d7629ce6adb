// The real lead-byte rule of an East Asian code page. Wine takes the ANSI code page from the
// locale, so ctest runs these cases a second time with LC_ALL=ja_JP.UTF-8 (code page 932); in
// any other code page they are skipped.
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

TEST_F(DoubleByte, TrailBytesEndNoKeyRegion)
{
    std::string text = "RVX40\r\n[Global]\r\nApplicationName = " + kTrailBracket + "\r\nDefaultDir = D:\\x\r\n"
                       "[Files]\r\n" + kTrailBracket + ", %MAINDIR%a\r\n";
    CFileParser parser;
    ASSERT_EQ(1, parser.LoadText(text.data(), static_cast<unsigned int>(text.size())));
    char value[32];
    EXPECT_EQ(5u, parser.GetValue("Global", "DefaultDir", "", value, sizeof(value)));
    EXPECT_STREQ("D:\\x", value);
    EXPECT_EQ(1, parser.GetLineCount("Files"));
}

TEST_F(DoubleByte, FolderEndingInATrailBackslashGetsItsSeparator)
{
    SetMainDir(("C:\\" + kTrailBackslash).c_str());
    char* result = ExpandPlaceholders("%MAINDIR%a");
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("C:\\" + kTrailBackslash + "\\a", std::string(result));
    free(result);
    SetMainDir(nullptr);
}

TEST_F(DoubleByte, AppNameIsNotCutInsideACharacter)
{
    SetAppName((std::string(254, 'a') + kTrailBracket).c_str());
    char* result = ExpandPlaceholders("%APPNAME%");
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(std::string(254, 'a'), std::string(result));
    free(result);
}

TEST_F(DoubleByte, CatalogueBarsThatAreTrailBytesStay)
{
    testing_support::ScratchFolder folder;
    std::string path = folder / "Translations.ini";
    ASSERT_TRUE(testing_support::WriteWholeFile(path, "[Strings]\r\nTEXT=" + kTrailBar + "|" + kTrailBar + "\r\n"));
    CTranslations translations;
    translations.SetFile(path.c_str());
    char* text = translations.GetString("TEXT");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(kTrailBar + "\n" + kTrailBar, std::string(text));
    free(text);
}

TEST_F(DoubleByte, FormattedTextIsCutAtACharacter)
{
    const char* const args[] = {"\x81\x40\x81\x40"};
    char out[4];
    EXPECT_EQ(1, FormatCatalogText(out, sizeof(out), "%s", args, 1));
    EXPECT_EQ("\x81\x40", std::string(out));
}

}  // namespace
