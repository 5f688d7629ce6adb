// Unattended runs of the real program: /S shows nothing and tells its log instead, /LOG=
// records the run in either mode, and the exit code says how the run ended.
#include <gtest/gtest.h>

#include "archive/archive_format.h"
#include "e2e/e2e_environment.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kBadTemp[] = "C:\\no\\such\\folder";

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// An installer whose archive has no entries.
std::string EmptyArchive()
{
    std::string trailer(8, '\0');
    trailer[4] = 24;
    return trailer + std::string(reinterpret_cast<const char*>(archive::kInstallerMark), archive::kMarkSize);
}

// Runs the program with arguments and a temporary folder to its end without touching any
// window; a message box would keep it from ending.
DWORD RunUnattended(const std::string& arguments, const std::string& temp,
                    const std::string& program = SetupProgramPath())
{
    ChildProcess run;
    EXPECT_TRUE(run.Start(Quoted(program) + " " + arguments, {"TMP=" + temp, "TEMP=" + temp}));
    DWORD exitCode = 99;
    EXPECT_TRUE(run.WaitForExit(60000, &exitCode)) << "a silent run must not wait for anybody";
    return exitCode;
}

}  // namespace

TEST(Unattended, ASilentRunLogsTheMessagesItDoesNotShow)
{
    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    EXPECT_EQ(RunUnattended("/S /LOG=" + log, kBadTemp), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(RunLogLines(log), (std::vector<std::string>{
                                    "Command line: /S /LOG=" + log,
                                    "Message not shown (silent run): Error: Failed to create uninstall "
                                    "log file in temporary files directory.",
                                    "Message not shown (silent run): Error: An unspecified error occured. "
                                    "The installation will be terminated.",
                                    "Exit code 1603 (failed)",
                                }));
}

TEST(Unattended, TheLogNamesTheProgramItsRoleAndTheOutcome)
{
    ScratchFolder folder;
    const std::string program = folder / "installer with blanks.exe";
    ASSERT_TRUE(CopySetupProgram(program, EmptyArchive()));
    const std::string log = folder / "run log.txt";
    ASSERT_TRUE(WriteWholeFile(log, "an earlier run\r\n"));

    EXPECT_EQ(RunUnattended("/LOG=\"" + log + "\" /s /D=C:\\Program Files\\Example", folder.Path(), program),
              static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    const std::vector<std::string> lines = RunLogLines(log);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "no stamp: an earlier run") << "the log is appended to";
    EXPECT_EQ(lines[1], "Command line: /LOG=\"" + log + "\" /s /D=C:\\Program Files\\Example");
    EXPECT_EQ(lines[2], "Program: " + program);
    EXPECT_EQ(lines[3], "Role: installer");
    EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
}

TEST(Unattended, ALogThatCannotBeOpenedEndsTheRun)
{
    ScratchFolder temp;
    const std::string badLog = "/LOG=C:\\no\\such\\folder\\setup.log";
    EXPECT_EQ(RunUnattended("/S " + badLog, temp.Path()), static_cast<DWORD>(ERROR_INSTALL_FAILURE));

    ChildProcess run;
    ASSERT_TRUE(run.Start(Quoted(SetupProgramPath()) + " " + badLog, {"TMP=" + temp.Path()}));
    HWND box = WaitForWindow(run.Id(), "Error", 60000);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(box), "Failed to open the log file given with /LOG=.");
    ASSERT_TRUE(PressButton(box, "OK"));
    DWORD exitCode = 99;
    ASSERT_TRUE(run.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(ListFiles(temp.Path()), "") << "nothing was started";
}

TEST(Unattended, ADestinationTooLongEndsTheRunBeforeAnythingHappens)
{
    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    const std::string line = "/S /LOG=" + log + " /D=C:\\" + std::string(300, 'x');
    EXPECT_EQ(RunUnattended(line, folder.Path()), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(ListFiles(folder.Path()), "") << "not even the log, whose path might have been cut";
}

TEST(Unattended, ASecondCopyEndsWith1618AndSaysSoInItsLog)
{
    // The first copy cannot create its uninstall log in a temporary folder that does not
    // exist, so it stops at its message box, holding the single-instance mutex.
    ScratchFolder folder;
    const std::string firstLog = folder / "first.log";
    ChildProcess first;
    ASSERT_TRUE(first.Start(Quoted(SetupProgramPath()) + " /LOG=" + firstLog,
                            {"TMP=" + std::string(kBadTemp), "TEMP=" + std::string(kBadTemp)}));
    HWND box = WaitForWindow(first.Id(), "Error", 60000);
    ASSERT_NE(box, (HWND)NULL);

    const std::string secondLog = folder / "second.log";
    EXPECT_EQ(RunUnattended("/S /LOG=" + secondLog, folder.Path()),
              static_cast<DWORD>(ERROR_INSTALL_ALREADY_RUNNING));
    EXPECT_EQ(RunLogLines(secondLog),
              (std::vector<std::string>{"Command line: /S /LOG=" + secondLog,
                                        "Exit code 1618 (another copy of the program is running)"}));

    ASSERT_TRUE(PressButton(box, "OK"));
    ASSERT_TRUE(WaitForWindowGone(box, 10000));
    box = WaitForWindow(first.Id(), "Error", 10000);
    ASSERT_NE(box, (HWND)NULL);
    ASSERT_TRUE(PressButton(box, "OK"));
    DWORD exitCode = 99;
    ASSERT_TRUE(first.WaitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(RunLogLines(firstLog), (std::vector<std::string>{
                                         "Command line: /LOG=" + firstLog,
                                         "Message shown: Error: Failed to create uninstall log file in "
                                         "temporary files directory.",
                                         "Message shown: Error: An unspecified error occured. The "
                                         "installation will be terminated.",
                                         "Exit code 1603 (failed)",
                                     }));
}
