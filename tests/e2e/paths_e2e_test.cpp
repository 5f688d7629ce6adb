// Paths end to end: every form of path and key that the check accepts installs to the place
// Windows reads and uninstalls to nothing, a non-ASCII installation folder goes whole, the Finish
// page cannot undo the installation, a link anywhere on the way is never written or deleted
// through, and destinations that users could change, drive roots and system folders are refused.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "common/registry_helpers.h"
#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "uninstall/installation_record.h"
#include "support/recorded_installation.h"
#include "support/started_programs.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kPlainTree[] = "Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt";
const char kPathsKey[] = "Software/Quarrix/Paths Test";
const char kOtherKey[] = "Software/Quarrix/Paths Other";

bool KeyExists(const char* keyPath)
{
    HKEY key = OpenKeyPath(HKEY_CURRENT_USER, keyPath, KEY_READ);
    if (key)
        RegCloseKey(key);
    return key != NULL;
}

std::string LinksFolder()
{
    const char* links = getenv("QUARRIX_LINKS");
    return links ? links : "";
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::string text;
    std::vector<std::string> lines;
    if (!ReadWholeFile(path, &text))
        return lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

}  // namespace

TEST(PathForms, InstallWhereWindowsReadsThemAndUninstallToNothing)
{
    DeleteKeyTree(HKEY_CURRENT_USER, kPathsKey);
    DeleteKeyTree(HKEY_CURRENT_USER, kOtherKey);
    ScratchFolder folder;
    const std::string product = folder / "Product";
    {
        InstallerSession run(ReadFixtureInstaller("paths"), "", "/S /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    EXPECT_EQ(ListTree(folder.Path()),
              "Links\\ Links\\Read Me.lnk Product\\ Product\\Uninstall.exe "
              "Product\\docs\\ Product\\docs\\sub\\ Product\\docs\\sub\\deep.txt "
              "Product\\readme.txt Shared\\ Shared\\settings.ini Shared\\shared.txt");
    EXPECT_TRUE(KeyExists(kPathsKey) && KeyExists(kOtherKey));

    const std::vector<std::string> log = FileLines(StoreOfFolder(product) + "Uninstall.log");
    for (const std::string& record :
         {"DirectoryCreated=" + folder / "Shared", "FileCreated=" + folder / "Shared\\shared.txt",
          "DirectoryCreated=" + product + "\\docs\\sub", "FileCreated=" + product + "\\docs\\sub\\deep.txt",
          "FileCreated=" + folder / "Links\\Read Me.lnk", "IniFileCreated=" + folder / "Shared\\settings.ini",
          "IniFileEntryAdded=" + folder / "Shared\\settings.ini,Main,Title",
          std::string("SysRegSectionAdded=HKEY_CURRENT_USER/") + kPathsKey,
          std::string("SysRegSectionAdded=HKEY_CURRENT_USER/") + kOtherKey})
        EXPECT_TRUE(Logged(log, record)) << record << " in\n" << AsText(log);
    for (const std::string& record : log) {
        EXPECT_EQ(std::string::npos, record.find("\\.")) << record;
        EXPECT_EQ(std::string::npos, record.find("\\\\")) << record;
        EXPECT_EQ(std::string::npos, record.find("//")) << record;
        EXPECT_NE('/', record.back()) << record;
    }

    EXPECT_EQ(UninstallSilently(product, folder / "uninstall.txt"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(WaitUntil([&] { return ListTree(folder.Path()) == "uninstall.txt"; })) << ListTree(folder.Path());
    EXPECT_FALSE(KeyExists(kPathsKey));
    EXPECT_FALSE(KeyExists(kOtherKey));
}

// "Café Tools": code page 1252 writes it, and the command interpreter reads its batch in 437.
TEST(NonAsciiFolder, IsUninstalledWithNothingLeft)
{
    ScratchFolder folder;
    const std::string product = folder / "Caf\xe9 Tools";
    {
        InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    ASSERT_EQ(ListTree(product), kPlainTree);
    EXPECT_EQ(UninstallSilently(product, folder / "uninstall.txt"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(FinishPage, CannotUndoTheInstallationAndClosingFinishes)
{
    ScratchFolder folder;
    const std::string product = folder / "Product";
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(StartInstalling(wizard, product));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    EXPECT_FALSE(Enabled(wizard, IDC_CANCEL)) << "Cancel is grey once the installation has succeeded";
    // What Esc and the close command send to a dialog.
    PostMessageA(wizard, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << "closing the wizard finishes as Finish does";
    EXPECT_EQ(ListTree(product), kPlainTree);
    EXPECT_EQ(UninstallSilently(product, folder / "uninstall.txt"), static_cast<DWORD>(ERROR_SUCCESS));
}

// QUARRIX_LINKS names a folder that the test run prepares: Dest\docs is a link to the folder
// elsewhere, and the plain fixture installs its guide into docs.
TEST(LinkAtADestination, IsNotWrittenThroughAndTheInstallationRollsBack)
{
    const char* links = getenv("QUARRIX_LINKS");
    ASSERT_TRUE(links) << "the test run names the prepared folder";
    const std::string dest = std::string(links) + "\\Dest";
    const std::string elsewhere = std::string(links) + "\\elsewhere";
    ASSERT_EQ(ListFiles(elsewhere), "");
    ScratchFolder folder;
    const std::string log = folder / "setup.txt";
    {
        InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /LOG=\"" + log + "\" /D=" + dest);
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    }
    EXPECT_EQ(ListFiles(elsewhere), "") << "nothing was written where the link points";
    EXPECT_EQ(ListFiles(dest), "docs") << "the roll-back removed the rest";
    bool named = false;
    for (const std::string& line : RunLogLines(log))
        named = named || line.find(dest + "\\docs is a link; Setup does not write through it.") != std::string::npos;
    EXPECT_TRUE(named) << AsText(RunLogLines(log));
}

// QUARRIX_LINKS: Product\outside is a link to target, which holds keep.txt. Installed into
// Product, recorded as the installation's own folder, and uninstalled with Yes to every question:
// the link goes (Windows) or stays (Wine cannot remove a link to a folder), and what it points to
// is never touched.
TEST(LinkInTheInstallationFolder, IsLeftPointingAtAnIntactTarget)
{
    const char* links = getenv("QUARRIX_LINKS");
    ASSERT_TRUE(links) << "the test run names the prepared folder";
    const std::string product = std::string(links) + "\\Product";
    const std::string link = product + "\\outside";
    const std::string target = std::string(links) + "\\target";
    {
        InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    ASSERT_EQ(ListFiles(link), "keep.txt");
    // As when the installation had created the folder (Wine cannot move a link in there), with
    // the digests recorded again as the installer records them.
    const std::string logPath = StoreOf("Quarrix Test") + "Uninstall.log";
    std::string log;
    ASSERT_TRUE(ReadWholeFile(logPath, &log));
    // After the mark that says the log is UTF-8.
    const std::string mark = "\xEF\xBB\xBF";
    ASSERT_EQ(0u, log.find(mark));
    ASSERT_TRUE(WriteWholeFile(logPath, mark + "DirectoryCreated=" + product + "\n" + log.substr(mark.size())));
    ASSERT_TRUE(RecordStoreDigests("Quarrix Test"));

    ScratchFolder temp;
    ChildProcess uninstaller;
    ASSERT_TRUE(uninstaller.Start("\"" + product + "\\Uninstall.exe\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    HWND box = WaitForWindow(uninstaller.Id(), "Quarrix Test Uninstall", kPageTimeoutMs);
    ASSERT_NE(box, (HWND)NULL);
    ASSERT_TRUE(PressButton(box, "Yes"));
    ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));
    box = WaitForMessageBox(uninstaller.Id(), "Quarrix Test Uninstall", kPageTimeoutMs);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(box), "The folder " + product + " holds other files. Delete them too?\n\n"
                                   "Not installed by Setup (1):\n    outside");
    ASSERT_TRUE(PressButton(box, "Yes"));
    ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));
    if (PathExists(link)) {
        // Wine: the link could not be removed, so the folder is kept for it, and the end says so.
        box = WaitForMessageBox(uninstaller.Id(), "Quarrix Test Uninstall", kPageTimeoutMs);
        ASSERT_NE(box, (HWND)NULL);
        EXPECT_EQ(MessageBoxText(box), "Kept for your files:\n    " + product);
        ASSERT_TRUE(PressButton(box, "OK"));
    }
    HWND status = WaitForUninstallerWindow(uninstaller.Id());
    ASSERT_NE(status, (HWND)NULL);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(GetDlgItem(status, IDOK)) != FALSE; }));
    ASSERT_TRUE(PressButton(status, "OK"));
    DWORD exitCode = 99;
    ASSERT_TRUE(uninstaller.WaitForExit(kPageTimeoutMs, &exitCode));

    std::string kept;
    EXPECT_TRUE(ReadWholeFile(target + "\\keep.txt", &kept));
    EXPECT_EQ(kept, "kept\n") << "nothing where the link points was deleted";
    EXPECT_EQ(ListFiles(target), "keep.txt");
    if (PathExists(link))
        EXPECT_EQ(ListFiles(link), "keep.txt") << "the link still points at its target";
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(product + "\\readme.txt") && !PathExists(product + "\\Uninstall.exe"); }))
        << ListTree(product);
}

// Destinations a per-machine installation refuses, silently with 1603 and nothing changed, and
// on the destination page with the message, staying there. QUARRIX_LINKS\Open is a folder every
// user may change (its Unix mode lets others write), as a user's own folder is; Dest\docs is a
// link.
TEST(RefusedDestination, BelowAFolderUsersCanChangeOrADriveRootOrASystemFolder)
{
    ASSERT_FALSE(LinksFolder().empty()) << "the test run names the prepared folder";
    const std::string open = LinksFolder() + "\\Open";
    const std::string profile = ShellFolder(CSIDL_PROFILE);
    const struct {
        std::string destination;
        std::string message;
    } cases[] = {
        {open + "\\MyApps\\App", "The folder " + open + " can be changed by anyone."},
        {open, "The folder " + open + " can be changed by anyone."},
        {LinksFolder() + "\\Dest\\docs\\App",
         LinksFolder() + "\\Dest\\docs is a link; Setup does not install through it."},
        {"C:\\", "C:\\ is shared by Windows and its users."},
        {profile, profile + " is shared by Windows and its users."},
        {ShellFolder(CSIDL_WINDOWS) + "\\", ShellFolder(CSIDL_WINDOWS) + " is shared by Windows and its users."},
        {ShellFolder(CSIDL_COMMON_APPDATA), ShellFolder(CSIDL_COMMON_APPDATA) + " is shared by Windows and its users."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        const std::string before = ListFiles(c.destination);
        ScratchFolder folder;
        const std::string log = folder / "setup.txt";
        {
            InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /LOG=\"" + log + "\" /D=" + c.destination);
            EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
            EXPECT_EQ(run.TempLeftovers(), "");
        }
        EXPECT_TRUE(LogHolds(log, c.message)) << AsText(RunLogLines(log));
        EXPECT_EQ(ListFiles(c.destination), before) << "nothing was created or removed";
        EXPECT_FALSE(LogHolds(log, "Installing into")) << AsText(RunLogLines(log));
    }
    for (const auto& c : {cases[0], cases[3]}) {
        SCOPED_TRACE(c.destination);
        InstallerSession run(ReadFixtureInstaller("plain"));
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        ASSERT_TRUE(Press(wizard, "Next >", kDestination));
        TypeText(GetDlgItem(wizard, IDC_DEST_EDIT), c.destination);
        ASSERT_TRUE(PressButton(wizard, "Next >"));
        std::string text;
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
        EXPECT_EQ(text, c.message);
        EXPECT_EQ(WindowText(wizard), kDestination) << "the wizard stays on the destination page";
        CancelAndExpectNothingLeft(run, wizard);
        EXPECT_EQ(ListFiles(open), "");
    }
}

// QUARRIX_LINKS\Deep\Product\docs is a link to Deep\elsewhere, two levels above the paths
// fixture's docs\sub\deep.txt: nothing is written through it, the message names the link, and
// everything else is rolled back.
TEST(LinkTwoLevelsUp, IsNotWrittenThrough)
{
    ASSERT_FALSE(LinksFolder().empty()) << "the test run names the prepared folder";
    const std::string deep = LinksFolder() + "\\Deep";
    DeleteKeyTree(HKEY_CURRENT_USER, kPathsKey);
    DeleteKeyTree(HKEY_CURRENT_USER, kOtherKey);
    ScratchFolder folder;
    const std::string log = folder / "setup.txt";
    {
        InstallerSession run(ReadFixtureInstaller("paths"), "", "/S /LOG=\"" + log + "\" /D=" + deep + "\\Product");
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
    }
    EXPECT_EQ(ListTree(deep + "\\elsewhere"), "") << "nothing was written where the link points";
    EXPECT_EQ(ListFiles(deep), "elsewhere Product") << "the roll-back removed the rest";
    EXPECT_EQ(ListFiles(deep + "\\Product"), "docs");
    EXPECT_FALSE(KeyExists(kPathsKey));
    EXPECT_TRUE(LogHolds(log, deep + "\\Product\\docs is a link; Setup does not write through it."))
        << AsText(RunLogLines(log));
}

// An installation whose docs folder was replaced by a link afterwards (QUARRIX_LINKS\Subst:
// Product\docs points to victim, which holds sub\deep.txt, the name the installation recorded two
// levels below docs): the uninstall removes the rest and nothing behind the link, and says which
// part is a link. Installed elsewhere and moved there with its log, as Wine cannot move a link.
TEST(FolderReplacedByALink, IsNotDeletedThroughAtUninstall)
{
    ASSERT_FALSE(LinksFolder().empty()) << "the test run names the prepared folder";
    const std::string subst = LinksFolder() + "\\Subst";
    const std::string product = subst + "\\Product";
    ScratchFolder folder;
    {
        InstallerSession run(ReadFixtureInstaller("paths"), "", "/S /D=" + folder / "Product");
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    const std::string store = StoreOfFolder(folder / "Product");
    ASSERT_NE(store, "");
    std::string log;
    ASSERT_TRUE(ReadWholeFile(store + "Uninstall.log", &log));
    for (size_t at; (at = log.find(folder.Path())) != std::string::npos;)
        log.replace(at, folder.Path().size(), subst);
    ASSERT_NE(log.find("FileCreated=" + product + "\\docs\\sub\\deep.txt"), std::string::npos) << log;
    ASSERT_TRUE(WriteWholeFile(store + "Uninstall.log", log));
    for (const char* name : {"Uninstall.exe", "readme.txt"})
        ASSERT_TRUE(CopyFileA((folder / "Product\\" + name).c_str(), (product + "\\" + name).c_str(), FALSE)) << name;
    ASSERT_TRUE(MoveRecordedFolder("Quarrix Paths", product));

    const std::string uninstallLog = folder / "uninstall.txt";
    UninstallSilently(product, uninstallLog, FolderAfterUninstall::kStays);
    std::string kept;
    EXPECT_TRUE(ReadWholeFile(subst + "\\victim\\sub\\deep.txt", &kept));
    EXPECT_EQ(kept, "kept\n") << "nothing behind the link was deleted";
    EXPECT_EQ(ListTree(subst + "\\victim"), "sub\\ sub\\deep.txt");
    EXPECT_FALSE(PathExists(product + "\\readme.txt")) << "the rest was uninstalled";
    EXPECT_TRUE(LogHolds(uninstallLog, product + "\\docs is a link; nothing behind it was removed."))
        << AsText(RunLogLines(uninstallLog));
}

// A per-machine installation judges the existing folders it writes into outside its destination
// as it judges the destination's: a [Files] line into QUARRIX_LINKS\Open, which every user may
// change, stops it there and everything is rolled back. A per-user installation writes there: its
// files are its user's own.
TEST(FolderOutsideTheDestination, ThatUsersCanChangeIsRefusedPerMachineOnly)
{
    ASSERT_FALSE(LinksFolder().empty()) << "the test run names the prepared folder";
    const std::string open = LinksFolder() + "\\Open";
    ScratchFolder folder;
    const std::string log = folder / "setup.txt";
    {
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        ASSERT_TRUE(parts.Replace("default.rvx", "%MAINDIR%note.txt", open + "\\note.txt"));
        InstallerSession run(parts.Build(), "", "/S /LOG=\"" + log + "\" /D=" + folder / "Product");
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
    }
    EXPECT_TRUE(LogHolds(log, "The folder " + open + " can be changed by anyone.")) << AsText(RunLogLines(log));
    EXPECT_EQ(ListFiles(open), "");
    EXPECT_EQ(ListFiles(folder.Path()), "setup.txt") << "the roll-back removed the rest";

    // Per user; removed by hand, as its uninstaller trusts only what an unelevated run records.
    const std::string product = open + "\\App";
    {
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        ASSERT_TRUE(parts.Replace("default.rvx", "[Files]", "InstallScope = PerUser\n[Files]"));
        InstallerSession run(parts.Build(), "", "/S /D=" + product);
        EXPECT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    EXPECT_EQ(ListTree(product), kPlainTree);
    RemoveTree(product);
    EXPECT_EQ(ListFiles(open), "");
}

// A DLL to register behind a link (QUARRIX_LINKS\Libs\via, pointing to the test DLLs' folder) is
// not loaded: its DllRegisterServer never runs, the message names the link, and the installation
// is rolled back. (A DLL that is itself a link is refused the same way on Windows; Wine shows a
// link to a file as the file.)
TEST(LinkOnTheWayToADllToRegister, IsNotLoaded)
{
    ASSERT_FALSE(LinksFolder().empty()) << "the test run names the prepared folder";
    const std::string link = LinksFolder() + "\\Libs\\via";
    const std::string dll = link + "\\" + kComServerDll;
    ForgetInstallation("Quarrix Test");
    ScratchFolder folder;
    DllCallRecorder recorder(folder / "calls.txt");
    const std::string log = folder / "setup.txt";
    {
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        parts.Find("default.rvx")->content += "[RegisterDlls]\r\n" + dll + "\r\n";
        InstallerSession run(parts.Build(), "", "/S /LOG=\"" + log + "\" /D=" + folder / "Product");
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
    }
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{}) << "the DLL was loaded";
    EXPECT_TRUE(LogHolds(log, dll + " not loaded: " + link + " is a link.")) << AsText(RunLogLines(log));
    EXPECT_EQ(ListFiles(folder.Path()), "setup.txt") << "the roll-back removed the rest";
    EXPECT_EQ(RecordValue("Quarrix Test", kRecordFolder), "") << "no record of an installation";
}

// An installation whose DLL's folder users without administrator rights can change by the time
// it is uninstalled (here made so through its access list, which Wine turns into a Unix mode that
// lets everyone write): the elevated uninstaller does not load the DLL to unregister it, says so
// without claiming that anyone changed anything, and removes the rest.
TEST(DllInAFolderUsersCanChange, IsNotUnregisteredWithAdministratorRights)
{
    ScratchFolder folder;
    const std::string product = folder / "Product";
    const std::string dll = product + "\\bin\\" + kComServerDll;
    DllCallRecorder recorder(folder / "calls.txt");
    {
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        ASSERT_TRUE(parts.AddFile(kComServerDll, TestDllPath(kComServerDll)));
        ASSERT_TRUE(parts.Replace("default.rvx", "[Files]\r\n",
                                  std::string("[Files]\r\n") + kComServerDll + ", %MAINDIR%bin\\" + kComServerDll + "\r\n"));
        parts.Find("default.rvx")->content += "[RegisterDlls]\r\n%MAINDIR%bin\\" + std::string(kComServerDll) + "\r\n";
        InstallerSession run(parts.Build(), "", "/S /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    }
    ASSERT_EQ(recorder.Calls(), std::vector<std::string>{"DllRegisterServer|" + dll});
    ASSERT_TRUE(SetFileSecurityText(product + "\\bin", "D:P(A;OICI;FA;;;WD)"));

    const std::string log = folder / "uninstall.txt";
    UninstallSilently(product, log, FolderAfterUninstall::kStays);
    EXPECT_EQ(recorder.Calls(), std::vector<std::string>{"DllRegisterServer|" + dll}) << "the DLL was loaded again";
    EXPECT_TRUE(LogHolds(log, dll + " not loaded: " + product + "\\bin can be changed by anyone."))
        << AsText(RunLogLines(log));
    EXPECT_FALSE(LogHolds(log, "changed it")) << AsText(RunLogLines(log));
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(product + "\\readme.txt"); })) << ListTree(product);
}

// An installer started with the switch that marks a joined copy, which removes itself at its end:
// from a folder users without administrator rights can change (QUARRIX_LINKS\Open, whose Unix mode
// lets every user write) it leaves its file, since the batch would delete it by a path such a user
// could point elsewhere; from a folder only administrators can change it goes, as a joined copy in
// the Windows folder's Temp does.
TEST(AJoinedCopysSelfRemoval, HappensOnlyWhereUsersCannotReplaceTheFolder)
{
    ASSERT_FALSE(LinksFolder().empty()) << "the test run names the prepared folder";
    const std::string installer = ReadFixtureInstaller("plain");
    ScratchFolder folder, closed;
    const struct {
        std::string program;
        bool stays;
    } cases[] = {
        {LinksFolder() + "\\Open\\setup.exe", true},
        {closed / "setup.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(WriteWholeFile(c.program, installer));
        const std::string log = folder / "setup.txt";
        const std::string product = folder / "Product";
        ChildProcess run;
        ASSERT_TRUE(run.Start("\"" + c.program + "\" /S /LOG=\"" + log + "\" -originalsourcedirlocation " +
                              folder.Path() + " /D=" + product));
        DWORD exitCode = 99;
        ASSERT_TRUE(run.WaitForExit(kPageTimeoutMs, &exitCode));
        EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(ListTree(product), kPlainTree);
        const std::string refusal =
            "Not removed, as users without administrator rights could change or replace its folder: " + c.program;
        EXPECT_EQ(LogHolds(log, refusal), c.stays) << AsText(RunLogLines(log));
        // A batch that deletes the file has done so once every program the run started has ended.
        EXPECT_TRUE(WaitForStartedProgramsToEnd(60000)) << StartedProgramsRunning();
        EXPECT_EQ(PathExists(c.program), c.stays) << ListFiles(closed.Path());
        EXPECT_EQ(UninstallSilently(product, folder / "uninstall.txt"), static_cast<DWORD>(ERROR_SUCCESS));
        DeleteFileA(c.program.c_str());
        DeleteFileA(log.c_str());
    }
    EXPECT_EQ(ListFiles(LinksFolder() + "\\Open"), "");
}
