// Products of both widths, installed and uninstalled by the real program. In the 64-bit prefix
// (the On64BitWindows cases) a 64-bit product (Architecture = x64) lands where 64-bit Windows
// keeps 64-bit programs: the native Program Files and system folder and the 64-bit registry
// view, its DLL registered by the native regsvr32; a 32-bit product goes where 32-bit programs
// go, as before. In the 32-bit prefix (On32BitWindows) a 64-bit product is refused before it
// changes anything. This test program is 32-bit itself: it reaches the native system folder as
// Sysnative and the registry views with KEY_WOW64_64KEY and KEY_WOW64_32KEY.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"
#include "support/test_dll.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kX64Product[] = "Quarrix x64 Test";
const char kX86Product[] = "Quarrix x86 Test";
// The files the products put in the system folders, by their placeholders %SYSTEM% and %SYSTEMX86%.
const char* const kSystemFiles[] = {"quarrix_test.txt", "quarrix_test_x86.txt"};

bool Is64BitWindows()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The folders either width of product may write, as this program reaches them; on 32-bit
// Windows the 32-bit ones are the only ones.
struct MachineFolders {
    std::string programFiles, programFilesX86, system, systemX86;
};

MachineFolders Folders()
{
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string drive = std::string(windows, 2);
    if (!Is64BitWindows())
        return {drive + "\\Program Files", drive + "\\Program Files", std::string(windows) + "\\System32",
                std::string(windows) + "\\System32"};
    return {drive + "\\Program Files", drive + "\\Program Files (x86)", std::string(windows) + "\\Sysnative",
            std::string(windows) + "\\SysWOW64"};
}

// The products' registry values are in a vendor key of their own, which outlives them. Written
// as Windows writes key paths, for RegDeleteKeyExA; OpenKeyPath takes it as one level.
const char kVendorKey[] = "Software\\Quarrix Tests";

// The product's values under HKEY_LOCAL_MACHINE in one registry view; empty without its key.
std::string ProductValues(const char* product, REGSAM view)
{
    const std::string key = std::string(kVendorKey) + "\\" + product;
    if (!RegistryKeyExists(HKEY_LOCAL_MACHINE, key, view))
        return "";
    return "Build=" + ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "Build", view).data +
           " Folder=" + ReadRegistryValue(HKEY_LOCAL_MACHINE, key, "Folder", view).data;
}

// Which of the products' files are in a system folder, blank-separated.
std::string SystemFiles(const std::string& folder)
{
    std::string names;
    for (const char* name : kSystemFiles)
        if (PathExists(folder + "\\" + name))
            names += names.empty() ? name : std::string(" ") + name;
    return names;
}

// What of the product is where: every place that either width of product could use.
std::string Placement(const char* product)
{
    const MachineFolders folders = Folders();
    return "[program files] " + ListTree(folders.programFiles + "\\" + product) +
           "\n[program files (x86)] " + ListTree(folders.programFilesX86 + "\\" + product) +
           "\n[system] " + SystemFiles(folders.system) +
           "\n[system (x86)] " + SystemFiles(folders.systemX86) +
           "\n[registry 64-bit] " + ProductValues(product, KEY_WOW64_64KEY) +
           "\n[registry 32-bit, WOW6432Node] " + ProductValues(product, KEY_WOW64_32KEY) +
           "\n[programs] " + ListTree(ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + product) + "\n";
}

const char kNothingPlaced[] =
    "[program files] \n[program files (x86)] \n[system] \n[system (x86)] \n[registry 64-bit] \n"
    "[registry 32-bit, WOW6432Node] \n[programs] \n";

// Whatever an earlier run that stopped half-way left of a product: removed before and after.
class ProductLeftovers {
public:
    explicit ProductLeftovers(const char* product) : m_product(product) { Remove(); }
    ~ProductLeftovers() { Remove(); }
    ProductLeftovers(const ProductLeftovers&) = delete;
    ProductLeftovers& operator=(const ProductLeftovers&) = delete;

private:
    void Remove() const
    {
        const MachineFolders folders = Folders();
        RemoveTree(folders.programFiles + "\\" + m_product);
        RemoveTree(folders.programFilesX86 + "\\" + m_product);
        for (const std::string& folder : {folders.system, folders.systemX86})
            for (const char* name : kSystemFiles)
                DeleteFileA((folder + "\\" + name).c_str());
        RemoveTree(ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + m_product);
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (std::string(kVendorKey) + "\\" + m_product).c_str(), view, 0);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kVendorKey, view, 0);  // once no product is left in it
        }
    }

    std::string m_product;
};

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

std::vector<std::string> Registered(const std::string& dll)
{
    return {"DllRegisterServer|" + dll};
}

std::vector<std::string> RegisteredAndUnregistered(const std::string& dll)
{
    return {"DllRegisterServer|" + dll, "DllUnregisterServer|" + dll};
}

const char kRefusal[] = "This product needs 64-bit Windows.";
// The 64-bit product's messages carry its setup caption.
const char k64BitCaption[] = "Quarrix x64 Test Installer";

// A case, with neither product on the machine before or after it, a scratch folder for its logs,
// and the record of the test DLL's calls.
class ArchitectureCase : public ::testing::Test {
protected:
    ProductLeftovers m_x64Leftovers{kX64Product};
    ProductLeftovers m_x86Leftovers{kX86Product};
    ScratchFolder m_folder;
    DllCallRecorder m_calls{m_folder / "dll calls.txt"};
    const std::string m_log = m_folder / "setup.log";
};

class On64BitWindows : public ArchitectureCase {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Is64BitWindows()) << "these cases run in the 64-bit prefix (winerun.sh --arch win64)";
    }
};

class On32BitWindows : public ArchitectureCase {
protected:
    void SetUp() override { ASSERT_FALSE(Is64BitWindows()) << "these cases run in the 32-bit prefix"; }
};

}  // namespace

TEST_F(On64BitWindows, A64BitProductGoesToTheNativePlacesAndItsUninstallerTakesAllAway)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));  // the link is read through the shell
    const std::string product = Folders().programFiles + "\\" + kX64Product;

    // As a person would: the wizard proposes the native program files folder.
    InstallerSession run(ReadFixtureInstaller("x64"));
    ASSERT_TRUE(run.Started());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_TRUE(wizard) << "no wizard";
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), product);
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); })) << "the installation did not finish";
    ASSERT_TRUE(PressButton(wizard, kFinish));
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.TempLeftovers(), "");

    EXPECT_EQ(Placement(kX64Product),
              "[program files] Uninstall.exe readme.txt test_com_server.dll\n"
              "[program files (x86)] note.txt\n"
              "[system] quarrix_test.txt\n"
              "[system (x86)] quarrix_test_x86.txt\n"
              "[registry 64-bit] Build=7 Folder=" + product + "\\\n"
              "[registry 32-bit, WOW6432Node] \n"
              "[programs] Read Me.lnk\n");
    EXPECT_EQ(ReadShellLink(ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + kX64Product + "\\Read Me.lnk").target,
              product + "\\readme.txt");
    EXPECT_EQ(m_calls.Calls(), Registered(product + "\\test_com_server.dll"))
        << "the 64-bit DLL, which only the native regsvr32 can load, registered";

    EXPECT_TRUE(UninstallWithItsUninstaller(product));
    EXPECT_EQ(Placement(kX64Product), kNothingPlaced);
    EXPECT_EQ(m_calls.Calls(), RegisteredAndUnregistered(product + "\\test_com_server.dll"));
}

TEST_F(On64BitWindows, A32BitProductGoesWhere32BitProgramsGoAsBefore)
{
    const std::string product = Folders().programFilesX86 + "\\" + kX86Product;

    InstallerSession run(ReadFixtureInstaller("x86"), "", "/S /LOG=" + Quoted(m_log));
    ASSERT_TRUE(run.Ended());
    EXPECT_TRUE(Logged(RunLogLines(m_log), "Installing into " + product)) << AsText(RunLogLines(m_log));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_EQ(Placement(kX86Product),
              "[program files] \n"
              "[program files (x86)] Uninstall.exe note.txt readme.txt "
              "test_com_server.dll\n"
              "[system] \n"
              "[system (x86)] quarrix_test.txt quarrix_test_x86.txt\n"
              "[registry 64-bit] \n"
              "[registry 32-bit, WOW6432Node] Build=7 Folder=" + product + "\\\n"
              "[programs] Read Me.lnk\n");
    EXPECT_EQ(m_calls.Calls(), Registered(product + "\\test_com_server.dll"));

    EXPECT_EQ(UninstallSilently(product, m_folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Placement(kX86Product), kNothingPlaced);
    EXPECT_EQ(m_calls.Calls(), RegisteredAndUnregistered(product + "\\test_com_server.dll"));
}

TEST_F(On64BitWindows, A64BitProductThatFailsRollsBackInTheNativePlaces)
{
    const std::string product = Folders().programFiles + "\\" + kX64Product;

    // Its last step runs a program that is not there, after every other step has done its work.
    InstallerSession run(ReadFixtureInstaller("x64-failing"), "", "/S /LOG=" + Quoted(m_log));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_TRUE(Logged(RunLogLines(m_log), "Exit code 1603 (failed)")) << AsText(RunLogLines(m_log));
    EXPECT_EQ(Placement(kX64Product), kNothingPlaced);
    EXPECT_EQ(m_calls.Calls(), RegisteredAndUnregistered(product + "\\test_com_server.dll"))
        << "registered, then unregistered by the native regsvr32 in the roll-back";
    EXPECT_EQ(run.TempLeftovers(), "");
}

// Installed, then a failing upgrade rolled back, then installed again over itself, then
// uninstalled: files replaced in the native system folder come back from their kept copies, and
// the copies go; the log carried forward keeps every record in the native view, each once.
TEST_F(On64BitWindows, A64BitProductInstalledAgainCarriesItsNativeRecordsForward)
{
    const MachineFolders folders = Folders();
    const std::string product = folders.programFiles + "\\" + kX64Product;
    const std::string dll = product + "\\test_com_server.dll";

    InstallerSession first(ReadFixtureInstaller("x64"), "", "/S");
    ASSERT_TRUE(first.Ended());
    const std::string installed = Placement(kX64Product);
    ASSERT_NE(installed, kNothingPlaced);

    InstallerSession failing(ReadFixtureInstaller("x64-failing"), "", "/S /LOG=" + Quoted(m_log));
    ASSERT_TRUE(failing.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(Placement(kX64Product), installed) << "the earlier installation as it was";
    // The program's own path of the native system folder, which this test reaches as Sysnative.
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string replaced = std::string("Recorded for the uninstaller: x64:FileReplaced=") + system +
                                 "\\quarrix_test.txt|" + system + "\\~qx";
    EXPECT_NE(AsText(RunLogLines(m_log)).find(replaced), std::string::npos) << AsText(RunLogLines(m_log));

    InstallerSession again(ReadFixtureInstaller("x64"), "", "/S");
    ASSERT_TRUE(again.Ended());
    EXPECT_EQ(Placement(kX64Product), installed);
    EXPECT_EQ(ListFiles(folders.system, "~qx*"), "") << "the kept copies of the finished run are gone";
    EXPECT_EQ(ListFiles(product, "~qx*"), "");
    std::string log;
    ASSERT_TRUE(ReadWholeFile(StoreOfFolder(product) + "Uninstall.log", &log));
    ASSERT_EQ(0, log.compare(0, 3, "\xEF\xBB\xBF")) << "a log says that it is UTF-8";
    log.erase(0, 3);
    size_t lines = 0;
    for (size_t start = 0; start < log.size(); start = log.find('\n', start) + 1, ++lines)
        EXPECT_EQ(log.compare(start, 4, "x64:"), 0) << log;
    EXPECT_EQ(lines, static_cast<size_t>(std::count(log.begin(), log.end(), '\n')));
    EXPECT_EQ(log.find("FileReplaced="), std::string::npos) << log;
    EXPECT_EQ(log.find("quarrix_test.txt"), log.rfind("quarrix_test.txt")) << "named once\n" << log;

    EXPECT_EQ(UninstallSilently(product, m_folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Placement(kX64Product), kNothingPlaced);
    EXPECT_EQ(m_calls.Calls(), (std::vector<std::string>{"DllRegisterServer|" + dll, "DllRegisterServer|" + dll,
                                                         "DllUnregisterServer|" + dll, "DllRegisterServer|" + dll,
                                                         "DllRegisterServer|" + dll, "DllUnregisterServer|" + dll}))
        << "the roll-back unregisters the run's DLL and registers the earlier one again";
}

TEST_F(On32BitWindows, A64BitProductIsRefusedSilentlyWithTheReasonInTheLog)
{
    InstallerSession run(ReadFixtureInstaller("x64"), "", "/S /LOG=" + Quoted(m_log));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    const std::vector<std::string> lines = RunLogLines(m_log);
    EXPECT_TRUE(Logged(lines, std::string("Message not shown (silent run): ") + k64BitCaption + ": " + kRefusal))
        << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Exit code 1603 (failed)")) << AsText(lines);
    EXPECT_EQ(Placement(kX64Product), kNothingPlaced);
    EXPECT_EQ(m_calls.Calls(), std::vector<std::string>());
    EXPECT_EQ(run.TempLeftovers(), "");
}

TEST_F(On32BitWindows, A64BitProductIsRefusedWithAMessageBoxBeforeTheWizard)
{
    InstallerSession run(ReadFixtureInstaller("x64"));
    ASSERT_TRUE(run.Started());
    HWND box = WaitForWindow(run.ProcessId(), nullptr, kPageTimeoutMs);
    ASSERT_TRUE(box) << "neither a message box nor the wizard came";
    EXPECT_EQ(WindowText(box), k64BitCaption);
    EXPECT_EQ(MessageBoxText(box), kRefusal);
    ASSERT_TRUE(PressButton(box, "OK")) << "the first window is no message box: " << WindowText(box);
    EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(Placement(kX64Product), kNothingPlaced);
    EXPECT_EQ(run.TempLeftovers(), "");
}
