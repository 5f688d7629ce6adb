// The run's log under Wine: appending, lines from two threads at once, and every message box
// of the program passing through RunMessageBox, shown or, in a silent run, answered unseen.
#include "common/run_log.h"

#include "startup/error_reporting.h"
#include "support/test_files.h"
#include "support/message_boxes.h"
#include "support/ui_driver.h"
#include "translations/translations.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

using testing_support::RunLogLines;
using testing_support::ScratchFolder;

namespace {

// Each test starts with the log open on setup.log in its own scratch folder; TearDown closes it
// and clears g_silentRun, which is global and would otherwise carry into later tests.
class RunLogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, OpenRunLog(m_path.c_str())); }
    void TearDown() override
    {
        CloseRunLog();
        g_silentRun = false;
    }

    ScratchFolder m_folder;
    // Declared after m_folder because members are initialised in declaration order, and the path
    // is built from the folder.
    std::string m_path = m_folder / "setup.log";
};

}  // namespace

TEST_F(RunLogTest, AppendsLinesToWhatTheFileHolds)
{
    LogRunEvent("first");
    // Closing and reopening shows that opening appends to what the file holds; the calls after it
    // show that a null part is skipped and a CRLF becomes one space.
    CloseRunLog();
    ASSERT_EQ(1, OpenRunLog(m_path.c_str()));
    LogRunEvent("Recorded: ", "FileCreated=C:\\a b\\c.txt", nullptr, "!");
    LogRunEvent("two\r\nlines");
    EXPECT_EQ(RunLogLines(m_path), (std::vector<std::string>{"first", "Recorded: FileCreated=C:\\a b\\c.txt!",
                                                          "two lines"}));
}

TEST_F(RunLogTest, NothingIsWrittenWithoutALog)
{
    CloseRunLog();
    LogRunEvent("lost");
    // OpenRunLog returns 0 for a folder, or for a path inside a missing folder, and creates
    // nothing; so only the setup.log made by SetUp remains, and it stays empty.
    EXPECT_EQ(0, OpenRunLog(m_folder.Path().c_str())) << "a folder is no log file";
    EXPECT_EQ(0, OpenRunLog((m_folder / "no such folder\\setup.log").c_str()));
    LogRunEvent("lost too");
    EXPECT_EQ(testing_support::ListFiles(m_folder.Path()), "setup.log");
    EXPECT_EQ(RunLogLines(m_path), std::vector<std::string>());
}

TEST_F(RunLogTest, TwoThreadsWriteWholeLines)
{
    const int perThread = 1000;
    // Each line carries its thread's name and a running number, and is long enough that
    // interleaved writes would break the regex match below.
    auto writer = [](const char* name) {
        for (int i = 0; i < perThread; ++i)
            LogRunEvent(name, " writes a line long enough to be torn if writes were not whole ",
                        std::to_string(i).c_str());
    };
    std::thread installation(writer, "installation thread");
    writer("main thread");
    installation.join();

    int counts[2] = {0, 0};
    static const std::regex line("(installation|main) thread writes a line long enough to be torn "
                                 "if writes were not whole (\\d+)");
    for (const std::string& text : RunLogLines(m_path)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        // A bool indexes the array: the main thread's lines count in counts[1], the installation
        // thread's in counts[0].
        int& count = counts[match[1] == "main"];
        // Each thread's numbers must come 0, 1, 2 and so on, so that no line of a thread is lost,
        // doubled or swapped.
        EXPECT_EQ(std::stoi(match[2]), count) << "lines of one thread stay in order";
        ++count;
    }
    EXPECT_EQ(counts[0], perThread);
    EXPECT_EQ(counts[1], perThread);
}

TEST_F(RunLogTest, ASilentRunAnswersEveryBoxTheSafeWayWithoutShowingIt)
{
    // Silent boxes are logged with their title and their text, the line break turned into a space.
    // They are answered OK when plain, No for yes/no whatever the default button, Cancel where it
    // is offered, and Abort for abort/retry/ignore; only boxes with a choice add an answer line.
    g_silentRun = true;
    const struct {
        UINT style;
        int answer;
        const char* logged;  // the answer line, or null for a plain message
    } cases[] = {
        {MB_OK, IDOK, nullptr},
        {MB_ICONERROR, IDOK, nullptr},
        {MB_YESNO | MB_ICONQUESTION, IDNO, "Answered without asking: No"},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON1, IDNO, "Answered without asking: No"},
        {MB_YESNOCANCEL, IDCANCEL, "Answered without asking: Cancel"},
        {MB_OKCANCEL, IDCANCEL, "Answered without asking: Cancel"},
        {MB_RETRYCANCEL | MB_ICONWARNING, IDCANCEL, "Answered without asking: Cancel"},
        {MB_ABORTRETRYIGNORE, IDABORT, "Answered without asking: Abort"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(RunMessageBox(NULL, "Folder C:\\x holds new files.\nDelete it?", "Removing", c.style),
                  c.answer)
            << c.style;
        expected.push_back("Message not shown (silent run): Removing: Folder C:\\x holds new files. Delete it?");
        if (c.logged)
            expected.push_back(c.logged);
    }
    EXPECT_TRUE(testing_support::VisibleWindowsOf(GetCurrentProcessId()).empty());
    EXPECT_EQ(RunLogLines(m_path), expected);
}

TEST_F(RunLogTest, TheProgramsMessageHelpersAllTakeTheSameRoad)
{
    g_silentRun = true;
    // The catalogue maps keys to texts with %s slots; ShowMessage and ShowFormattedMessage take a
    // text key and a title key and fill the slots from the arguments in order.
    ASSERT_TRUE(testing_support::WriteWholeFile(m_folder / "Translations.ini",
                                                "[Strings]\r\nERROR=Setup error\r\n"
                                                "DISK_IS_FULL=The disk is full.\r\n"
                                                "COULD_NOT_CREATE=Could not create %s in %s.\r\n"
                                                "QUESTION=Remove %s?\r\nTITLE=Removing\r\n"));
    CTranslations catalogue;
    ASSERT_EQ(1, catalogue.SetFile((m_folder / "Translations.ini").c_str()));

    // ShowFixedError takes its text as given and is logged with the title Error.
    EXPECT_EQ(IDOK, ShowFixedError(NULL, "Failed to load default.rvx.", MB_OK));
    EXPECT_EQ(IDOK, catalogue.ShowMessage(NULL, "DISK_IS_FULL", "ERROR", MB_OK));
    const char* const args[] = {"a.lnk", "C:\\Start Menu"};
    EXPECT_EQ(IDOK, catalogue.ShowFormattedMessage(NULL, "COULD_NOT_CREATE", "ERROR", MB_ICONERROR, args, 2));
    // Passing args + 1 with a count of 1 hands only the folder to QUESTION's single %s; the yes/no
    // box is answered No and logged so.
    EXPECT_EQ(IDNO, catalogue.ShowFormattedMessage(NULL, "QUESTION", "TITLE", MB_YESNO, args + 1, 1));
    EXPECT_EQ(RunLogLines(m_path), (std::vector<std::string>{
                                    "Message not shown (silent run): Error: Failed to load default.rvx.",
                                    "Message not shown (silent run): Setup error: The disk is full.",
                                    "Message not shown (silent run): Setup error: Could not create a.lnk in C:\\Start Menu.",
                                    "Message not shown (silent run): Removing: Remove C:\\Start Menu?",
                                    "Answered without asking: No",
                                }));
}

TEST_F(RunLogTest, AShownBoxIsLoggedWithItsAnswer)
{
    // Not silent: the answerer presses Yes on the first box and OK on the second, and only the box
    // with a choice gets an Answer line in the log.
    testing_support::MessageBoxAnswerer answerer({"Yes", "OK"});
    EXPECT_EQ(RunMessageBox(NULL, "Go on?", "Log test", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(RunMessageBox(NULL, "Done.", "Log test", MB_OK), IDOK);
    EXPECT_EQ(testing_support::Describe(answerer.Seen()), "Log test: Go on?\nLog test: Done.\n");
    EXPECT_EQ(RunLogLines(m_path), (std::vector<std::string>{"Message shown: Log test: Go on?", "Answer: Yes",
                                                             "Message shown: Log test: Done."}));
}
