// Scanning under a double-byte code page, where a trail byte can look like "[", "\" or "|".
// This program brings its own lead-byte rule (that of code page 932), which takes the place of
// the single-byte one of the native build.
#include "project/file_parser.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

namespace {

// "\x81\x5B" is one character whose trail byte is "["; "\x95\x5C" one whose trail byte is "\".
const std::string kTrailBracket = "\x81\x5B";
const std::string kTrailBackslash = "\x95\x5C";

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

TEST(DoubleByteText, TrailBytesAreNeverDelimiters)
{
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[G]\nA = " + kTrailBracket + "x\nB = 2\n"
                                   "[H]\nNote = " + kTrailBracket + "G]\nK = early\n[G2]\n"
                                   "[List]\n" + kTrailBracket + "\n" + kTrailBackslash + "\n"));
    EXPECT_EQ(kTrailBracket + "x", Value(parser, "G", "A"));
    EXPECT_EQ("2", Value(parser, "G", "B"));
    // The "[G]" of line 6 starts with a trail byte: the section is still the header of line 2.
    EXPECT_EQ(1, parser.GetSectionHeaderLine("G"));
    EXPECT_EQ(2, parser.GetLineCount("List"));
    char line[8];
    EXPECT_EQ(3u, parser.GetLine("List", 0, line, sizeof(line)));
    EXPECT_EQ(kTrailBracket, line);
}

TEST(DoubleByteText, SectionNamesMayHoldDoubleByteCharacters)
{
    std::string name = "Files" + kTrailBracket;
    CFileParser parser;
    ASSERT_TRUE(LoadString(parser, "RVX40\n[" + name + "]\na\n"));
    EXPECT_EQ(1, parser.GetLineCount(name.c_str()));
}

int FolderValue(PlaceholderId id, char* value, void*)
{
    strcpy(value, id == PLACEHOLDER_MAINDIR ? ("C:\\" + kTrailBackslash).c_str() : "x");
    return 1;
}

TEST(DoubleByteText, FolderEndingInATrailBackslashGetsItsSeparator)
{
    char* result = ExpandPlaceholdersWith("%MAINDIR%a", FolderValue, nullptr, nullptr);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("C:\\" + kTrailBackslash + "\\a", result);
    free(result);
    EXPECT_FALSE(EndsWithPathSeparator(kTrailBackslash.c_str(), 2));
    EXPECT_TRUE(EndsWithPathSeparator((kTrailBackslash + "\\").c_str(), 3));
}

TEST(DoubleByteText, CharacterHelpers)
{
    std::string text = "\x81|x|";
    EXPECT_EQ(text.c_str() + 3, FindChar(text.c_str(), '|'));
    EXPECT_EQ(nullptr, FindChar("\x81", '|'));
    EXPECT_EQ(text.c_str() + 3, FindLastChar(text.c_str(), '|'));
    EXPECT_EQ(nullptr, FindLastChar(kTrailBackslash.c_str(), '\\'));
    std::string pairs = kTrailBracket + kTrailBracket;
    EXPECT_EQ(pairs.c_str() + 2, LastChar(pairs.c_str(), 4));
    EXPECT_EQ(2u, CutAtCharBoundary(pairs.c_str(), 4, 3));
    EXPECT_EQ(4u, CutAtCharBoundary(pairs.c_str(), 4, 4));
    EXPECT_EQ(0u, CutAtCharBoundary(pairs.c_str(), 4, 1));
    // A lead byte right before the end of the string stands alone.
    std::string lone = "a\x81";
    EXPECT_EQ(lone.c_str() + 2, NextChar(lone.c_str() + 1));
}

// Text saved in a single-byte code page and read under 932: "Caf\xE9" ends with a lead byte.
TEST(DoubleByteText, ALeadByteNeverSwallowsALineEnd)
{
    struct Case {
        const char* ending;
    } cases[] = {{"\r\n"}, {"\n"}};
    for (const Case& c : cases) {
        const std::string end = c.ending;
        CFileParser parser;
        ASSERT_TRUE(LoadString(parser, "RVX40" + end + "[Global]" + end + "ApplicationName = Caf\xE9" + end +
                                           "DefaultDir = C:\\x" + end + "[Files]" + end + "a\xE9, %MAINDIR%a\xE9" +
                                           end + "b, %MAINDIR%b" + end));
        EXPECT_EQ("Caf\xE9", Value(parser, "Global", "ApplicationName")) << end.size();
        EXPECT_EQ("C:\\x", Value(parser, "Global", "DefaultDir"));
        EXPECT_EQ(2, parser.GetLineCount("Files"));
        char line[32];
        parser.GetLine("Files", 0, line, sizeof(line));
        EXPECT_EQ(std::string("a\xE9, %MAINDIR%a\xE9"), line);
    }
    for (const char* text : {"\x81\r", "\x81\n", "\x81"})
        EXPECT_EQ(text + 1, NextChar(text));
    EXPECT_EQ(kTrailBracket.c_str() + 2, NextChar(kTrailBracket.c_str()));
}

TEST(DoubleByteText, FileNamePartSplitsAtSeparatorsAndTheDriveColonOnly)
{
    struct Case {
        std::string path;
        std::string name;
    } cases[] = {
        {"C:\\Program Files\\App\\readme.txt", "readme.txt"},
        {"X:\\Folder/sub/Setup.exe", "Setup.exe"},
        {"D:name.txt", "name.txt"},
        {"plain.txt", "plain.txt"},
        {"C:\\App\\", ""},
        {"C:\\App\\\x95\x5C.txt", "\x95\x5C.txt"},  // a trail byte that looks like "\\"
        {"\x95\x5C", "\x95\x5C"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, FileNamePart(c.path.c_str())) << c.path;
}

}  // namespace
