// The install sequence in-process: the real wizard template, a dialog procedure that hands the
// thread's reports to the sequence's handlers and records them, and the thread running the
// steps against a test installer.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "archive/archive_format.h"
#include "archive/exe_file_system.h"
#include "common/system_library.h"
#include "install/install_test_bed.h"
#include "startup/globals.h"
#include "resources/resource.h"
#include "startup/error_reporting.h"
#include "support/message_boxes.h"
#include "support/recorded_installation.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_store.h"
#include "uninstall/run_journal.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/install_sequence.h"

using archive_test::TestEntry;
using install_test::Entry;
using install_test::Shown;
using testing_support::MessageBoxAnswerer;
using testing_support::Noise;
using testing_support::PathExists;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

namespace {

const char kQuestionCaption[] = "Test Setup";

// One report as the dialog received it, with what the page showed after handling it.
struct Received {
    UINT message;
    WPARAM wParam;
    std::string fileName;  // lParam of a progress report, "" for 0
    int barPosition;
    std::string fileNameLine;
    bool groupVisible;
    bool cancelEnabled;
};

struct WizardRun {
    bool finishOnSuccess = false;
    std::function<void()> beforeFinish;  // runs between the success report and Finish
    int askAt = -1;                       // the position at whose report Cancel is pressed
    bool cancelAtFirstFile = false;       // Cancel clicked as the first file report comes in
    std::vector<Received> received;
    HANDLE copying = CreateEventA(NULL, TRUE, FALSE, NULL);  // set by the first file report
    bool finishThrew = false;
    QVE_EXCEPTION thrown = QVE_UNREPORTED;
    bool timedOut = false;
    std::string unansweredBoxes;
    // The page as the success report left it.
    std::string nextLabel;
    bool nextEnabled = false;
    std::string pageText;
    bool progressControlsHidden = false;
    // The page as StartInstallation made it: the destination frame, the four controls (client
    // rectangles), their classes and texts, and whether each has the dialog's font.
    RECT frame = {};
    RECT unit = {0, 0, 4, 8};  // 4 by 8 dialog units in pixels
    std::vector<RECT> controls;
    std::string controlTexts;
    bool dialogFontEverywhere = true;

    ~WizardRun() { CloseHandle(copying); }
};

WizardRun* s_run;

const UINT_PTR kWatchdog = 1;

// The controls the Installing page created, in creation order: bar, status, group, file name.
std::vector<HWND> PageControls(HWND dialog)
{
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == IDC_RUNTIME_CONTROL)
            controls.push_back(child);
    }
    return controls;
}

void Record(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::vector<HWND> controls = PageControls(dialog);
    Received r;
    r.message = message;
    r.wParam = wParam;
    r.fileName = message == WM_INSTALL_PROGRESS && lParam ? reinterpret_cast<const char*>(lParam) : "";
    r.barPosition = controls.size() == 4 ? static_cast<int>(SendMessageA(controls[0], PBM_GETPOS, 0, 0)) : -1;
    r.fileNameLine = controls.size() == 4 ? testing_support::WindowText(controls[3]) : "";
    r.groupVisible = controls.size() == 4 && (GetWindowLongA(controls[2], GWL_STYLE) & WS_VISIBLE);
    r.cancelEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_CANCEL)) != FALSE;
    s_run->received.push_back(r);
}

RECT ClientRect(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(NULL, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void RecordPage(HWND dialog)
{
    s_run->frame = ClientRect(GetDlgItem(dialog, IDC_DEST_FRAME));
    MapDialogRect(dialog, &s_run->unit);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    for (HWND control : PageControls(dialog)) {
        s_run->controls.push_back(ClientRect(control));
        char className[32];
        GetClassNameA(control, className, sizeof className);
        if (!s_run->controlTexts.empty())
            s_run->controlTexts += " ";
        s_run->controlTexts += std::string(className) + "|" + testing_support::WindowText(control);
        s_run->dialogFontEverywhere &= reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)) == font;
    }
}

INT_PTR CALLBACK TestWizardProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(dialog, kWatchdog, 30000, NULL);
        StartInstallation(dialog);
        RecordPage(dialog);
        return TRUE;
    case WM_TIMER:
        // Something waits for an answer no case gives: end it, with the texts for the failure.
        s_run->timedOut = true;
        for (HWND window : testing_support::VisibleWindowsOf(GetCurrentProcessId())) {
            if (window == dialog)
                continue;
            s_run->unansweredBoxes += "[" + testing_support::MessageBoxText(window) + "]";
            if (!testing_support::PressButton(window, "OK"))
                testing_support::PressButton(window, "No");
        }
        EndDialog(dialog, -2);
        return TRUE;
    case WM_INSTALL_PROGRESS: {
        INT_PTR handled = OnInstallProgress(dialog, wParam, lParam);
        Record(dialog, message, wParam, lParam);
        if (lParam && WaitForSingleObject(s_run->copying, 0) == WAIT_TIMEOUT) {
            SetEvent(s_run->copying);
            // Queued like a click, so the installation goes on until the wizard gets to it.
            if (s_run->cancelAtFirstFile)
                PostMessageA(dialog, WM_COMMAND, IDC_CANCEL, 0);
        }
        if (static_cast<int>(wParam) == s_run->askAt)
            AskToCancelInstallation(dialog);
        return handled;
    }
    case WM_INSTALL_FILES_COPIED:
        return OnFilesCopied(dialog);
    case WM_INSTALL_DONE: {
        Record(dialog, message, wParam, lParam);
        INT_PTR handled = OnInstallDone(dialog, wParam);
        if (wParam == 0) {
            HWND next = GetDlgItem(dialog, IDC_NEXT);
            s_run->nextLabel = testing_support::WindowText(next);
            s_run->nextEnabled = IsWindowEnabled(next) && (GetWindowLongA(next, GWL_STYLE) & WS_VISIBLE);
            s_run->pageText = testing_support::WindowText(GetDlgItem(dialog, IDC_PAGE_TEXT));
            s_run->progressControlsHidden = true;
            for (HWND control : PageControls(dialog))
                s_run->progressControlsHidden &= !(GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE);
            if (s_run->finishOnSuccess)
                PostMessageA(dialog, WM_COMMAND, IDC_NEXT, 0);
        }
        return handled;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CANCEL && g_installThread) {
            AskToCancelInstallation(dialog);
        } else if (LOWORD(wParam) == IDC_NEXT) {
            if (s_run->beforeFinish)
                s_run->beforeFinish();
            try {
                FinishInstallation(dialog, true);
            } catch (QVE_EXCEPTION thrown) {
                s_run->finishThrew = true;
                s_run->thrown = thrown;
            }
        }
        return TRUE;
    }
    return FALSE;
}

class InstallSequence : public install_test::InstallTest {
protected:
    // Runs the Installing page modally until the dialog ends; its result.
    INT_PTR RunWizard(WizardRun& run)
    {
        s_run = &run;
        InitCommonControlClasses(ICC_PROGRESS_CLASS);
        INT_PTR result = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_WIZARD), NULL,
                                         TestWizardProc, 0);
        MSG quit;
        m_quitPosted = PeekMessageA(&quit, NULL, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
        EXPECT_FALSE(run.timedOut) << run.unansweredBoxes;
        EXPECT_EQ(NULL, g_installThread) << "the end report was handled";
        return result;
    }

    // Several files, the first big and incompressible, so that copying takes a while.
    void PrepareSeveralFiles()
    {
        std::vector<TestEntry> entries = {Entry("big.bin", Noise(3000000, 1), false)};
        std::string lines = "s, %MAINDIR%big.bin\r\n";
        for (char c = 'a'; c <= 'h'; ++c) {
            const std::string name = std::string(1, c) + ".bin";
            entries.push_back(Entry(name, Noise(700000, c), false));
            lines += "s, %MAINDIR%data\\" + name + "\r\n";
        }
        Prepare(entries, lines.c_str());
    }

    std::string FileText(const std::string& path)
    {
        std::string text;
        EXPECT_TRUE(ReadWholeFile(path, &text)) << path;
        return text;
    }

    bool m_quitPosted = false;
};

std::vector<int> Positions(const std::vector<Received>& received, bool withFileName)
{
    std::vector<int> positions;
    for (const Received& r : received) {
        if (r.message == WM_INSTALL_PROGRESS && !r.fileName.empty() == withFileName)
            positions.push_back(static_cast<int>(r.wParam));
    }
    return positions;
}


TEST_F(InstallSequence, ReportsProgressInOrderAndFinishWritesTheUninstallerFiles)
{
    std::vector<TestEntry> entries;
    std::string lines;
    for (char c = 'a'; c <= 'e'; ++c) {
        const std::string name = std::string(1, c) + ".txt";
        entries.push_back(Entry(name, std::string(20000, c)));
        lines += "s, %MAINDIR%docs\\" + name + "\r\n";
    }
    Prepare(entries, lines.c_str());
    WizardRun run;
    run.finishOnSuccess = true;
    std::string logAtFinish;
    run.beforeFinish = [&] { logAtFinish = LogText(); };

    EXPECT_EQ(IDC_NEXT, RunWizard(run));
    EXPECT_TRUE(m_quitPosted);
    EXPECT_FALSE(run.finishThrew);

    // Copying: one report per file at least, rising, never above 82, each naming the file
    // being copied, in the order of the lines; the bar shows each position.
    std::vector<int> copying = Positions(run.received, true);
    ASSERT_GE(copying.size(), 5u);
    for (size_t i = 1; i < copying.size(); ++i)
        EXPECT_LE(copying[i - 1], copying[i]);
    EXPECT_LE(copying.back(), 82);
    std::string lastName;
    for (const Received& r : run.received) {
        if (r.message == WM_INSTALL_PROGRESS && !r.fileName.empty()) {
            EXPECT_LE(lastName, r.fileName);
            EXPECT_EQ(0u, r.fileName.find(Product("docs\\")));
            EXPECT_EQ(r.fileName, r.fileNameLine);
            EXPECT_TRUE(r.groupVisible);
            EXPECT_TRUE(r.cancelEnabled) << "copying can be cancelled";
            lastName = r.fileName;
        }
        EXPECT_EQ(static_cast<int>(r.message == WM_INSTALL_PROGRESS ? r.wParam : 100), r.barPosition);
    }
    // Then the later steps in fixed steps, "Finishing" without the group box, no Cancel; the
    // end report comes last.
    EXPECT_EQ((std::vector<int>{85, 88, 91, 94, 97, 100}), Positions(run.received, false));
    ASSERT_EQ(copying.size() + 7, run.received.size());
    for (size_t i = copying.size(); i + 1 < run.received.size(); ++i) {
        EXPECT_EQ("Finishing touches", run.received[i].fileNameLine);
        EXPECT_FALSE(run.received[i].groupVisible);
        EXPECT_FALSE(run.received[i].cancelEnabled);
    }
    EXPECT_EQ(static_cast<UINT>(WM_INSTALL_DONE), run.received.back().message);
    EXPECT_EQ(0u, run.received.back().wParam);

    // The finish state.
    EXPECT_EQ("Done", run.nextLabel);
    EXPECT_TRUE(run.nextEnabled);
    EXPECT_EQ("Quarrix Test is installed.", run.pageText);
    EXPECT_TRUE(run.progressControlsHidden);

    // Finish: the program image and the uninstaller mark, the catalogue, the log.
    EXPECT_EQ(ProgramImage() + std::string(reinterpret_cast<const char*>(archive::kUninstallerMark),
                                           archive::kMarkSize),
              FileText(Product("Uninstall.exe")));
    // The catalogue, with the product's name recorded for the uninstaller.
    EXPECT_EQ(0u, FileText(Store("Translations.ini")).find(install_test::kCatalogue));
    char name[64] = "";
    GetPrivateProfileStringA("Product", "ApplicationName", "", name, sizeof name, Store("Translations.ini").c_str());
    EXPECT_STREQ("Quarrix Test", name);
    std::string expectedLog = "DirectoryCreated=" + Product() + "\nDirectoryCreated=" + Product("docs") + "\n";
    for (char c = 'a'; c <= 'e'; ++c)
        expectedLog += "FileCreated=" + Product("docs\\") + c + ".txt\n";
    EXPECT_EQ(expectedLog, logAtFinish);
    EXPECT_EQ("\xEF\xBB\xBF" + expectedLog, FileText(Store("Uninstall.log"))) << "a log says that it is UTF-8";
    EXPECT_EQ("(store) Translations.ini Uninstall.exe Uninstall.log", StoreTree());
    EXPECT_EQ(FileText(Product("Uninstall.exe")), FileText(Store("Uninstall.exe")));
    EXPECT_EQ(Product(), testing_support::RecordValue(install_test::kTestBedAppId, kRecordFolder));
    EXPECT_EQ("(product) Uninstall.exe docs\\ docs\\a.txt docs\\b.txt docs\\c.txt "
              "docs\\d.txt docs\\e.txt",
              ProductTree());
}

// The page's controls take their places from the destination frame, the dialog's font and
// their texts from the catalogue. With nothing to copy the bar moves in the fixed steps only.
TEST_F(InstallSequence, ThePageControlsAndAnInstallationWithoutFiles)
{
    Prepare({}, nullptr);
    ASSERT_TRUE(CreateDirectoryA(Product().c_str(), NULL));
    WizardRun run;
    run.finishOnSuccess = true;

    EXPECT_EQ(IDC_NEXT, RunWizard(run));

    // In dialog units under the page text, the file line in the destination field's frame.
    RECT expected[4] = {
        {105, 92, 105 + 203, 92 + 12},
        {105, 80, 105 + 203, 80 + 10},
        {104, 135, 104 + 204, 135 + 29},
        {110, 147, 110 + 194, 147 + 10},
    };
    for (RECT& place : expected)
        place = {MulDiv(place.left, run.unit.right, 4), MulDiv(place.top, run.unit.bottom, 8),
                 MulDiv(place.right, run.unit.right, 4), MulDiv(place.bottom, run.unit.bottom, 8)};
    ASSERT_EQ(4u, run.controls.size());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].left, run.controls[i].left);
        EXPECT_EQ(expected[i].top, run.controls[i].top);
        EXPECT_EQ(expected[i].right, run.controls[i].right);
        EXPECT_EQ(expected[i].bottom, run.controls[i].bottom);
    }
    EXPECT_EQ("msctls_progress32|progress bar Static|Installing... Button|Copying Static|copying files", run.controlTexts);
    EXPECT_TRUE(run.dialogFontEverywhere);

    EXPECT_EQ((std::vector<int>{85, 88, 91, 94, 97, 100}), Positions(run.received, false));
    EXPECT_TRUE(Positions(run.received, true).empty());
    EXPECT_EQ("(product) Uninstall.exe", ProductTree());
    EXPECT_EQ("\xEF\xBB\xBF", FileText(Store("Uninstall.log"))) << "the log's mark alone";
}

// Cancel once copying is under way: the question holds the thread at its next report, so the
// files on disk stop changing while it is open.
struct CancelDuringCopying {
    const char* answer;
    std::string productFolder;
    std::string questionText;
    std::string treeWhileAsking;
    std::string treeBeforeAnswer;
    bool settled = false;
    // Answers whatever comes after the question.
    std::unique_ptr<MessageBoxAnswerer> afterAnswer;
};

// Every file below folder with its size, in search order.
std::string TreeWithSizes(const std::string& folder)
{
    std::string tree;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return tree;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            tree += name + "\\{" + TreeWithSizes(folder + "\\" + name) + "} ";
        else
            tree += name + "=" + std::to_string(data.nFileSizeLow) + " ";
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return tree;
}

DWORD WINAPI AnswerCancelDuringCopying(LPVOID parameter)
{
    auto* cancel = static_cast<CancelDuringCopying*>(parameter);
    HWND box = testing_support::WaitForWindow(GetCurrentProcessId(), kQuestionCaption, 30000);
    if (!box)
        return 0;
    cancel->questionText = testing_support::MessageBoxText(box);
    // The thread finishes the chunk it is on and stops at its next report.
    std::string previous = TreeWithSizes(cancel->productFolder);
    for (int i = 0; i < 100 && !cancel->settled; ++i) {
        Sleep(100);
        std::string now = TreeWithSizes(cancel->productFolder);
        cancel->settled = now == previous;
        previous = now;
    }
    cancel->treeWhileAsking = previous;
    Sleep(600);
    cancel->treeBeforeAnswer = TreeWithSizes(cancel->productFolder);
    testing_support::PressButton(box, cancel->answer);
    testing_support::WaitForWindowGone(box, 10000);
    cancel->afterAnswer.reset(new MessageBoxAnswerer);
    return 0;
}

TEST_F(InstallSequence, CancelAnsweredNoDuringCopyingGoesOnWhereItWas)
{
    PrepareSeveralFiles();
    WizardRun run;
    run.finishOnSuccess = true;
    run.cancelAtFirstFile = true;
    CancelDuringCopying cancel{"No", Product()};
    HANDLE helper = CreateThread(NULL, 0, AnswerCancelDuringCopying, &cancel, 0, NULL);

    EXPECT_EQ(IDC_NEXT, RunWizard(run));
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    ASSERT_EQ("Quit the setup?", cancel.questionText);
    ASSERT_TRUE(cancel.afterAnswer);
    EXPECT_EQ("", Shown(*cancel.afterAnswer));
    EXPECT_TRUE(cancel.settled);
    EXPECT_EQ(cancel.treeWhileAsking, cancel.treeBeforeAnswer) << "held while the question is open";
    EXPECT_EQ(std::string::npos, cancel.treeWhileAsking.find("h.bin")) << "asked while copying";
    // Every file complete, each copied (and recorded) once.
    EXPECT_EQ(Noise(3000000, 1), FileText(Product("big.bin")));
    for (char c = 'a'; c <= 'h'; ++c)
        EXPECT_EQ(Noise(700000, c), FileText(Product("data\\") + c + ".bin"));
    const std::string log = FileText(Store("Uninstall.log"));
    EXPECT_EQ(11, std::count(log.begin(), log.end(), '\n'));
    EXPECT_EQ((std::vector<int>{85, 88, 91, 94, 97, 100}), Positions(run.received, false));
}

TEST_F(InstallSequence, CancelAnsweredYesDuringCopyingLeavesNothing)
{
    PrepareSeveralFiles();
    WizardRun run;
    run.cancelAtFirstFile = true;
    CancelDuringCopying cancel{"Yes", Product()};
    HANDLE helper = CreateThread(NULL, 0, AnswerCancelDuringCopying, &cancel, 0, NULL);

    EXPECT_EQ(1, RunWizard(run));
    WaitForSingleObject(helper, INFINITE);
    CloseHandle(helper);
    EXPECT_TRUE(m_quitPosted);
    ASSERT_EQ("Quit the setup?", cancel.questionText);
    ASSERT_TRUE(cancel.afterAnswer);
    // A cancel is no failure: it is told as what it was, once the roll-back is done.
    EXPECT_EQ("Test Setup [information, OK]: The installation was cancelled. Nothing was changed: your computer is "
              "as it was before.\n",
              Shown(*cancel.afterAnswer));

    EXPECT_TRUE(cancel.settled);
    EXPECT_EQ(cancel.treeWhileAsking, cancel.treeBeforeAnswer);
    EXPECT_EQ(std::string::npos, cancel.treeWhileAsking.find("h.bin"));
    EXPECT_TRUE(Positions(run.received, false).empty()) << "no step after the copying ran";
    EXPECT_EQ(static_cast<UINT>(WM_INSTALL_DONE), run.received.back().message);
    EXPECT_EQ(1u, run.received.back().wParam);
    EXPECT_EQ("", ProductTree());
}

// Cancel pressed in the moment before the copying ended and the button went grey: the question
// comes while a later step runs, and Yes stops the sequence there.
TEST_F(InstallSequence, CancelConfirmedAfterTheCopyingRunsNoFurtherStep)
{
    Prepare({Entry("a.txt", "a")}, "s, %MAINDIR%a.txt\r\n");
    WizardRun run;
    run.askAt = 85;
    MessageBoxAnswerer boxes({"Yes"});

    EXPECT_EQ(1, RunWizard(run));
    EXPECT_EQ("Test Setup [question, Yes No]: Quit the setup?\nTest Setup [information, OK]: The installation was "
              "cancelled. Nothing was changed: your computer is as it was before.\n",
              Shown(boxes));
    EXPECT_EQ(std::vector<int>{85}, Positions(run.received, false));
    EXPECT_EQ(static_cast<UINT>(WM_INSTALL_DONE), run.received.back().message);
    EXPECT_EQ(1u, run.received.back().wParam);
    EXPECT_EQ("", ProductTree());
}

// A failing step and an exception out of one end the installation alike: the step's message, the
// end report with 1, no later step, the roll-back, and the message that the installation failed.
TEST_F(InstallSequence, AFailureWhileCopyingEndsTheInstallationAndRollsBack)
{
    const std::string wrong = archive_test::Deflate("not what the CRC was taken of");
    TestEntry corrupt = Entry("c.txt", "the right content");
    corrupt.storedOverride = &wrong;
    const struct {
        const char* name;
        const char* failingLine;
        const char* message;
    } cases[] = {
        {"corrupt entry", "s, %MAINDIR%sub\\c.txt", "Setup error [error, OK]: The installation file is corrupt.\n"},
        {"missing entry", "s, %MAINDIR%sub\\m.txt",
         "Setup error [error, OK]: The embedded file m.txt could not be found.\nInstallation will be aborted.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
        Prepare({Entry("a.txt", "a"), corrupt}, (std::string("s, %MAINDIR%a.txt\r\n") + c.failingLine).c_str());
        WizardRun run;
        MessageBoxAnswerer boxes;

        EXPECT_EQ(1, RunWizard(run));
        // The step's message, then after the roll-back the end of the installation.
        EXPECT_EQ(std::string(c.message) +
                      "Test Setup [error, OK]: The installation failed. Nothing was changed: your computer is as it was "
                      "before.\n",
                  Shown(boxes));
        EXPECT_TRUE(m_quitPosted);
        EXPECT_TRUE(Positions(run.received, false).empty());
        ASSERT_FALSE(run.received.empty());
        EXPECT_EQ(static_cast<UINT>(WM_INSTALL_DONE), run.received.back().message);
        EXPECT_EQ(1u, run.received.back().wParam);
        EXPECT_EQ("", ProductTree());
    }
}

// A finish that cannot write one of its files says so once, deletes what it wrote and throws
// QVE_REPORTED; the roll-back that follows leaves what was there before the installation.
class FailedFinish : public InstallSequence {
protected:
    // Installs into the product folder as it stands and presses Finish; the messages shown.
    std::string InstallAndFinish()
    {
        Prepare({Entry("a.txt", "a")}, "s, %MAINDIR%docs\\a.txt\r\n", m_product);
        WizardRun run;
        run.finishOnSuccess = true;
        MessageBoxAnswerer boxes;
        EXPECT_EQ(IDC_NEXT, RunWizard(run));
        EXPECT_TRUE(run.finishThrew);
        EXPECT_EQ(QVE_REPORTED, run.thrown);
        EXPECT_FALSE(m_quitPosted) << "the fatal-error path ends the run";
        RollBackInstallation();
        return Shown(boxes);
    }
};

const char kNoUninstaller[] = "Setup error [, OK]: The uninstaller could not be written.\n";

TEST_F(FailedFinish, SomethingInTheWayOfTheCatalogueOrTheLog)
{
    const struct {
        const char* folder;  // made in the store before the installation
        const char* message;
    } cases[] = {
        {"Translations.ini", "Error [, OK]: Failed to copy Translations.ini to the installation directory.\n"},
        {"Uninstall.log", kNoUninstaller},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
        m_product = m_work / "Product";
        ASSERT_TRUE(CreateDirectoryA(m_product.c_str(), NULL));
        ASSERT_TRUE(CreateStoreFolder(SCOPE_PER_MACHINE, Store().c_str()));
        ASSERT_TRUE(CreateDirectoryA(Store(c.folder).c_str(), NULL));

        EXPECT_EQ(c.message, InstallAndFinish());
        EXPECT_EQ("(product)", ProductTree());
        EXPECT_EQ(std::string("(store) ") + c.folder + "\\", StoreTree());
        EXPECT_EQ("", testing_support::RecordValue(install_test::kTestBedAppId, kRecordFolder));
        testing_support::RemoveTree(Product());
        testing_support::RemoveTree(Store());
    }
}

// The store's own level exists and lets everyone in (an access list that Wine turns into a mode
// every user may write): the installation stops before its first change, as the store holds its
// journal; the message names that folder, not "the uninstaller could not be written", and nothing
// is written, neither into the store nor into the product's folder.
TEST_F(InstallSequence, AStoreLevelUsersCanChangeIsNamedBeforeAnyChange)
{
    ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
    m_product = m_work / "Product";
    ASSERT_TRUE(CreateDirectoryA(m_product.c_str(), NULL));
    ASSERT_TRUE(CreateStoreFolder(SCOPE_PER_MACHINE, Store().c_str()));
    std::string level = Store();
    level.pop_back();
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open,
                                                                     nullptr));
    const BOOL opened = SetFileSecurityA(level.c_str(), DACL_SECURITY_INFORMATION, open);
    LocalFree(open);
    ASSERT_TRUE(opened);

    Prepare({Entry("a.txt", "a")}, "s, %MAINDIR%docs\\a.txt\r\n", m_product);
    WizardRun run;
    run.finishOnSuccess = true;
    MessageBoxAnswerer boxes;
    EXPECT_EQ(1, RunWizard(run));
    EXPECT_TRUE(Positions(run.received, false).empty()) << "no step ran";
    const std::string shown = Shown(boxes);
    EXPECT_NE(std::string::npos, shown.find("can change, move or replace the folder " + level + ".")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("The uninstaller could not be written")) << shown;
    EXPECT_EQ("(product)", ProductTree());
    EXPECT_EQ("(store) ", StoreTree()) << "the store stays empty";
    EXPECT_EQ("", testing_support::RecordValue(install_test::kTestBedAppId, kRecordFolder));
    testing_support::RemoveTree(Product());
    testing_support::RemoveTree(Store());
}

TEST_F(FailedFinish, AReadOnlyUninstallerStaysAsItWas)
{
    m_product = install_test::ReadOnlyFolder();
    if (m_product.empty())
        GTEST_SKIP() << "no unwritable files could be made for this run";

    EXPECT_EQ(kNoUninstaller, InstallAndFinish());
    EXPECT_EQ("(product) Uninstall.exe b.txt", ProductTree());
    EXPECT_EQ("locked", FileText(Product("Uninstall.exe")));
}

// The finishing steps make no folder: with nothing installed the folder does not exist.
TEST_F(FailedFinish, NoInstallationFolder)
{
    Prepare({}, "");
    WizardRun run;
    run.finishOnSuccess = true;
    MessageBoxAnswerer boxes;

    EXPECT_EQ(IDC_NEXT, RunWizard(run));
    EXPECT_EQ(kNoUninstaller, Shown(boxes));
    EXPECT_EQ(QVE_REPORTED, run.thrown);
    RollBackInstallation();
    EXPECT_EQ("", ProductTree());
    EXPECT_EQ("", StoreTree()) << "nor is an empty store left";
}

// The disk runs full at the Uninstall.exe of the installation folder. (The store's files lie on
// the system drive, which the test cannot fill.)
TEST_F(FailedFinish, AFullDisk)
{
    const std::string disk = testing_support::SmallDiskFolder();
    if (disk.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    const DWORD page = 4096;
    const struct {
        const char* name;
        DWORD pagesLeft;
        const char* message;
    } cases[] = {
        {"Uninstall.exe", 0, kNoUninstaller},
    };
    const std::string filler = disk + "\\filler";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
        Prepare({Entry("a.txt", "a")}, "s, %MAINDIR%a.txt\r\n", disk + "\\Product");
        WizardRun run;
        run.finishOnSuccess = true;
        run.beforeFinish = [&] {
            ULARGE_INTEGER available;
            ASSERT_TRUE(GetDiskFreeSpaceExA(disk.c_str(), &available, NULL, NULL));
            ASSERT_TRUE(WriteWholeFile(filler, std::string(available.LowPart - c.pagesLeft * page, 'f')));
        };
        MessageBoxAnswerer boxes;

        EXPECT_EQ(IDC_NEXT, RunWizard(run));
        EXPECT_EQ(c.message, Shown(boxes));
        EXPECT_EQ(QVE_REPORTED, run.thrown);
        DeleteFileA(filler.c_str());
        EXPECT_EQ("(product) a.txt", ProductTree()) << "nothing of the finish is left";
        g_uninstallLogger.UndoLog(nullptr, 0);
        EXPECT_EQ("", ProductTree());
    }
}

// The position while copying: installed bytes plus those read of the current entry, of the
// archive's total, scaled to 82, in 64 bits and never past 82.
LRESULT CALLBACK RecordPosition(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INSTALL_PROGRESS) {
        SetWindowLongPtrA(window, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
        SetPropA(window, "file", reinterpret_cast<HANDLE>(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(InstallProgressCallback, ScalesTheBytesToTheCopyingShare)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordPosition;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "ProgressProbe";
    RegisterClassA(&windowClass);
    HWND probe = CreateWindowA("ProgressProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
    ASSERT_NE((HWND)NULL, probe);
    g_wizardWindow = probe;

    const struct {
        unsigned long long installed;
        unsigned int read;
        DWORD total;
        int position;
    } cases[] = {
        {0, 0, 1000, 0},
        {0, 12, 1000, 0},           // 0.98 is cut toward zero
        {500, 0, 1000, 41},
        {999, 1, 1000, 82},
        {30000000, 30000000, 100000000, 49},  // a 32-bit product would overflow here
        {3000000000ull, 500000000u, 4000000000u, 71},
        {1500, 300, 1000, 82},      // one entry installed under several names
        {0, 0, 0, 0},               // an archive without entries
    };
    const char destination[] = "C:\\Product\\file.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        g_installedBytes = c.installed;
        g_totalBytes = c.total;
        g_cancelInstall = 0;
        EXPECT_EQ(1, InstallProgressCallback(c.read, 0, destination));
        EXPECT_EQ(c.position, GetWindowLongPtrA(probe, GWLP_USERDATA));
        EXPECT_EQ(destination, reinterpret_cast<const char*>(GetPropA(probe, "file")));
        g_cancelInstall = 1;
        EXPECT_EQ(0, InstallProgressCallback(c.read, 0, destination));
    }
    g_cancelInstall = 0;
    RemovePropA(probe, "file");
    DestroyWindow(probe);
    g_wizardWindow = NULL;
}

}  // namespace
