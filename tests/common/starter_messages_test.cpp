/*
 * Checks the framing of messages of several kinds: a kind letter followed by a fixed number of
 * NUL-ended texts for that kind. FormatStarterMessage writes them only whole, and
 * ReadStarterMessage reads them back from a stream that may end mid-message.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/starter_messages.h"

TEST(StarterMessages, EachKindReadsBackWhole)
{
    // The size is the kind byte plus each text with its NUL; for kStarterRunAndWait that is 1 + 9
    // ("C:\x.exe") + 1 (empty) + 4 ("C:\") = 15.
    const struct {
        char kind;
        std::string parts[3];
        size_t size;  // kind letter, texts and their NULs
    } cases[] = {
        {kStarterLogLine, {"2026-12-13 20:00:00.000  Installing\r\n"}, 1 + 38},
        {kStarterRun, {"C:\\App\\app.exe", "\"C:\\App\\app.exe\" /first run", "C:\\App\\"}, 1 + 15 + 28 + 8},
        {kStarterRunAndWait, {"C:\\x.exe", "", "C:\\"}, 1 + 9 + 1 + 4},
        {kStarterOutcome, {"1603"}, 1 + 5},
        {kStarterAskForRights, {"pt-BR"}, 1 + 6},
        {kStarterAskForRights, {""}, 1 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const char* texts[3] = {c.parts[0].c_str(), c.parts[1].c_str(), c.parts[2].c_str()};
        char message[128];
        ASSERT_EQ(FormatStarterMessage(message, sizeof message, c.kind, texts), c.size);
        // One byte short, the writer returns 0 rather than a cut message.
        EXPECT_EQ(FormatStarterMessage(message, c.size - 1, c.kind, texts), 0u) << "one byte short";
        ASSERT_EQ(FormatStarterMessage(message, c.size, c.kind, texts), c.size);

        // Two messages back to back, the second cut anywhere: the first reads whole, the
        // second only once all of it is there.
        const std::string stream = std::string(message, c.size) + std::string(message, c.size);
        for (size_t cut = c.size; cut <= stream.size(); ++cut) {
            char kind = 0;
            const char* parts[kStarterMessageMaxParts] = {};
            ASSERT_EQ(ReadStarterMessage(stream.data(), cut, &kind, parts), c.size);
            EXPECT_EQ(kind, c.kind);
            for (int i = 0; i < StarterMessagePartCount(c.kind); ++i)
                EXPECT_EQ(parts[i], c.parts[i]);
            const size_t rest = cut - c.size;
            EXPECT_EQ(ReadStarterMessage(stream.data() + c.size, rest, &kind, parts), rest == c.size ? c.size : 0u);
        }
    }
}

TEST(StarterMessages, AnUnknownKindBreaksTheStream)
{
    const char* texts[3] = {"a", "b", "c"};
    char message[16];
    EXPECT_EQ(FormatStarterMessage(message, sizeof message, 'X', texts), 0u);
    char kind = 0;
    const char* parts[kStarterMessageMaxParts] = {};
    // An unknown kind makes the reader return kStarterMessageBroken, not the 0 it gives for input
    // that is merely incomplete, such as empty input.
    EXPECT_EQ(ReadStarterMessage("X\0", 2, &kind, parts), kStarterMessageBroken);
    EXPECT_EQ(ReadStarterMessage("", 0, &kind, parts), 0u);
}
