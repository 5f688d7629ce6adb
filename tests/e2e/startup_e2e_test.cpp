// Start-up of the real program: single instance, role by mark, failure messages, no leftovers.
#include <gtest/gtest.h>

#include "common/wide_calls.h"

#include "archive/archive_format.h"
#include "e2e/e2e_environment.h"
#include "support/code_page.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

std::string Mark(const unsigned char* mark)
{
    return std::string(reinterpret_cast<const char*>(mark), archive::kMarkSize);
}

// An archive without entries: count 0, directory size 24, installer mark.
std::string EmptyArchive()
{
    std::string trailer(8, '\0');
    trailer[4] = 24;
    return trailer + Mark(archive::kInstallerMark);
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

}  // namespace

// The uninstaller and the executable part of a split installation wait for the user; their
// own tests follow them to the end.
TEST(Startup, TheInstallerRoleLeavesNoTemporaryLog)
{
    ScratchFolder programs;
    struct Case {
        const char* name;
        std::string tail;
        const char* message;  // shown under "Error" before the end, or null
        DWORD exitCode;
    } cases[] = {
        {"installer.exe", EmptyArchive(), "Failed to copy default.rvx to the temp directory.",
         ERROR_INSTALL_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder temp;
        std::string program = programs / c.name;
        ASSERT_TRUE(CopySetupProgram(program, c.tail));

        ChildProcess run;
        ASSERT_TRUE(run.Start(Quoted(program), {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
        if (c.message) {
            HWND box = WaitForWindow(run.Id(), "Error", 60000);
            ASSERT_NE(box, (HWND)NULL);
            EXPECT_EQ(MessageBoxText(box), c.message);
            ASSERT_TRUE(PressButton(box, "OK"));
        }
        DWORD exitCode = 99;
        ASSERT_TRUE(run.WaitForExit(60000, &exitCode));
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(ListFiles(temp.Path()), "");
    }
}

TEST(Startup, ASecondCopyEndsAtOnceWithoutAWindow)
{
    // The first copy cannot create its private folder in a temporary folder that does not
    // exist, so it stops at its message box, holding the single-instance mutex.
    ChildProcess first;
    ASSERT_TRUE(first.Start(Quoted(SetupProgramPath()),
                            {"TMP=C:\\no\\such\\folder", "TEMP=C:\\no\\such\\folder"}));
    HWND box = WaitForWindow(first.Id(), "Error", 60000);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(box), "Failed to create a private folder in the temporary files directory.");

    ScratchFolder temp;
    ChildProcess second;
    ASSERT_TRUE(second.Start(Quoted(SetupProgramPath()), {"TMP=" + temp.Path()}));
    DWORD exitCode = 99;
    ASSERT_TRUE(second.WaitForExit(30000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));
    EXPECT_EQ(ListFiles(temp.Path()), "") << "the second copy must not touch anything";

    // Then the run ends.
    ASSERT_TRUE(PressButton(box, "OK"));
    ASSERT_TRUE(first.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
}

// Under code page 932 a temporary folder of 170 characters takes more than the 260 bytes that
// start-up holds a path in: it is reported as no temporary folder, and nothing is created.
TEST(DoubleByteStartup, ATemporaryFolderTooLongToHoldIsReported)
{
    ScratchFolder temp;
    SKIP_UNLESS_DOUBLE_BYTE(temp.Path());
    std::string hiragana;
    for (int i = 0; i < 64; ++i)
        hiragana += "\x82\xA0";
    const std::string folder = temp / hiragana + "\\" + hiragana;
    ASSERT_TRUE(CreateDirectoryA((temp / hiragana).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_GT(folder.size(), static_cast<size_t>(MAX_PATH));

    char* utf8 = AnsiToUtf8(folder.c_str(), -1);
    ASSERT_NE(nullptr, utf8);
    const std::string utf8Folder = utf8;
    free(utf8);
    ChildProcess run;
    ASSERT_TRUE(run.Start(Quoted(SetupProgramPath()), {"TMP=" + utf8Folder, "TEMP=" + utf8Folder}));
    const char* const messages[] = {"Failed to find path to the temporary files directory."};
    for (const char* message : messages) {
        HWND box = WaitForWindow(run.Id(), "Error", 60000);
        ASSERT_NE(box, (HWND)NULL) << message;
        EXPECT_EQ(MessageBoxText(box), message);
        ASSERT_TRUE(PressButton(box, "OK"));
        ASSERT_TRUE(WaitForWindowGone(box, 10000));
    }
    DWORD exitCode = 99;
    ASSERT_TRUE(run.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(ListFiles(folder), "");
    EXPECT_EQ(ListFiles(temp.Path()), hiragana);
}
