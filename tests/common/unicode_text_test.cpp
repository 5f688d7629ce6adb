// The program's text rule: UTF-8 inside, UTF-16 for Windows, and the one case folding that the
// builder orders archive names by and the setup program finds them by.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_names.h"
#include "common/unicode_text.h"

namespace {

std::u16string ToUtf16(const std::string& utf8)
{
    const size_t units = Utf8ToUtf16(utf8.c_str(), nullptr, 0);
    std::u16string wide(units, u'\0');
    EXPECT_EQ(units, Utf8ToUtf16(utf8.c_str(), &wide[0], units));
    wide.pop_back();
    return wide;
}

std::string ToUtf8(const std::u16string& wide)
{
    const size_t bytes = Utf16ToUtf8(wide.c_str(), nullptr, 0);
    std::string utf8(bytes, '\0');
    EXPECT_EQ(bytes, Utf16ToUtf8(wide.c_str(), &utf8[0], bytes));
    utf8.pop_back();
    return utf8;
}

TEST(UnicodeText, ConversionTable)
{
    struct Case {
        std::string utf8;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"C:\\Program Files\\Demo", u"C:\\Program Files\\Demo"},
        {"C:\\Users\\\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9", u"C:\\Users\\\u0414\u043C\u0438\u0442\u0440\u0438\u0439"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", u"\u65E5\u672C\u8A9E.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // beyond the BMP: a surrogate pair
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wide, ToUtf16(c.utf8)) << c.utf8;
        EXPECT_EQ(c.utf8, ToUtf8(c.wide)) << c.utf8;
        EXPECT_TRUE(IsUtf8(c.utf8.data(), c.utf8.size())) << c.utf8;
    }
}

TEST(UnicodeText, MalformedTextBecomesReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::u16string wide;
    } cases[] = {
        {"caf\xE9", u"caf\uFFFD"},            // a code page's byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},        // an overlong "/": never a separator
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"a\xE6\x97", u"a\uFFFD\uFFFD"},      // cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.wide, ToUtf16(c.bytes));
        EXPECT_FALSE(IsUtf8(c.bytes.data(), c.bytes.size()));
    }
    EXPECT_EQ("\xEF\xBF\xBD" "a", ToUtf8(u"\xD800" u"a"));  // an unpaired surrogate
}

TEST(UnicodeText, OutputIsCutAtAWholeCharacter)
{
    char buffer[6];
    // "Дми" is six bytes: with the NUL only two characters fit.
    EXPECT_EQ(7u, Utf16ToUtf8(u"\u0414\u043C\u0438", buffer, sizeof buffer));
    EXPECT_STREQ("\xD0\x94\xD0\xBC", buffer);
    char16_t wide[3];
    EXPECT_EQ(4u, Utf8ToUtf16("abc", wide, 3));
    EXPECT_EQ(u'\0', wide[2]);
    EXPECT_EQ(3u, Utf8CutPoint("\xE6\x97\xA5\xE6\x9C\xAC", 6, 5));
    EXPECT_EQ(6u, Utf8CutPoint("\xE6\x97\xA5\xE6\x9C\xAC", 6, 6));
}

TEST(UnicodeText, CaseFoldingTable)
{
    struct Case {
        unsigned character;
        unsigned folded;
    } cases[] = {
        {'A', 'a'},         {'z', 'z'},       {'_', '_'},       {0xC9, 0xE9},     {0xD7, 0xD7},
        {0xDF, 0xDF},       {0x100, 0x101},   {0x101, 0x101},   {0x130, 0x130},   {0x139, 0x13A},
        {0x178, 0xFF},      {0x391, 0x3B1},   {0x3A3, 0x3C3},   {0x386, 0x3AC},   {0x410, 0x430},
        {0x42F, 0x44F},     {0x401, 0x451},   {0x462, 0x463},   {0x4C1, 0x4C2},   {0x4D0, 0x4D1},
        {0xFF21, 0xFF41},   {0x65E5, 0x65E5}, {0x3042, 0x3042},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.folded, FoldCase(c.character)) << std::hex << c.character;
}

TEST(UnicodeText, EntryNamesCompareByTheirFoldedCharacters)
{
    // Cyrillic, Greek and Latin names in either case are one entry, as they are one file on Windows.
    EXPECT_EQ(0, archive::CompareUtf8EntryNames("\xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.TXT", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt"));
    EXPECT_EQ(0, archive::CompareUtf8EntryNames("CAF\xC3\x89", "caf\xC3\xA9"));
    EXPECT_EQ(0, archive::CompareUtf8EntryNames("\xEF\xBC\xA1", "\xEF\xBD\x81"));  // full-width A and a
    EXPECT_NE(0, archive::CompareUtf8EntryNames("\xE6\x97\xA5", "\xE6\x9C\xAC"));
    // The order: "_" before the letters, ASCII before everything beyond it, then by character.
    EXPECT_LT(archive::CompareUtf8EntryNames("_a", "A"), 0);
    EXPECT_LT(archive::CompareUtf8EntryNames("z", "\xC3\xA9"), 0);
    EXPECT_LT(archive::CompareUtf8EntryNames("\xD0\xAF", "\xE6\x97\xA5"), 0);
    EXPECT_LT(archive::CompareUtf8EntryNames("a", "ab"), 0);
}

}  // namespace
