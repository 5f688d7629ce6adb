/*
 * Checks that FormatRunLogLine joins its parts into one line ending in CRLF. It skips null parts,
 * drops line breaks at either end, turns each run of breaks inside into one space, and cuts the
 * text so that it, the CRLF and a NUL fit the buffer.
 */
#include "common/run_log_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FormatRunLogLine, JoinsThePartsOnOneLine)
{
    // Size counts the CRLF and the NUL, so at 8 only 5 text bytes fit; a space that would fall
    // last after the cut is dropped, as "abcd\nefgh" shows.
    struct Case {
        std::vector<const char*> parts;
        size_t size;
        const char* expected;
    } cases[] = {
        {{"Role: installer"}, 64, "Role: installer\r\n"},
        {{"Message shown: ", "Error", ": ", "The installation file is corrupt.\nDefault.rvx failed on CRC check."},
         128, "Message shown: Error: The installation file is corrupt. Default.rvx failed on CRC check.\r\n"},
        {{"a\r\n\r\nb", nullptr, "\n\nc"}, 64, "a b c\r\n"},
        {{"\nleading", " and trailing\r\n"}, 64, "leading and trailing\r\n"},
        {{"x\n", "y"}, 64, "x y\r\n"},
        {{nullptr, ""}, 64, "\r\n"},
        {{}, 3, "\r\n"},
        {{"abcdefgh"}, 8, "abcde\r\n"},
        {{"abc", "defgh"}, 8, "abcde\r\n"},
        {{"abcd\nefgh"}, 8, "abcd\r\n"},
        {{"abcd\ne"}, 9, "abcd e\r\n"},
    };
    for (const Case& c : cases) {
        // Filled with '#' so that a missing NUL or a write past the text shows up in the
        // comparison.
        std::string out(c.size, '#');
        const size_t length = FormatRunLogLine(&out[0], c.size, c.parts.data(), static_cast<int>(c.parts.size()));
        EXPECT_EQ(std::string(out.c_str()), c.expected);
        EXPECT_EQ(length, std::string(c.expected).size());
    }
}
