// The licence file's text as the licence box gets it.
#include "wizard/licence_text.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

// WithEditLineEnds returns a buffer that the caller frees. It turns each LF, lone CR and CRLF into
// one CRLF, and stops at the first NUL.
TEST(LicenceText, EveryLineEndBecomesCarriageReturnLineFeedAndANulEndsTheText)
{
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"one\ntwo\n", "one\r\ntwo\r\n"},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\rtwo\r", "one\r\ntwo\r\n"},
        {"a\n\n\r\r\n", "a\r\n\r\n\r\n\r\n"},
        {"\r\n\n\r", "\r\n\r\n\r\n"},
        {"tabs\tand | bars", "tabs\tand | bars"},
        {std::string("cut\0here", 8), "cut"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char* shown = WithEditLineEnds(c.text.data(), c.text.size());
        ASSERT_NE(nullptr, shown);
        EXPECT_STREQ(c.shown, shown) << c.text;
        free(shown);
    }
}

TEST(LicenceText, OnlyTheGivenLengthIsRead)
{
    const char text[] = "line\r\nmore";
    // With length 5 the text ends at the CR, which is still turned into CRLF, and the bytes after
    // it are never read.
    char* shown = WithEditLineEnds(text, 5);  // up to the CR
    ASSERT_NE(nullptr, shown);
    EXPECT_STREQ("line\r\n", shown);
    free(shown);
}

}  // namespace
