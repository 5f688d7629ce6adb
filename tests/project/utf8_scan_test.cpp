// Scanning the program's UTF-8 text: no byte of a character beyond ASCII is taken for a "[",
// "\" or "|", and the character helpers never cut or step into the middle of one.
#include "project/file_parser.h"
#include "project/multibyte.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Дмитрий" (Cyrillic) and "日本語" (Japanese).
const std::string kCyrillic = "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9";
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

bool LoadString(CFileParser& parser, const std::string& text)
{
    return parser.LoadText(text.data(), static_cast<unsigned int>(text.size())) == 1;
}

std::string Value(const CFileParser& parser, const char* section, const char* key)
{
    char buffer[64];
    parser.GetValue(section, key, "(default)", buffer, sizeof(buffer));
    return buffer;
}

TEST(Utf8Text, SectionsKeysAndLinesHoldAnyCharacter)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "\xEF\xBB\xBFRVX40\r\n[Global]\r\nApplicationName = " + kCyrillic + "\r\n[" +
                                       kJapanese + "]\r\n" + kJapanese + " = " + kCyrillic + "\r\n[Files]\r\n" +
                                       kJapanese + ".txt, %MAINDIR%" + kCyrillic + "\\" + kJapanese + ".txt\r\n"));
    EXPECT_EQ(kCyrillic, Value(parser, "Global", "ApplicationName"));
    EXPECT_EQ(kCyrillic, Value(parser, kJapanese.c_str(), kJapanese.c_str()));
    char line[128];
    ASSERT_EQ(1, parser.GetLineCount("Files"));
    parser.GetLine("Files", 0, line, sizeof(line));
    EXPECT_EQ(kJapanese + ".txt, %MAINDIR%" + kCyrillic + "\\" + kJapanese + ".txt", line);
}

TEST(Utf8Text, CharacterHelpers)
{
    const std::string text = kJapanese + "|x|";
    EXPECT_EQ(text.c_str() + 9, FindChar(text.c_str(), '|'));
    EXPECT_EQ(text.c_str() + 11, FindLastChar(text.c_str(), '|'));
    EXPECT_EQ(nullptr, FindChar(kCyrillic.c_str(), '\\'));
    // The last character of the first six bytes of "日本語" starts at byte 3.
    EXPECT_EQ(kJapanese.c_str() + 3, LastChar(kJapanese.c_str(), 6));
    EXPECT_EQ(kJapanese.c_str() + 3, NextChar(kJapanese.c_str()));
    EXPECT_EQ(3u, CutAtCharBoundary(kJapanese.c_str(), 9, 5));
    EXPECT_EQ(9u, CutAtCharBoundary(kJapanese.c_str(), 9, 9));
    EXPECT_EQ(0u, CutAtCharBoundary(kJapanese.c_str(), 9, 2));
    EXPECT_EQ(4u, CutAtCharBoundary(kCyrillic.c_str(), 14, 5));
    // A line end or the end of the string is never stepped over, also after a cut character.
    for (const char* cut : {"\xE6\x97\r", "\xE6\x97\n", "\xE6\x97"})
        EXPECT_EQ(cut + 2, NextChar(cut));
}

TEST(Utf8Text, FileNamePartSplitsAtSeparatorsAndTheDriveColonOnly)
{
    struct Case {
        std::string path;
        std::string name;
    } cases[] = {
        {"C:\\Program Files\\App\\readme.txt", "readme.txt"},
        {"X:\\Folder/sub/Setup.exe", "Setup.exe"},
        {"D:name.txt", "name.txt"},
        {"C:\\App\\", ""},
        {"C:\\" + kCyrillic + "\\" + kJapanese + ".txt", kJapanese + ".txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, FileNamePart(c.path.c_str())) << c.path;
}

}  // namespace
