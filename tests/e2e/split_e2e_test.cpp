// Split installations under Wine: the executable part started from a folder that stands for
// the media, its copy that joins the parts in the temporary folder, and what is left after.
// QueryFullProcessImageNameA, of Windows Vista.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "e2e/wizard_layout.h"
#include "resources/resource.h"
#include "support/installed_items.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const DWORD kTimeoutMs = 30000;

// The names of a ListFiles answer.
std::vector<std::string> Names(const std::string& names)
{
    std::vector<std::string> list;
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find(' ', start);
        if (end == std::string::npos)
            end = names.size();
        list.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

std::string SystemTempFolder()
{
    char windows[MAX_PATH];
    return GetWindowsDirectoryA(windows, MAX_PATH) ? std::string(windows) + "\\Temp" : "";
}

std::string ProcessImagePath(DWORD id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    char path[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    if (process) {
        if (!QueryFullProcessImageNameA(process, 0, path, &size))
            path[0] = '\0';
        CloseHandle(process);
    }
    return path;
}

std::string FileNamePart(const std::string& path)
{
    return path.substr(path.rfind('\\') + 1);
}

int CountNames(const std::string& names)
{
    if (names.empty())
        return 0;
    int count = 1;
    for (char c : names)
        count += c == ' ';
    return count;
}

TEST(SplitInstallation, CancelWhileADiskIsAskedForLeavesNothingAndStartsNothing)
{
    ScratchFolder media, temp;
    const std::string program = media / "PRODUCT.EXE";
    ASSERT_TRUE(CopySetupProgram(program, ""));  // neither mark: an executable part

    const std::string systemTemp = SystemTempFolder();
    const std::vector<std::string> before = Names(ListFiles(systemTemp, "QSP*"));
    ChildProcess firstStage;
    ASSERT_TRUE(firstStage.Start("\"" + program + "\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    DWORD exitCode = 99;
    ASSERT_TRUE(firstStage.WaitForExit(30000, &exitCode)) << "the first stage waits for nothing";
    EXPECT_EQ(0u, exitCode);

    // The joining stage runs from a copy in the temporary folder and asks for disk 2.
    HWND dialog = WaitForWindow(0, "PRODUCT", 30000);
    ASSERT_NE((HWND)NULL, dialog);
    ChildProcess joiningStage;
    ASSERT_TRUE(joiningStage.Attach(ProcessOfWindow(dialog)));
    ASSERT_TRUE(WaitUntil(10000, [&] {
        return WindowText(GetDlgItem(dialog, IDC_JOIN_STATUS)) == "Please insert disk 2.";
    }));
    // The stages run with the administrator rights Wine gives: each puts the next program into a
    // folder of its own in the Windows folder's Temp, where users can neither change nor replace
    // it, never into the user's temporary folder. The first stage's holds the running copy, the
    // joining stage's its target.
    const std::string copy = ProcessImagePath(joiningStage.Id());
    ASSERT_EQ(0, _strnicmp(copy.c_str(), (systemTemp + "\\QSP").c_str(), systemTemp.size() + 4)) << copy;
    const std::string firstFolder = copy.substr(0, copy.rfind('\\'));
    EXPECT_EQ(0u, FileNamePart(copy).find("EXE")) << copy;
    EXPECT_EQ(1, CountNames(ListFiles(firstFolder))) << ListFiles(firstFolder);
    std::string secondFolder;
    for (const std::string& name : Names(ListFiles(systemTemp, "QSP*"))) {
        const std::string folder = systemTemp + "\\" + name;
        if (std::find(before.begin(), before.end(), name) == before.end() && _stricmp(folder.c_str(), firstFolder.c_str()) &&
            CountNames(ListFiles(folder, "EXE*")) == 1 && secondFolder.empty())
            secondFolder = folder;
    }
    EXPECT_NE("", secondFolder) << "the joining stage's target lies beside it";
    EXPECT_EQ(std::string::npos, ListTree(temp.Path()).find("EXE")) << "no copy in the user's temporary folder: "
                                                                     << ListTree(temp.Path());

    ASSERT_TRUE(PressButton(dialog, "Cancel"));
    ASSERT_TRUE(joiningStage.WaitForExit(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), exitCode);
    // The target is deleted, the copy removes itself, and no installer was started.
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());
    EXPECT_TRUE(WaitUntil(30000, [&] { return !PathExists(firstFolder) && !PathExists(secondFolder); }))
        << ListFiles(firstFolder) << " / " << ListFiles(secondFolder);
    EXPECT_TRUE(PathExists(temp.Path())) << "the temporary folder itself stays";
    EXPECT_EQ(NULL, WaitForWindow(0, "Error", 0));
    EXPECT_EQ("PRODUCT.EXE", ListFiles(media.Path()));
}

// A set that the builder made, copied to a folder that stands for the media, installs from there:
// the installer's %SOURCEDIR% is that folder, and no copy stays in the temporary folder. Its
// uninstaller then removes the installation.
TEST(SplitInstallation, ABuiltSetInstallsFromItsMediaAndLeavesNoCopyBehind)
{
    ScratchFolder media, temp;
    const std::string set = CopySplitFixture(media.Path());
    ASSERT_EQ(0u, set.find("SETUP.001 SETUP.002 SETUP.003 ")) << "the fixture is cut into parts: " << set;

    ChildProcess firstStage;
    ASSERT_TRUE(firstStage.Start("\"" + (media / "SETUP.exe") + "\"",
                                 {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    DWORD exitCode = 99;
    ASSERT_TRUE(firstStage.WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(0u, exitCode);

    // The joined installer, started by the joining stage without a word from the user.
    HWND wizard = WaitForWindow(0, kWelcome, 60000);
    ASSERT_NE((HWND)NULL, wizard);
    ChildProcess installer;
    ASSERT_TRUE(installer.Attach(ProcessOfWindow(wizard)));
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    const std::string product = media / "Product";
    EXPECT_EQ(product, ControlText(GetDlgItem(wizard, IDC_DEST_EDIT)))
        << "DefaultDir is %SOURCEDIR%Product";
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    ASSERT_TRUE(WaitUntil(60000, [&] { return ControlText(GetDlgItem(wizard, IDC_NEXT)) == "Finish"; }));
    ASSERT_TRUE(PressButton(wizard, "Finish"));
    ASSERT_TRUE(installer.WaitForExit(kTimeoutMs, &exitCode));
    EXPECT_EQ(0u, exitCode);

    EXPECT_EQ("Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt",
              ListTree(product));
    EXPECT_EQ("Product " + set, ListFiles(media.Path()));
    // Both copies in the temporary folder removed themselves, and their batches are gone.
    EXPECT_TRUE(WaitUntil(kTimeoutMs, [&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());

    ASSERT_TRUE(UninstallWithItsUninstaller(product));
    EXPECT_EQ(set, ListFiles(media.Path()));
}

}  // namespace

namespace {

long CountLines(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<long>(std::count(lines.begin(), lines.end(), line));
}

bool HoldsLineStarting(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& line : lines) {
        if (line.compare(0, start.size(), start) == 0)
            return true;
    }
    return false;
}

}  // namespace

// A set for all users started without administrator rights (the test image's hook): the file the
// user started, the executable part itself, asks for the rights once, before it joins; the
// elevated chain joins and installs without asking again, and the starter waits for all of it,
// writing every program's lines into the /LOG= file it opened. Nothing of the chain lies in the
// user's temporary folder at any time.
TEST(SplitInstallation, ForAllUsersTheExecutablePartAsksForTheRightsBeforeItJoins)
{
    ScratchFolder media, temp, folder;
    const std::string set = CopySplitFixture(media.Path(), "test-image\\split");
    ASSERT_EQ(0u, set.find("SETUP.001 SETUP.002 ")) << set;
    const std::string program = media / "SETUP.exe";
    const std::string log = folder / "chain.log";
    const std::string product = folder / "Product";

    ChildProcess starter;
    ASSERT_TRUE(starter.Start("\"" + program + "\" /S /LOG=\"" + log + "\" /D=" + product,
                              {"TMP=" + temp.Path(), "TEMP=" + temp.Path(), "QUARRIX_AS_INVOKER=1"}));
    bool copyInUserTemp = false;
    DWORD exitCode = 99;
    // The starter serves the chain to its end.
    for (int polls = 0; polls < 600 && !starter.WaitForExit(100, &exitCode); ++polls)
        copyInUserTemp = copyInUserTemp || ListTree(temp.Path()).find("EXE") != std::string::npos;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), exitCode) << "the chain started";
    EXPECT_FALSE(copyInUserTemp) << "a copy of the chain lay in the user's temporary folder";

    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_EQ(1, CountLines(lines, "Starting the program again with administrator rights")) << AsText(lines);
    EXPECT_EQ(2, CountLines(lines, "Program: " + program)) << "the starter and its elevated copy\n" << AsText(lines);
    EXPECT_EQ(2, CountLines(lines, "Role: executable part of a split installation")) << AsText(lines);
    EXPECT_TRUE(HoldsLineStarting(lines, "Started with administrator rights by a program without them")) << AsText(lines);
    EXPECT_EQ(1, CountLines(lines, "Role: joining the parts of a split installation")) << AsText(lines);
    EXPECT_EQ(1, CountLines(lines, "Role: installer")) << AsText(lines);
    EXPECT_EQ(1, CountLines(lines, "Installation for all users")) << AsText(lines);
    // The starter, its elevated copy, the joining stage and the installer; the starter's last.
    EXPECT_EQ(4, CountLines(lines, "Exit code 0 (success)")) << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Exit code 0 (success)", lines.back());

    EXPECT_EQ("Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt", ListTree(product));
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());
    EXPECT_EQ(set, ListFiles(media.Path())) << "the media are left as they were";
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(product, folder / "uninstall.txt"));
}

namespace {

// The Ask product (make_installers.py) as a set: its installer asks whom it installs for.
const char kChoosing[] = "Quarrix Test Installer - Choose Users";
const char kAskUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Test";
const char kAskedAgain[] = "Left to the executable part to start the installation again with administrator rights";

bool StartsWith(const std::string& text, const std::string& start)
{
    return _strnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// The Ask set started without administrator rights (the test image's hook) in a wizard run,
// with a log and a destination; its chain joins with the user's rights in temp, and the page
// that asks whom the installation is for comes from the joined installer there.
struct AskSetRun {
    ScratchFolder media, temp, folder;
    std::string set, program, log, product;
    ChildProcess starter;
    HWND page = NULL;

    ::testing::AssertionResult Start()
    {
        set = CopySplitFixture(media.Path(), "test-image\\split-ask");
        program = media / "SETUP.exe";
        log = folder / "chain.log";
        product = folder / "Product";
        if (set.find("SETUP.001 SETUP.002 ") != 0)
            return ::testing::AssertionFailure() << "the fixture is cut into parts: " << set;
        if (!starter.Start("\"" + program + "\" /LOG=\"" + log + "\" /D=" + product,
                           {"TMP=" + temp.Path(), "TEMP=" + temp.Path(), "QUARRIX_AS_INVOKER=1"}))
            return ::testing::AssertionFailure() << "not started";
        page = WaitForWindow(0, kChoosing, 60000);
        if (!page)
            return ::testing::AssertionFailure() << "no page that asks whom the installation is for";
        const std::string joined = ProcessImagePath(ProcessOfWindow(page));
        if (!StartsWith(joined, temp.Path()))
            return ::testing::AssertionFailure() << "the page's installer is not the copy joined in temp: " << joined;
        return ::testing::AssertionSuccess();
    }

    // "For all users": the wizard of the elevated chain, which the executable part started.
    HWND ChooseAllUsers()
    {
        if (!PressKey(page, 'A', true) || !PressKey(page, VK_RETURN))
            return NULL;
        HWND wizard = NULL;
        WaitUntil(60000, [&] { return (wizard = WaitForWindow(0, kWelcome, 100)) != NULL; });
        return wizard;
    }

    DWORD ExitCode()
    {
        DWORD exitCode = 99;
        return starter.WaitForExit(kTimeoutMs, &exitCode) ? exitCode : 99;
    }
};

}  // namespace

// "For all users" on the page of an Ask set's joined installer, which runs with the user's rights
// in the user's temporary folder, ends that chain: the executable part the user started, which
// serves the chain, starts itself again with the rights and the choice, and the elevated chain
// joins in the Windows folder's Temp and installs without asking again. The joined copy in the
// user's temporary folder never asks for the rights; the starter ends with the installation's
// exit code.
TEST(SplitInstallation, AnAskSetForAllUsersElevatesTheFileTheUserStartedNotItsJoinedCopy)
{
    AskSetRun run;
    ASSERT_TRUE(run.Start());
    HWND wizard = run.ChooseAllUsers();
    ASSERT_NE((HWND)NULL, wizard);
    const std::string elevated = ProcessImagePath(ProcessOfWindow(wizard));
    EXPECT_TRUE(StartsWith(elevated, SystemTempFolder() + "\\QSP")) << "the elevated chain's installer: " << elevated;
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_EQ(run.product, ControlText(GetDlgItem(wizard, IDC_DEST_EDIT)));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    ASSERT_TRUE(WaitUntil(60000, [&] { return FinishShown(wizard); }));
    ASSERT_TRUE(PressButton(wizard, kFinish));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), run.ExitCode());

    const std::vector<std::string> lines = RunLogLines(run.log);
    EXPECT_EQ(1, CountLines(lines, kAskedAgain)) << AsText(lines);
    EXPECT_EQ(1, CountLines(lines, "Starting the program again with administrator rights")) << AsText(lines);
    EXPECT_EQ(2, CountLines(lines, "Program: " + run.program)) << "the starter and its elevated copy\n" << AsText(lines);
    EXPECT_TRUE(HoldsLineStarting(lines, "Command line: /ALLUSERS -starterpipe ")) << AsText(lines);
    EXPECT_EQ(2, CountLines(lines, "Role: joining the parts of a split installation")) << AsText(lines);
    EXPECT_EQ(2, CountLines(lines, "Role: installer")) << AsText(lines);
    EXPECT_EQ(1, CountLines(lines, "Chosen: for all users")) << "asked once only\n" << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Exit code 0 (success)", lines.back());

    EXPECT_EQ("Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt", ListTree(run.product));
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kAskUninstallKey));
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(run.temp.Path()).empty(); })) << ListFiles(run.temp.Path());
    EXPECT_EQ(run.set, ListFiles(run.media.Path())) << "the media are left as they were";
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(run.product, run.folder / "uninstall.txt"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kAskUninstallKey));
}

// The executable part ends with the installation's outcome, whichever program of its chain ends
// it: a cancel on the page of the chain without the rights, or in the elevated chain's wizard, is
// 1602; nothing is installed and nothing of either chain stays in a temporary folder.
TEST(SplitInstallation, TheExecutablePartEndsWithTheOutcomeOfItsChainWhenCancelled)
{
    for (const bool inElevatedWizard : {false, true}) {
        SCOPED_TRACE(inElevatedWizard ? "in the elevated wizard" : "on the page that asks");
        const std::string systemTemp = SystemTempFolder();
        const std::string before = ListFiles(systemTemp, "QSP*");
        AskSetRun run;
        ASSERT_TRUE(run.Start());
        HWND window = run.page;
        if (inElevatedWizard) {
            window = run.ChooseAllUsers();
            ASSERT_NE((HWND)NULL, window);
        }
        ASSERT_TRUE(PressKey(window, VK_ESCAPE));
        HWND question = WaitForMessageBox(ProcessOfWindow(window), kSetupCaption, kTimeoutMs);
        ASSERT_NE((HWND)NULL, question);
        ASSERT_TRUE(PressButton(question, "Yes"));
        EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), run.ExitCode());

        const std::vector<std::string> lines = RunLogLines(run.log);
        EXPECT_EQ(inElevatedWizard ? 1 : 0, CountLines(lines, "Starting the program again with administrator rights"))
            << AsText(lines);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ("Exit code 1602 (cancelled by the user)", lines.back()) << AsText(lines);
        EXPECT_FALSE(PathExists(run.product));
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kAskUninstallKey));
        EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(run.temp.Path()).empty(); })) << ListFiles(run.temp.Path());
        EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(systemTemp, "QSP*") == before; }))
            << ListFiles(systemTemp, "QSP*");
        EXPECT_EQ(run.set, ListFiles(run.media.Path()));
    }
}

// A set for all users whose elevated chain fails (a destination the installer refuses): the
// starter, the executable part the user started, ends with 1603, as the installer did.
TEST(SplitInstallation, TheStarterOfAnElevatedChainEndsWith1603WhenTheInstallationFails)
{
    ScratchFolder media, temp, folder;
    const std::string set = CopySplitFixture(media.Path(), "test-image\\split");
    const std::string log = folder / "chain.log";
    char windows[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryA(windows, MAX_PATH));
    ChildProcess starter;
    ASSERT_TRUE(starter.Start("\"" + (media / "SETUP.exe") + "\" /S /LOG=\"" + log + "\" /D=" + windows,
                              {"TMP=" + temp.Path(), "TEMP=" + temp.Path(), "QUARRIX_AS_INVOKER=1"}));
    DWORD exitCode = 99;
    ASSERT_TRUE(starter.WaitForExit(60000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_FAILURE), exitCode);
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_EQ(1, CountLines(lines, "Role: installer")) << AsText(lines);
    EXPECT_EQ(2, CountLines(lines, "Exit code 1603 (failed)")) << "the installer's and the starter's\n" << AsText(lines);
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());
    EXPECT_EQ(set, ListFiles(media.Path()));
}
