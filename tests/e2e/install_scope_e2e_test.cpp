// Per-user and per-machine installations of the real program. Wine gives every process
// administrator rights and never prompts, so the runs set QUARRIX_AS_INVOKER=1, the program's
// hook for "started without them": a per-user run must then need nothing more, and a per-machine
// run must start itself again elevated, hand its switches on and return that copy's exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/folder_security.h"
#include "common/registry_helpers.h"
#include "common/win_owners.h"
#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "support/installed_items.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kProduct[] = "Quarrix Scope Test";
const char kUninstallKey[] = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Scope Test";
const char kDigestKey[] = "SOFTWARE/Quarrix Setup/Uninstall Data";
const char kRelaunch[] = "Starting the program again with administrator rights";
const char kProductTree[] =
    "Translations.ini Uninstall.exe Uninstall.log docs\\ docs\\guide.txt note.txt readme.txt";

// Runs program with arguments as if started without administrator rights, with a temporary
// folder of its own; returns its exit code.
DWORD RunAsInvoker(const std::string& program, const std::string& arguments)
{
    ScratchFolder temp;
    ChildProcess run;
    EXPECT_TRUE(run.Start("\"" + program + "\" " + arguments,
                          {"TMP=" + temp.Path(), "TEMP=" + temp.Path(), "QUARRIX_AS_INVOKER=1"}));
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

// Value names of a key, one per line, in the order the registry gives them.
std::string ValueNamesOf(HKEY root, const char* keyPath)
{
    HKEY key = OpenKeyPath(root, keyPath, KEY_READ);
    if (!key)
        return "(none)";
    std::string lines;
    char name[MAX_PATH];
    DWORD size = sizeof name;
    for (DWORD i = 0; RegEnumValueA(key, i, name, &size, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
         ++i, size = sizeof name)
        lines += std::string(name) + "\n";
    RegCloseKey(key);
    return lines;
}

// What only administrators may change: the machine's uninstall entries and uninstall data, the
// program files folder and the all-users Start menu and desktop.
std::string MachineState()
{
    return "[uninstall]\n" + SubkeysOf(HKEY_LOCAL_MACHINE, "Software/Microsoft/Windows/CurrentVersion/Uninstall") +
           "[data]\n" + ValueNamesOf(HKEY_LOCAL_MACHINE, kDigestKey) + "[program files]\n" +
           ListTree(ShellFolder(CSIDL_PROGRAM_FILES)) + "\n[programs]\n" + ListTree(ShellFolder(CSIDL_COMMON_PROGRAMS)) +
           "\n[desktop]\n" + ListTree(ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY));
}

// Wine keeps no access lists, only the mode they come to: a folder made with the protected list
// lets Everyone in no more, one made with its parent's defaults does.
bool LetsEveryoneIn(const std::string& folder)
{
    HeapString access(ReadAccessText(folder.c_str()));
    return access.Get() && std::string(access.Get()).find(";;;WD)") != std::string::npos;
}

// The installer of a fixture, copied into folder.
std::string CopyFixture(const ScratchFolder& folder, const char* name)
{
    const std::string installer = folder / (std::string(name) + ".exe");
    EXPECT_TRUE(WriteWholeFile(installer, ReadFixtureInstaller(name)));
    return installer;
}

// Waits until the uninstaller's batch has removed the installation folder.
bool FolderGone(const std::string& folder)
{
    return WaitUntil([&] { return !PathExists(folder); });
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
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, kDigestKey, (product + "\\Uninstall.log").c_str()).data.size(),
              64u)
        << "the uninstall data lie with the user who owns the installation";
    EXPECT_EQ(MachineState(), machineBefore);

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
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, kDigestKey, (product + "\\Uninstall.log").c_str()).type,
              static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(MachineState(), machineBefore);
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
    EXPECT_EQ(CountLogged(lines, "Command line: " + arguments), 2u) << "the switches handed on\n" << AsText(lines);
    EXPECT_EQ(CountLogged(lines, kRelaunch), 1u) << "the elevated copy does not start another\n" << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Installation for all users")) << AsText(lines);
    EXPECT_EQ(ListTree(product), kProductTree);
    EXPECT_FALSE(LetsEveryoneIn(product)) << "created by the elevated copy with the protected list";
    EXPECT_EQ(ReadShellLink(programs + "\\Read Me.lnk").target, product + "\\readme.txt");
    EXPECT_EQ(ReadShellLink(desktopLink).target, product + "\\readme.txt");
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName").data, kProduct);
    EXPECT_EQ(ReadRegistryValue(HKEY_LOCAL_MACHINE, kDigestKey, (product + "\\Uninstall.log").c_str()).data.size(),
              64u);

    const std::string uninstallLog = folder / "uninstall.log";
    EXPECT_EQ(RunAsInvoker(product + "\\Uninstall.exe", "/S /LOG=\"" + uninstallLog + "\""),
              static_cast<DWORD>(ERROR_SUCCESS));
    lines = RunLogLines(uninstallLog);
    EXPECT_EQ(CountLogged(lines, kRelaunch), 1u) << AsText(lines);
    EXPECT_TRUE(FolderGone(product)) << ListTree(product);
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
    EXPECT_EQ(CountLogged(lines, "Command line: " + arguments), 2u) << AsText(lines);
    EXPECT_EQ(CountLogged(lines, "Exit code 1603 (failed)"), 2u) << AsText(lines);
    EXPECT_EQ(ListTree(folder.Path()), "blocker permachine.exe setup.log");
}
