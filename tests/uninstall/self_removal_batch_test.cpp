// The self-removal batch's text: its lines in order, each path as a word (quoted, "%" doubled, or
// a variable of the environment), the limit.
#include "uninstall/self_removal_batch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the batch word for a path through BatchPathWord; 600 bytes hold every path these tests
// pass, and a refusal is recorded by EXPECT_TRUE without stopping the test.
std::string Word(const char* path)
{
    char word[600];
    EXPECT_TRUE(BatchPathWord(path, word, sizeof word));
    return word;
}

// Formats a whole batch with each path turned into its word first, and one fixed ping path so the
// expected texts can spell it out; 4096 bytes is far more than these cases need, so
// FormatSelfRemovalBatch must return 1.
std::string Batch(const char* program, const char* folder, const char* batch, unsigned int tries,
                  const char* foldersAfter = nullptr)
{
    char text[4096];
    EXPECT_EQ(1, FormatSelfRemovalBatch(text, sizeof text, Word(program).c_str(), Word(folder).c_str(),
                                        Word("C:\\windows\\system32\\ping.exe").c_str(), Word(batch).c_str(), tries,
                                        foldersAfter));
    return text;
}

}  // namespace

TEST(SelfRemovalBatch, DeletesTheProgramThenItsFolderThenItself)
{
    // With tries 60 the loop runs del and goes to :Removed once the program is gone; otherwise it
    // counts a try and pings twice before the LSS 60 test sends it back. rmdir without /s only
    // removes an empty folder, and the batch deletes itself last.
    EXPECT_EQ("set tries=0\r\n"
              ":Repeat\r\n"
              "del \"C:\\Program Files\\App\\Uninstall.exe\"\r\n"
              "if not exist \"C:\\Program Files\\App\\Uninstall.exe\" goto Removed\r\n"
              "set /a tries+=1\r\n"
              "\"C:\\windows\\system32\\ping.exe\" -n 2 127.0.0.1 >nul\r\n"
              "if %tries% LSS 60 goto Repeat\r\n"
              ":Removed\r\n"
              "rmdir \"C:\\Program Files\\App\"\r\n"
              "del \"C:\\Temp\\DUS1F.bat\"\r\n",
              Batch("C:\\Program Files\\App\\Uninstall.exe", "C:\\Program Files\\App", "C:\\Temp\\DUS1F.bat", 60));
}

TEST(SelfRemovalBatch, WordsQuotePathsDoublingEveryPercentOrNameAVariable)
{
    // A percent sign is doubled everywhere, so "50%PATH%" becomes "50%%PATH%%", which cmd reads as
    // literal text rather than the PATH variable; other bytes pass unchanged, and an empty path
    // still gets its quotes.
    const struct {
        const char* path;
        const char* word;
    } cases[] = {
        {"C:\\App\\Uninstall.exe", "\"C:\\App\\Uninstall.exe\""},
        {"C:\\50%PATH% off\\%1%%\\a%.exe", "\"C:\\50%%PATH%% off\\%%1%%%%\\a%%.exe\""},
        {"C:\\Caf\x82 Tools", "\"C:\\Caf\x82 Tools\""},  // as code page 437 writes it
        {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Word(c.path), c.word) << c.path;
    // Seventeen bytes are exactly the 16 characters of the quoted variable word plus its
    // terminator, so 16 is refused; "C:\App" quoted needs 9 bytes, so 8 fails.
    char word[17];
    ASSERT_TRUE(BatchVariableWord("QUARRIX_SELF", word, sizeof word));
    EXPECT_STREQ("\"%QUARRIX_SELF%\"", word);
    EXPECT_FALSE(BatchVariableWord("QUARRIX_SELF", word, 16));
    EXPECT_FALSE(BatchPathWord("C:\\App", word, 8));
}

TEST(SelfRemovalBatch, ATextThatDoesNotFitIsRefused)
{
    char text[4096];
    ASSERT_EQ(1, FormatSelfRemovalBatch(text, sizeof text, "\"p\"", "\"f\"", "\"ping\"", "\"b\"", 60));
    // The size includes one byte for the terminator: the exact size succeeds and one less is
    // refused. The 'x' written first shows that a refusal leaves an empty string.
    const size_t needed = std::string(text).size() + 1;
    EXPECT_EQ(1, FormatSelfRemovalBatch(text, needed, "\"p\"", "\"f\"", "\"ping\"", "\"b\"", 60));
    text[0] = 'x';
    EXPECT_EQ(0, FormatSelfRemovalBatch(text, needed - 1, "\"p\"", "\"f\"", "\"ping\"", "\"b\"", 60));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0, FormatSelfRemovalBatch(text, 0, "\"p\"", "\"f\"", "\"ping\"", "\"b\"", 60));
}

TEST(SelfRemovalBatch, FoldersAfterTheProgramsAreRemovedInTheirOrderEachIfEmpty)
{
    // Each folder word ends with a NUL, and the literal's own final NUL closes the list; the
    // second entry is a variable word rather than a path.
    const char folders[] = "\"C:\\Vendor\\Suite\"\0\"%QUARRIX_AFTER2%\"\0";
    const std::string batch = Batch("C:\\Vendor\\Suite\\App\\Uninstall.exe", "C:\\Vendor\\Suite\\App",
                                    "C:\\Temp\\DUS4.bat", 3, folders);
    EXPECT_NE(std::string::npos, batch.find("if %tries% LSS 3 goto Repeat\r\n"));
    // The program's folder goes first, then the listed folders in their order, each by rmdir, so
    // only an empty one goes; the batch's own del still comes last.
    EXPECT_NE(std::string::npos, batch.find(":Removed\r\n"
                                            "rmdir \"C:\\Vendor\\Suite\\App\"\r\n"
                                            "rmdir \"C:\\Vendor\\Suite\"\r\n"
                                            "rmdir \"%QUARRIX_AFTER2%\"\r\n"
                                            "del \"C:\\Temp\\DUS4.bat\"\r\n"))
        << batch;
}
