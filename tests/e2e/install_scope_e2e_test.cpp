// Per-user and per-machine installations of the real program. Wine gives every process
// administrator rights and never prompts, so the runs take the test image and set
// QUARRIX_AS_INVOKER=1, its hook for "started without them" (common/test_hooks.h): a per-user
// run must then need nothing more, and a per-machine run must start itself again elevated, hand
// its switches on and return that copy's exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/folder_security.h"
#include "common/test_hooks.h"
#include "common/registry_helpers.h"
#include "common/win_owners.h"
#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "e2e/wizard_layout.h"
#include "resources/resource.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_record.h"

using namespace testing_support;

namespace {

const char kProduct[] = "Quarrix Scope Test";
const char kUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Scope Test";
const char kRecordsKey[] = "Software/Quarrix Setup/Installations";
const char kRelaunch[] = "Starting the program again with administrator rights";
const char kOnlyTheAllowList[] =
    "Started with administrator rights by a program without them: only /S, /D=, /ALLUSERS, /CURRENTUSER and /TASKS= taken";
const char kProductTree[] = "Uninstall.exe docs\\ docs\\guide.txt note.txt readme.txt";

// Runs program with arguments as if started without administrator rights (or with them, as Wine
// starts every program), with a temporary folder of its own; returns its exit code.
// environment: more NAME=VALUE settings.
DWORD RunAsInvoker(const std::string& program, const std::string& arguments, bool asInvoker = true,
                   std::vector<std::string> environment = {})
{
    ScratchFolder temp;
    ChildProcess run;
    environment.push_back(std::string(kAsInvokerHook) + (asInvoker ? "=1" : "=0"));
    environment.push_back("TMP=" + temp.Path());
    environment.push_back("TEMP=" + temp.Path());
    EXPECT_TRUE(run.Start("\"" + program + "\" " + arguments, environment));
    DWORD exitCode = 99;
    EXPECT_TRUE(run.WaitForExit(60000, &exitCode)) << "a silent run must not wait for anybody";
    EXPECT_TRUE(WaitUntil([&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());
    return exitCode;
}

// Subkey names of a key, sorted, one per line.
std::string SubkeysOf(HKEY root, const char* keyPath)
{
    HKEY key = OpenKeyPath(root, keyPath, KEY_READ);
    if (!key)
        return "(none)";
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    RegCloseKey(key);
    std::sort(names.begin(), names.end());
    std::string lines;
    for (const std::string& each : names)
        lines += each + "\n";
    return lines;
}

// What only administrators may change: the machine's uninstall entries and installation records,
// the program files folder (and the stores in it) and the all-users Start menu and desktop.
std::string MachineState()
{
    return "[uninstall]\n" + SubkeysOf(HKEY_LOCAL_MACHINE, "Software/Microsoft/Windows/CurrentVersion/Uninstall") +
           "[records]\n" + SubkeysOf(HKEY_LOCAL_MACHINE, kRecordsKey) + "[program files]\n" +
           ListTree(ShellFolder(CSIDL_PROGRAM_FILES)) + "\n[programs]\n" + ListTree(ShellFolder(CSIDL_COMMON_PROGRAMS)) +
           "\n[desktop]\n" + ListTree(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY));
}

// The machine as it was before the run. The store's copy of Uninstall.exe removes itself a moment
// after its process has ended, so the comparison waits for it.
void ExpectMachineAsBefore(const std::string& machineBefore)
{
    WaitUntil(30000, [&] { return MachineState() == machineBefore; });
    EXPECT_EQ(MachineState(), machineBefore);
}

// Wine keeps no access lists, only the mode they come to: a folder made with the protected list
// lets Everyone in no more, one made with its parent's defaults does.
bool LetsEveryoneIn(const std::string& folder)
{
    HeapString access(ReadAccessText(folder.c_str()));
    return access.Get() && std::string(access.Get()).find(";;;WD)") != std::string::npos;
}

// The installer of a fixture, built onto the test image, copied into folder.
std::string CopyFixture(const ScratchFolder& folder, const char* name)
{
    const std::string installer = folder / (std::string(name) + ".exe");
    EXPECT_TRUE(WriteWholeFile(installer, ReadTestImageFixture(name)));
    return installer;
}

// How often the log holds the command line of an elevated copy started by its starter: the
// switches of the allow-list before the starter's pipe, then the rest (/D=).
size_t CountCopysCommandLines(const std::vector<std::string>& lines, const std::string& before,
                              const std::string& after)
{
    const std::string head = "Command line: " + before + (before.empty() ? "" : " ") + "-starterpipe ";
    size_t count = 0;
    for (const std::string& line : lines) {
        if (line.compare(0, head.size(), head) != 0)
            continue;
        const size_t digits = line.find_first_not_of("0123456789", head.size());
        if (digits > head.size() && digits != std::string::npos && line.substr(digits) == after)
            ++count;
        if (digits == std::string::npos && after.empty() && line.size() > head.size())
            ++count;
    }
    return count;
}

// Waits until the uninstaller's batch has removed the installation folder.
bool FolderGone(const std::string& folder)
{
    return WaitUntil([&] { return !PathExists(folder); });
}

// Waits until the store's copy of Uninstall.exe has removed itself, its folder and the folders
// above it that it left empty, a moment after its process has ended: the next test's snapshot of
// the machine must not catch it half done.
bool StoreGone(const std::string& appId, InstallScope scope)
{
    std::string folder = StoreOf(appId, scope);
    folder.pop_back();
    if (!FolderGone(folder))
        return false;
    for (int level = 0; level < 2; ++level) {
        folder.resize(folder.rfind('\\'));
        WaitUntil([&] { return !PathExists(folder) || !ListFiles(folder).empty(); });
    }
    return true;
}

}  // namespace

TEST(PerUserInstallation, NeedsNoAdministratorAndTouchesNothingOfTheMachine)
{
    const std::string product = ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\" + kProduct;
    const std::string link = ShellFolder(CSIDL_PROGRAMS) + "\\" + kProduct + "\\Read Me.lnk";
    const std::string machineBefore = MachineState();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));  // the links are read through the shell
    ScratchFolder folder;
    const std::string log = folder / "setup.log";

    ASSERT_EQ(RunAsInvoker(CopyFixture(folder, "peruser"), "/S /LOG=\"" + log + "\""),
              static_cast<DWORD>(ERROR_SUCCESS));
    std::vector<std::string> lines = RunLogLines(log);
    EXPECT_FALSE(Logged(lines, kRelaunch)) << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Installation for the current user")) << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Installing into " + product)) << "the default folder\n" << AsText(lines);
    EXPECT_EQ(ListTree(product), kProductTree);
    EXPECT_TRUE(LetsEveryoneIn(product)) << "the folder takes what its parent gives, not the protected list";
    EXPECT_EQ(ReadShellLink(link).target, product + "\\readme.txt");
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, kUninstallKey, "DisplayName").data, kProduct);
    EXPECT_EQ(RecordValue(kProduct, kRecordFolder, SCOPE_PER_USER), product)
        << "the record lies with the user who owns the installation";
    EXPECT_EQ(ListTree(StoreOf(kProduct, SCOPE_PER_USER)), "Translations.ini Uninstall.exe Uninstall.log")
        << "and so does the store";
    ExpectMachineAsBefore(machineBefore);

    // From an elevated prompt the user's own registry is no administrator's word: refused, and
    // nothing changed.
    ChildProcess elevated;
    ASSERT_TRUE(elevated.Start("\"" + product + "\\Uninstall.exe\" /S"));
    DWORD refused = 99;
    ASSERT_TRUE(elevated.WaitForExit(30000, &refused));
    EXPECT_EQ(refused, static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(ListTree(product), kProductTree);

    const std::string uninstallLog = folder / "uninstall.log";
    EXPECT_EQ(RunAsInvoker(product + "\\Uninstall.exe", "/S /LOG=\"" + uninstallLog + "\""),
              static_cast<DWORD>(ERROR_SUCCESS));
    lines = RunLogLines(uninstallLog);
    EXPECT_FALSE(Logged(lines, kRelaunch)) << AsText(lines);
    EXPECT_TRUE(FolderGone(product)) << ListTree(product);
    EXPECT_FALSE(PathExists(link));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kUninstallKey));
    EXPECT_EQ(RecordValue(kProduct, kRecordFolder, SCOPE_PER_USER), "");
    EXPECT_TRUE(StoreGone(kProduct, SCOPE_PER_USER));
    ExpectMachineAsBefore(machineBefore);
}

TEST(PerMachineInstallation, StartsItselfElevatedWithItsSwitchesAndPutsShortcutsWhereEveryUserSeesThem)
{
    const std::string programs = ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + kProduct;
    const std::string desktopLink = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\" + kProduct + ".lnk";
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    ScratchFolder folder;
    const std::string product = folder / "chosen folder";
    const std::string log = folder / "setup.log";
    const std::string arguments = "/S /LOG=\"" + log + "\" /D=" + product;

    ASSERT_EQ(RunAsInvoker(CopyFixture(folder, "permachine"), arguments), static_cast<DWORD>(ERROR_SUCCESS))
        << "the elevated copy's exit code";
    std::vector<std::string> lines = RunLogLines(log);
    EXPECT_EQ(CountLogged(lines, "Command line: " + arguments), 1u) << AsText(lines);
    // The copy's lines, written by the starter: it opened no log file itself.
    EXPECT_EQ(CountCopysCommandLines(lines, "/S", " /D=" + product), 1u) << "the switches handed on\n"
                                                                          << AsText(lines);
    EXPECT_EQ(CountLogged(lines, kOnlyTheAllowList), 1u) << AsText(lines);
    EXPECT_EQ(CountLogged(lines, kRelaunch), 1u) << "the elevated copy does not start another\n" << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Installation for all users")) << AsText(lines);
    EXPECT_EQ(ListTree(product), kProductTree);
    EXPECT_FALSE(LetsEveryoneIn(product)) << "created by the elevated copy with the protected list";
    EXPECT_EQ(ReadShellLink(programs + "\\Read Me.lnk").target, product + "\\readme.txt");
    EXPECT_EQ(ReadShellLink(desktopLink).target, product + "\\readme.txt");
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName").data, kProduct);
    EXPECT_EQ(RecordValue(kProduct, kRecordFolder), product);

    const std::string uninstallLog = folder / "uninstall.log";
    EXPECT_EQ(RunAsInvoker(product + "\\Uninstall.exe", "/S /LOG=\"" + uninstallLog + "\""),
              static_cast<DWORD>(ERROR_SUCCESS));
    lines = RunLogLines(uninstallLog);
    EXPECT_EQ(CountLogged(lines, kRelaunch), 1u) << AsText(lines);
    EXPECT_TRUE(FolderGone(product)) << ListTree(product);
    EXPECT_TRUE(StoreGone(kProduct, SCOPE_PER_MACHINE));
    EXPECT_FALSE(PathExists(programs));
    EXPECT_FALSE(PathExists(desktopLink));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST(PerMachineInstallation, TheElevatedCopysFailureIsTheExitCode)
{
    ScratchFolder folder;
    // A file where the destination's folder should be: the installation fails and rolls back.
    ASSERT_TRUE(WriteWholeFile(folder / "blocker", "a file"));
    const std::string log = folder / "setup.log";
    const std::string arguments = "/S /LOG=\"" + log + "\" /D=" + (folder / "blocker\\Product");

    EXPECT_EQ(RunAsInvoker(CopyFixture(folder, "permachine"), arguments),
              static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_EQ(CountLogged(lines, "Command line: " + arguments), 1u) << AsText(lines);
    EXPECT_EQ(CountCopysCommandLines(lines, "/S", " /D=" + (folder / "blocker\\Product")), 1u) << AsText(lines);
    EXPECT_EQ(CountLogged(lines, "Exit code 1603 (failed)"), 2u) << AsText(lines);
    EXPECT_EQ(ListTree(folder.Path()), "blocker permachine.exe setup.log");
}

TEST(PerMachineInstallation, AnElevatedRunThatAUserStartedTakesOnlyTheAllowedSwitches)
{
    // As a user without the rights may start it through the administrator prompt, with the
    // chain's own switch pointing %SOURCEDIR% at a folder of theirs and /LOG= at a file of
    // their choice.
    ScratchFolder folder;
    ScratchFolder theirs;
    const std::string log = theirs / "Startup.bat";
    const std::string arguments = "/S /NCRC /LOG=\"" + log + "\" -originalsourcedirlocation " + theirs.Path();
    const std::string product = folder / "Product";

    EXPECT_EQ(RunAsInvoker(CopyFixture(folder, "permachine"), arguments, false, {std::string(kStartedByInvokerHook) + "=1"}),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(ListTree(product), kProductTree) << "%SOURCEDIR% is the installer's own folder";
    EXPECT_EQ(ListTree(theirs.Path()), "") << "no log file opened with the rights, nothing installed there";
    EXPECT_EQ(RunAsInvoker(product + "\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(FolderGone(product)) << ListTree(product);
    EXPECT_TRUE(StoreGone(kProduct, SCOPE_PER_MACHINE));
}

TEST(PerMachineInstallation, TheProgramsAfterFinishingRunAsTheUserWhoStartedIt)
{
    ScratchFolder folder;
    ScratchFolder outside;
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("test-image\\permachine"));
    ASSERT_TRUE(parts.AddFile("run probe.exe", RUN_PROBE_EXE));
    ASSERT_TRUE(parts.Replace("default.rvx", "[Files]\r\n", "[Files]\r\nbin\\run probe.exe, %MAINDIR%bin\\run probe.exe\r\n"));
    const std::string notes = outside / "notes.txt";
    parts.Find("default.rvx")->content +=
        "[Execute]\r\n\"%MAINDIR%bin\\run probe.exe\" \"" + notes + "\" 0 during\r\n"
        "<afterfinish> \"%MAINDIR%bin\\run probe.exe\" \"" + notes + ".after\" 0 after\r\n";
    const std::string installer = folder / "permachine.exe";
    ASSERT_TRUE(WriteWholeFile(installer, parts.Build()));
    const std::string log = folder / "setup.log";
    ScratchFolder temp;
    ChildProcess run;
    ASSERT_TRUE(run.Start("\"" + installer + "\" /S /LOG=\"" + log + "\"",
                          {std::string(kAsInvokerHook) + "=1", "TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    DWORD exitCode = 99;
    ASSERT_TRUE(run.WaitForExit(60000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_SUCCESS));

    std::string during;
    std::string after;
    ASSERT_TRUE(ReadWholeFile(notes + ".parent", &during));
    ASSERT_TRUE(ReadWholeFile(notes + ".after.parent", &after));
    EXPECT_NE(during, std::to_string(run.Id())) << "the installation's own program runs elevated, in the copy";
    EXPECT_EQ(after, std::to_string(run.Id())) << "the program after finishing runs in the starter, as the user";
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_EQ(CountLogged(lines, "Left to the starter to run with the user's rights: \"" + (folder / "Product") +
                                     "\\bin\\run probe.exe\" \"" + notes + ".after\" 0 after"),
              1u)
        << AsText(lines);
    EXPECT_EQ(RunAsInvoker(folder / "Product\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(FolderGone(folder / "Product"));
    EXPECT_TRUE(StoreGone(kProduct, SCOPE_PER_MACHINE));
}

namespace {

// The Ask fixture: written for all users, installed for all users or for the one who runs it.
const char kAskUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Test";
const char kAskProductKey[] = "Software/Quarrix/Ask Test";
const char kChoosing[] = "Quarrix Test Installer - Choose Users";

// The test image's hook for "started without administrator rights", for the programs this
// test starts while it lives.
class StartedAsInvoker {
public:
    StartedAsInvoker() { SetEnvironmentVariableA(kAsInvokerHook, "1"); }
    ~StartedAsInvoker() { SetEnvironmentVariableA(kAsInvokerHook, NULL); }
    StartedAsInvoker(const StartedAsInvoker&) = delete;
    StartedAsInvoker& operator=(const StartedAsInvoker&) = delete;
};

// Where the Ask fixture puts things for one user or for all of them.
struct AskPlaces {
    std::string product;
    std::string programs;  // the Start menu folder of the product
    std::string desktopLink;
    std::string data;  // the product's folder in the application data
    HKEY root;

    // Whatever an earlier, failed run left.
    void Remove() const
    {
        RemoveTree(product);
        RemoveTree(programs);
        DeleteFileA(desktopLink.c_str());
        RemoveTree(data);
        DeleteKeyTree(root, kAskUninstallKey);
        DeleteKeyTree(root, kAskProductKey);
        // And the product's record and store, for either scope, that another test may have left.
        ForgetInstallation("Quarrix Test", SCOPE_PER_MACHINE);
        ForgetInstallation("Quarrix Test", SCOPE_PER_USER);
    }
};

AskPlaces ForCurrentUser()
{
    return {ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Quarrix Test", ShellFolder(CSIDL_PROGRAMS) + "\\Quarrix Test",
            ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Quarrix Test.lnk", ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Quarrix Test",
            HKEY_CURRENT_USER};
}

AskPlaces ForAllUsers(const std::string& product)
{
    return {product, ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\Quarrix Test",
            ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Quarrix Test.lnk",
            ShellFolder(CSIDL_COMMON_APPDATA) + "\\Quarrix Test", HKEY_LOCAL_MACHINE};
}

// Everything the Ask fixture installs, in the places given.
void ExpectInstalled(const AskPlaces& at)
{
    EXPECT_EQ(ListTree(at.product), kProductTree);
    EXPECT_EQ(ReadShellLink(at.programs + "\\Read Me.lnk").target, at.product + "\\readme.txt");
    EXPECT_EQ(ReadShellLink(at.desktopLink).target, at.product + "\\readme.txt");
    EXPECT_EQ(ListTree(at.data), "settings.txt");
    EXPECT_EQ(ReadRegistryValue(at.root, kAskUninstallKey, "DisplayName").data, "Quarrix Test");
    EXPECT_EQ(ReadRegistryValue(at.root, kAskProductKey, "Folder").data, at.product + "\\");
    EXPECT_EQ(RecordValue("Quarrix Test", kRecordFolder, at.root == HKEY_CURRENT_USER ? SCOPE_PER_USER : SCOPE_PER_MACHINE),
              at.product)
        << "the installation's record";
}

// And nothing of it left.
void ExpectRemoved(const AskPlaces& at)
{
    EXPECT_TRUE(FolderGone(at.product)) << ListTree(at.product);
    EXPECT_FALSE(PathExists(at.programs));
    EXPECT_FALSE(PathExists(at.desktopLink));
    EXPECT_FALSE(PathExists(at.data));
    EXPECT_FALSE(RegistryKeyExists(at.root, kAskUninstallKey));
    EXPECT_FALSE(RegistryKeyExists(at.root, kAskProductKey));
    EXPECT_TRUE(StoreGone("Quarrix Test", at.root == HKEY_CURRENT_USER ? SCOPE_PER_USER : SCOPE_PER_MACHINE));
}

// The choice page's option whose label is `label` (its mnemonic's "&" included).
HWND Option(HWND page, const char* label)
{
    return FindWindowExA(page, NULL, "Button", label);
}

bool Checked(HWND option)
{
    return SendMessageA(option, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool FocusComesTo(HWND page, HWND control)
{
    return WaitUntil([&] { return FocusOf(page) == control; });
}

// From the Welcome page to Finish, pressed, checking on the way that the destination page
// proposes `proposed`.
::testing::AssertionResult InstallIntoTheProposal(HWND wizard, const std::string& proposed)
{
    if (!wizard)
        return ::testing::AssertionFailure() << "no wizard";
    ::testing::AssertionResult pressed = Press(wizard, "Next >", kDestination);
    if (!pressed)
        return pressed;
    if (Text(wizard, IDC_DEST_EDIT) != proposed)
        return ::testing::AssertionFailure() << "proposed " << Text(wizard, IDC_DEST_EDIT) << ", not " << proposed;
    pressed = Press(wizard, "Next >", kReady);
    if (pressed)
        pressed = Press(wizard, "Install", kInstalling);
    if (!pressed)
        return pressed;
    if (!WaitUntil([&] { return FinishShown(wizard); }) || !PressButton(wizard, kFinish))
        return ::testing::AssertionFailure() << "no Finish: " << WindowText(wizard);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(AskedScope, TheKeyboardChoosesOnlyForMeAndTheUsersOwnPlacesTakeTheAllUsersLines)
{
    const AskPlaces user = ForCurrentUser();
    user.Remove();
    const std::string machineBefore = MachineState();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    StartedAsInvoker asInvoker;
    ScratchFolder logs;
    const std::string log = logs / "setup.log";
    InstallerSession run(ReadTestImageFixture("ask"), "", "/LOG=\"" + log + "\"");
    HWND page = run.WaitForWizard(kChoosing);
    ASSERT_NE(page, (HWND)NULL);
    HWND allUsers = Option(page, "For &all users");
    HWND onlyMe = Option(page, "Only for &me");
    ASSERT_TRUE(allUsers && onlyMe);
    EXPECT_EQ(Text(page, IDC_PAGE_TEXT), "Install Quarrix Test for whom?");
    EXPECT_FALSE(Shown(page, IDC_BACK));
    EXPECT_FALSE(Shown(page, IDC_DEST_EDIT));
    EXPECT_EQ(LayoutProblems(page), "");
    SaveScreenshot(page, "wizard-scope");

    // Without administrator rights "only for me" comes chosen and focused; the arrows and the
    // mnemonics move the choice, Tab goes on to Next, and Enter takes it.
    ASSERT_TRUE(FocusComesTo(page, onlyMe));
    EXPECT_TRUE(Checked(onlyMe));
    EXPECT_FALSE(Checked(allUsers));
    ASSERT_TRUE(PressKey(page, VK_UP));
    EXPECT_TRUE(WaitUntil([&] { return Checked(allUsers) && !Checked(onlyMe); }));
    ASSERT_TRUE(PressKey(page, VK_DOWN));
    EXPECT_TRUE(WaitUntil([&] { return Checked(onlyMe) && !Checked(allUsers); }));
    ASSERT_TRUE(PressKey(page, 'A', true));
    EXPECT_TRUE(WaitUntil([&] { return Checked(allUsers) && FocusOf(page) == allUsers; }));
    ASSERT_TRUE(PressKey(page, 'M', true));
    EXPECT_TRUE(WaitUntil([&] { return Checked(onlyMe) && FocusOf(page) == onlyMe; }));
    ASSERT_TRUE(PressKey(page, VK_TAB));
    ASSERT_TRUE(FocusComesTo(page, GetDlgItem(page, IDC_NEXT)));
    ASSERT_TRUE(PressKey(page, VK_RETURN));

    // The wizard itself, proposing the user's own folder in place of the project's Program Files.
    ASSERT_TRUE(InstallIntoTheProposal(run.WaitForWizard(kWelcome), user.product));
    ASSERT_TRUE(run.Ended());

    std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Chosen: only for the current user")) << AsText(lines);
    EXPECT_FALSE(Logged(lines, kRelaunch)) << AsText(lines);
    ExpectInstalled(user);
    EXPECT_TRUE(LetsEveryoneIn(user.product)) << "made without administrator rights";
    ExpectMachineAsBefore(machineBefore);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kAskUninstallKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kAskProductKey));

    EXPECT_EQ(RunAsInvoker(user.product + "\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectRemoved(user);
    ExpectMachineAsBefore(machineBefore);
}

TEST(AskedScope, AllUsersStartsItselfElevatedWithTheChoiceAndDoesNotAskAgain)
{
    const AskPlaces machine = ForAllUsers(ShellFolder(CSIDL_PROGRAM_FILES) + "\\Quarrix Test");
    machine.Remove();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    StartedAsInvoker asInvoker;
    ScratchFolder logs;
    const std::string log = logs / "setup.log";
    const std::string arguments = "/LOG=\"" + log + "\"";
    InstallerSession run(ReadTestImageFixture("ask"), "", arguments);
    HWND page = run.WaitForWizard(kChoosing);
    ASSERT_NE(page, (HWND)NULL);
    ASSERT_TRUE(PressKey(page, 'A', true));
    ASSERT_TRUE(WaitUntil([&] { return Checked(Option(page, "For &all users")); }));
    SaveScreenshot(page, "wizard-scope-all-users");  // the shield on Next
    ASSERT_TRUE(PressKey(page, VK_RETURN));

    // The elevated copy's wizard, in a process of its own, proposing the project's folder.
    HWND wizard = NULL;
    ASSERT_TRUE(WaitUntil([&] { return (wizard = WaitForWindow(0, kWelcome, 100)) != NULL; }));
    EXPECT_NE(ProcessOfWindow(wizard), run.ProcessId());
    ASSERT_TRUE(InstallIntoTheProposal(wizard, machine.product));
    ASSERT_TRUE(run.Ended()) << "the first run ends with the copy's exit code";

    std::vector<std::string> lines = RunLogLines(log);
    EXPECT_EQ(CountLogged(lines, "Command line: " + arguments), 1u) << AsText(lines);
    EXPECT_EQ(CountCopysCommandLines(lines, "/ALLUSERS", ""), 1u) << "the choice passed on\n" << AsText(lines);
    EXPECT_EQ(CountLogged(lines, "Chosen: for all users"), 1u) << "asked once only\n" << AsText(lines);
    EXPECT_EQ(CountLogged(lines, kRelaunch), 1u) << AsText(lines);
    EXPECT_EQ(CountLogged(lines, "Installation for all users"), 2u) << AsText(lines);
    ExpectInstalled(machine);
    EXPECT_FALSE(LetsEveryoneIn(machine.product)) << "created by the elevated copy with the protected list";

    EXPECT_EQ(RunAsInvoker(machine.product + "\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectRemoved(machine);
}

TEST(AskedScope, SilentRunsChooseWithTheirSwitchesAndInstallForAllUsersWithout)
{
    const struct {
        const char* switches;
        bool elevated;
        bool perUser;
        const char* copysSwitches;  // the elevated copy's switches before its starter's pipe
    } cases[] = {
        {"/S /CURRENTUSER", false, true, nullptr},
        // Its folders are the user's own all the same, which the uninstaller can remove.
        {"/S /CURRENTUSER", true, true, nullptr},
        {"/S /ALLUSERS", false, false, "/S /ALLUSERS"},
        {"/S", false, false, "/S /ALLUSERS"},
    };
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.switches) + (c.elevated ? " elevated" : ""));
        ScratchFolder folder;
        const AskPlaces places = c.perUser ? ForCurrentUser() : ForAllUsers(folder / "Product");
        places.Remove();
        const std::string machineBefore = MachineState();
        const std::string log = folder / "setup.log";
        const std::string logSwitch = " /LOG=\"" + log + "\"";
        const std::string destination = c.perUser ? "" : " /D=" + places.product;
        ASSERT_EQ(RunAsInvoker(CopyFixture(folder, "ask"), c.switches + logSwitch + destination, !c.elevated),
                  static_cast<DWORD>(ERROR_SUCCESS));
        std::vector<std::string> lines = RunLogLines(log);
        EXPECT_EQ(CountLogged(lines, kRelaunch), c.perUser ? 0u : 1u) << AsText(lines);
        if (c.copysSwitches)
            EXPECT_EQ(CountCopysCommandLines(lines, c.copysSwitches, destination), 1u) << AsText(lines);
        ExpectInstalled(places);
        EXPECT_EQ(LetsEveryoneIn(places.product), c.perUser);
        if (c.perUser)
            ExpectMachineAsBefore(machineBefore);
        EXPECT_EQ(RunAsInvoker(places.product + "\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
        ExpectRemoved(places);
    }
}

TEST(AskedScope, CancelOnTheChoiceChangesNothing)
{
    const AskPlaces user = ForCurrentUser();
    user.Remove();
    const std::string machineBefore = MachineState();
    // With administrator rights (as Wine gives every program) "for all users" comes chosen.
    InstallerSession run(ReadFixtureInstaller("ask"));
    HWND page = run.WaitForWizard(kChoosing);
    ASSERT_NE(page, (HWND)NULL);
    HWND allUsers = Option(page, "For &all users");
    ASSERT_TRUE(FocusComesTo(page, allUsers));
    EXPECT_TRUE(Checked(allUsers));
    EXPECT_FALSE(Checked(Option(page, "Only for &me")));
    ASSERT_TRUE(PressKey(page, VK_ESCAPE));
    std::string question;
    ASSERT_TRUE(run.Answer(kSetupCaption, "No", &question));
    EXPECT_EQ(question, "Do you really want to quit Setup?");
    EXPECT_EQ(WindowText(page), kChoosing);
    ASSERT_TRUE(PressKey(page, VK_ESCAPE));
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_FALSE(PathExists(user.product));
    EXPECT_FALSE(PathExists(user.programs));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kAskUninstallKey));
    ExpectMachineAsBefore(machineBefore);
}

TEST(AskedScope, ProjectsThatDoNotLetTheUserChooseIgnoreTheSwitches)
{
    const std::string product = ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\" + kProduct;
    const std::string machineBefore = MachineState();
    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    ASSERT_EQ(RunAsInvoker(CopyFixture(folder, "peruser"), "/S /ALLUSERS /LOG=\"" + log + "\""),
              static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "/ALLUSERS and /CURRENTUSER ignored: the project does not let the user choose"))
        << AsText(lines);
    EXPECT_FALSE(Logged(lines, kRelaunch)) << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Installation for the current user")) << AsText(lines);
    EXPECT_EQ(ListTree(product), kProductTree);
    ExpectMachineAsBefore(machineBefore);
    EXPECT_EQ(RunAsInvoker(product + "\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(FolderGone(product)) << ListTree(product);
    EXPECT_TRUE(StoreGone(kProduct, SCOPE_PER_USER));
}

// One product, one scope at a time: installed for all users, the same product for the current
// user is refused (and the other way round) before anything changes, with the installed folder
// named; the first installation then uninstalls to nothing.
TEST(AskedScope, TheOtherScopeOfAnInstalledProductIsRefused)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    const struct {
        const char* first;
        const char* second;
        const char* message;
    } cases[] = {
        {"/ALLUSERS", "/CURRENTUSER", "Installed for all users in "},
        {"/CURRENTUSER", "/ALLUSERS", "Installed for one user in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        ScratchFolder folder;
        const bool firstPerUser = std::string(c.first) == "/CURRENTUSER";
        const AskPlaces machine = ForAllUsers(folder / "Product");
        const AskPlaces user = ForCurrentUser();
        machine.Remove();
        user.Remove();
        const AskPlaces& installed = firstPerUser ? user : machine;
        const AskPlaces& refused = firstPerUser ? machine : user;
        const std::string installer = CopyFixture(folder, "ask");
        const std::string destination = firstPerUser ? "" : " /D=" + machine.product;
        ASSERT_EQ(RunAsInvoker(installer, std::string("/S ") + c.first + destination), static_cast<DWORD>(ERROR_SUCCESS));
        ExpectInstalled(installed);
        const std::string before = MachineState();

        const std::string log = folder / "second.log";
        const std::string otherDestination = firstPerUser ? " /D=" + machine.product : "";
        EXPECT_EQ(RunAsInvoker(installer, std::string("/S ") + c.second + " /LOG=\"" + log + "\"" + otherDestination),
                  static_cast<DWORD>(ERROR_INSTALL_FAILURE));
        const std::vector<std::string> lines = RunLogLines(log);
        EXPECT_TRUE(Logged(lines, "Message not shown (silent run): Quarrix Test Installer: " + std::string(c.message) +
                                      installed.product + "."))
            << AsText(lines);
        ExpectInstalled(installed);
        EXPECT_EQ(MachineState(), before);
        EXPECT_FALSE(PathExists(refused.product));
        EXPECT_FALSE(RegistryKeyExists(refused.root, kAskUninstallKey));

        EXPECT_EQ(RunAsInvoker(installed.product + "\\Uninstall.exe", "/S"), static_cast<DWORD>(ERROR_SUCCESS));
        ExpectRemoved(installed);
    }
}
