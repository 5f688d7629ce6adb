// Catalogue texts used as message formats: only "%s" and "%%" are filled; anything else, or
// more "%s" than arguments, is shown unformatted, and the output never leaves its buffer.
#include "translations/safe_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// formatted is the expected return value: 1 when the format is filled in, 0 when it is refused and
// copied as written.
struct Case {
    const char* format;
    int argCount;
    const char* expected;
    int formatted;
};

TEST(SafeFormat, FillsOnlyStringConversions)
{
    const char* const args[] = {"C:\\Apps\\a.lnk", "C:\\Apps\\a.exe", "third"};
    const Case cases[] = {
        {"Could not create %s.", 1, "Could not create C:\\Apps\\a.lnk.", 1},
        {"%s -> %s", 2, "C:\\Apps\\a.lnk -> C:\\Apps\\a.exe", 1},
        {"Only %s", 3, "Only C:\\Apps\\a.lnk", 1},
        {"100%% done", 0, "100% done", 1},
        {"%%s", 0, "%s", 1},
        {"%%%s%%", 1, "%C:\\Apps\\a.lnk%", 1},
        {"no conversions", 0, "no conversions", 1},
        {"", 0, "", 1},
        {"pipe|and\nline", 0, "pipe|and\nline", 1},
        // Refused: shown as written.
        {"%s", 0, "%s", 0},
        {"%s and %s", 1, "%s and %s", 0},
        {"%d files", 1, "%d files", 0},
        {"%-5s", 1, "%-5s", 0},
        {"%08s", 1, "%08s", 0},
        {"%.3s", 1, "%.3s", 0},
        {"%*s", 1, "%*s", 0},
        {"%ls", 1, "%ls", 0},
        {"%S", 1, "%S", 0},
        {"%n", 1, "%n", 0},
        {"%x%x%x%x", 1, "%x%x%x%x", 0},
        {"%p", 1, "%p", 0},
        {"50%", 1, "50%", 0},
        {"%", 0, "%", 0},
        {"%s %", 1, "%s %", 0},
        {"% s", 1, "% s", 0},
    };
    for (const Case& c : cases) {
        char out[256];
        EXPECT_EQ(c.formatted, FormatCatalogText(out, sizeof(out), c.format, args, c.argCount)) << c.format;
        EXPECT_STREQ(c.expected, out) << c.format;
        // IsSafeFormat must agree with the formatter's decision in every case.
        EXPECT_EQ(c.formatted == 1, IsSafeFormat(c.format, c.argCount)) << c.format;
    }
}

TEST(SafeFormat, CountsArguments)
{
    // CountFormatArguments gives the number of "%s" a format needs. It returns -1 for any other
    // conversion or a '%' ending the text, and 0 for a null format.
    const struct {
        const char* format;
        int count;
    } cases[] = {
        {"", 0}, {"%s", 1}, {"%s%s", 2}, {"%%s", 0}, {"%%%s", 1}, {"%d", -1}, {"a %", -1}, {nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.count, CountFormatArguments(c.format)) << (c.format ? c.format : "(null)");
    }
}

TEST(SafeFormat, NullArgumentsAndFormat)
{
    const char* const args[] = {nullptr};
    char out[16];
    // A null argument is filled in as empty text.
    EXPECT_EQ(1, FormatCatalogText(out, sizeof(out), "[%s]", args, 1));
    EXPECT_STREQ("[]", out);
    EXPECT_EQ(1, FormatCatalogText(out, sizeof(out), "plain", nullptr, 0));
    EXPECT_STREQ("plain", out);
    // A null format is refused (0) but still leaves an empty string in the output.
    EXPECT_EQ(0, FormatCatalogText(out, sizeof(out), nullptr, nullptr, 0));
    EXPECT_STREQ("", out);
}

TEST(SafeFormat, CutsToTheBuffer)
{
    std::string longArg(5000, 'p');
    const char* const args[] = {longArg.c_str()};
    // The output keeps at most size-1 characters. "ab%sd" in 5 stops inside the argument as
    // "abpp", and a refused "%d too long" is still cut to "%d ". "x%%y" in 3 gives "x%", because
    // the escape yields one character.
    const struct {
        const char* format;
        size_t size;
        std::string expected;
    } cases[] = {
        {"abcdefghij", 8, "abcdefg"},
        {"abcdefghij", 1, ""},
        {"ab%sd", 5, "abpp"},
        {"%d too long", 4, "%d "},
        {"%s", 4096, std::string(4095, 'p')},
        {"x%%y", 3, "x%"},
    };
    for (const auto& c : cases) {
        // The eight '#' guard bytes past the declared size must stay untouched.
        std::vector<char> out(c.size + 8, '#');
        FormatCatalogText(out.data(), c.size, c.format, args, 1);
        EXPECT_EQ(c.expected, std::string(out.data())) << c.format << " in " << c.size;
        for (size_t i = c.size; i < out.size(); ++i) {
            ASSERT_EQ('#', out[i]) << c.format << " wrote past its buffer";
        }
    }
    char untouched = '#';
    // A size of 0 writes nothing, not even a terminator.
    FormatCatalogText(&untouched, 0, "abc", nullptr, 0);
    EXPECT_EQ('#', untouched);
}

// Texts a translator (or an attacker who edits the catalogue) might write never make the
// formatter read past its arguments or write past its buffer.
TEST(SafeFormat, HostileTextsStayInBounds)
{
    // In this plain array "%%%%" is four '%' characters, which makes conversions frequent. The
    // sizeof - 1 below leaves out the terminator.
    const char alphabet[] = "%%%%sdnx-0.*lS |\n";
    const char* const args[] = {"first", "second"};
    // The fixed seed makes the 20000 formats the same on every run.
    std::mt19937 random(99);
    for (int round = 0; round < 20000; ++round) {
        std::string format;
        int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            format += alphabet[random() % (sizeof(alphabet) - 1)];
        }
        int argCount = static_cast<int>(random() % 3);
        size_t size = 1 + random() % 40;
        std::vector<char> out(size + 4, '#');
        int formatted = FormatCatalogText(out.data(), size, format.c_str(), args, argCount);
        ASSERT_LT(strlen(out.data()), size) << format;
        for (size_t i = size; i < out.size(); ++i) {
            ASSERT_EQ('#', out[i]) << format;
        }
        int count = CountFormatArguments(format.c_str());
        // Formatting must happen exactly when every conversion is "%s" and there are no more of
        // them than arguments.
        ASSERT_EQ(count >= 0 && count <= argCount, formatted == 1) << format;
        if (formatted == 0) {
            // A refused format is copied unchanged, cut to size-1 characters.
            ASSERT_EQ(format.substr(0, size - 1), std::string(out.data())) << format;
        }
    }
}

}  // namespace
