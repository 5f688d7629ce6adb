// Split installations under Wine: the executable part started from a folder that stands for
// the media, its copy that joins the parts in the temporary folder, and what is left after.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const DWORD kTimeoutMs = 30000;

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
    // Each stage works in a private folder of its own: the first stage's holds the running copy,
    // the joining stage's its target.
    const std::string folders = ListFiles(temp.Path(), "QSP*");
    ASSERT_EQ(2, CountNames(folders)) << folders;
    const std::string first = folders.substr(0, folders.find(' '));
    const std::string second = folders.substr(folders.find(' ') + 1);
    EXPECT_EQ(1, CountNames(ListFiles(temp / first, "EXE*"))) << ListFiles(temp / first);
    EXPECT_EQ(1, CountNames(ListFiles(temp / second, "EXE*"))) << ListFiles(temp / second);
    EXPECT_EQ("", ListFiles(temp.Path(), "EXE*"));

    ASSERT_TRUE(PressButton(dialog, "Cancel"));
    ASSERT_TRUE(joiningStage.WaitForExit(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSTALL_USEREXIT), exitCode);
    // The target is deleted, the copy removes itself, and no installer was started.
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());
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
