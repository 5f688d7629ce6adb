// The project file parser reading real files through the Windows C runtime.
#include "project/file_parser.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

// Each case must give the same number for Load's result and for the [Files] line count, so a file
// that is refused, empty or absent must also leave no lines behind. "lower.rvx" shows that the
// header is matched with its case.
TEST(FileParserWin, LoadsFilesAndRejectsBadOnes)
{
    testing_support::ScratchFolder folder;
    const struct {
        const char* name;
        const char* content;  // null: no file
        int loads;
    } cases[] = {
        {"good.rvx", "RVX40\r\n[Files]\r\nC:\\a.txt, %MAINDIR%a.txt\r\n", 1},
        {"lower.rvx", "rvx40\r\n", 0},
        // UTF-8 with its mark, as the builder packs a project beyond ASCII; one with two marks is none.
        {"bom.rvx", "\xEF\xBB\xBFRVX40\r\n[Files]\r\n\xD0\xAF.txt, %MAINDIR%\xD0\xAF.txt\r\n", 1},
        {"two-marks.rvx", "\xEF\xBB\xBF\xEF\xBB\xBFRVX40\r\n", 0},
        {"empty.rvx", "", 0},
        {"missing.rvx", nullptr, 0},
    };
    for (const auto& c : cases) {
        std::string path = folder / c.name;
        // For "missing.rvx" nothing is written, so Load gets a path that does not exist.
        if (c.content != nullptr) {
            ASSERT_TRUE(testing_support::WriteWholeFile(path, c.content));
        }
        // A new parser per case, so no lines from the previous file can be counted.
        CFileParser parser;
        EXPECT_EQ(c.loads, parser.Load(path.c_str())) << c.name;
        EXPECT_EQ(c.loads, parser.GetLineCount("Files")) << c.name;
    }
}

TEST(FileParserWin, LoadsAFileThatAnotherHandleKeepsOpen)
{
    testing_support::ScratchFolder folder;
    std::string path = folder / "open.rvx";
    ASSERT_TRUE(testing_support::WriteWholeFile(path, "RVX40\r\n[Global]\r\nApplicationName = App\r\n"));
    // This handle holds write access with full sharing. Windows then refuses any other open that
    // does not also share writing, so Load must open the file that way to return 1.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    CFileParser parser;
    EXPECT_EQ(1, parser.Load(path.c_str()));
    char value[16];
    // The count is 4 for the three letters of "App", so GetValue's return includes the terminator.
    EXPECT_EQ(4u, parser.GetValue("Global", "ApplicationName", "", value, sizeof(value)));
    EXPECT_STREQ("App", value);
    CloseHandle(writer);
}

}  // namespace
