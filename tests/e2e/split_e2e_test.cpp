// Split installations under Wine: the executable part started from a folder that stands for
// the media, its copy that joins the parts in the temporary folder, and what is left after.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "e2e/e2e_environment.h"
#include "resources/resource.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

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
    EXPECT_EQ(2, CountNames(ListFiles(temp.Path(), "EXE*"))) << "the running copy and the joining target";

    ASSERT_TRUE(PressButton(dialog, "Cancel"));
    ASSERT_TRUE(joiningStage.WaitForExit(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    // The target is deleted, the copy removes itself, and no installer was started.
    EXPECT_TRUE(WaitUntil(30000, [&] { return ListFiles(temp.Path()).empty(); })) << ListFiles(temp.Path());
    EXPECT_TRUE(PathExists(temp.Path())) << "the temporary folder itself stays";
    EXPECT_EQ(NULL, WaitForWindow(0, "Error", 0));
    EXPECT_EQ("PRODUCT.EXE", ListFiles(media.Path()));
}

}  // namespace
