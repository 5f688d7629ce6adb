// The destination check of runs that have no destination page.
#include "startup/unattended.h"

#include "common/run_log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A drive letter that names no drive here, as "X:".
std::string MissingDrive()
{
    // GetLogicalDrives returns one bit per drive, with bit 0 for A. Scanning down from bit 25
    // returns the highest free letter; with only C and D present, that is "Z:".
    const DWORD drives = GetLogicalDrives();
    for (int letter = 25; letter >= 0; --letter) {
        if (!(drives & (1u << letter)))
            return std::string(1, static_cast<char>('A' + letter)) + ":";
    }
    // With all 26 letters in use, this is empty and that case's path starts with a lone backslash.
    return "";
}

}  // namespace

TEST(IsUsableDestination, WantsAFullPathOfFileNamesThatCanBeCreatedAndLogsWhyNot)
{
    ScratchFolder folder;
    ASSERT_TRUE(WriteWholeFile(folder / "file", "x"));
    const std::string log = folder / "run.log";
    ASSERT_EQ(1, OpenRunLog(log.c_str()));
    const struct {
        std::string path;
        bool usable;
        const char* logged;  // the start of the log line, or null
    } cases[] = {
        {folder.Path(), true, nullptr},
        {folder / "new\\deeper", true, nullptr},
        {folder / "with blanks in it", true, nullptr},
        {"relative\\folder", false, "The destination is not a full path: "},
        {"", false, "The destination is not a full path: "},
        {folder / "file\\below", false, "The destination cannot be created: "},
        {MissingDrive() + "\\no such drive", false, "The destination cannot be created: "},
        {folder / "a:b", false, "The destination names a folder that no file name can be: "},
        {folder / "x\\*", false, "The destination names a folder that no file name can be: "},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // IsUsableDestination takes a writable buffer that it may rewrite, so each path is copied
        // and zero-padded to MAX_PATH.
        std::vector<char> path(c.path.begin(), c.path.end());
        path.resize(MAX_PATH, '\0');
        EXPECT_EQ(IsUsableDestination(path.data()), c.usable) << c.path;
        if (c.logged)
            expected.push_back(c.logged + c.path);
    }
    // Rewritten into the one form the installation records.
    const struct {
        std::string typed;
        std::string normal;
    } forms[] = {
        {folder / "new\\.\\deeper.\\", folder / "new\\deeper"},
        {folder / "sub\\..\\up ", folder / "up"},
    };
    for (const auto& form : forms) {
        std::vector<char> path(form.typed.begin(), form.typed.end());
        path.resize(MAX_PATH, '\0');
        EXPECT_TRUE(IsUsableDestination(path.data())) << form.typed;
        // The buffer must now hold the rewritten form: "." parts dropped, ".." removed together
        // with its parent, and trailing dots, blanks and backslashes cut.
        EXPECT_EQ(form.normal, std::string(path.data()));
    }
    CloseRunLog();
    // Only rejected paths log a line, each the message followed by the path as given, in case
    // order.
    EXPECT_EQ(RunLogLines(log), expected);
    // Accepted paths such as "new\\deeper" are only tried, so just the two files written here may
    // remain.
    EXPECT_EQ(ListFiles(folder.Path()), "file run.log") << "the trial leaves nothing behind";
}
