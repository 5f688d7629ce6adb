// The installer run and its wizard: installers built by the real builder, run under Wine and
// driven through their windows, with what they leave behind checked after every end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/screenshot.h"

using namespace testing_support;

namespace {

// The background window's title (string table).
const char kBackgroundTitle[] = "Quarrix";

// The root of a drive letter that names no drive in this prefix (other tests map some).
std::string MissingDriveRoot()
{
    for (char letter = 'Y'; letter > 'D'; --letter) {
        const char root[] = {letter, ':', '\\', '\0'};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
            return root;
    }
    return "";
}

HWND BackgroundWindow(const InstallerSession& run)
{
    for (HWND window : VisibleWindowsOf(run.ProcessId()))
        if (WindowText(window) == kBackgroundTitle)
            return window;
    return NULL;
}

// The client area of the run's background window as the screen shows it; empty if there is
// no background window.
ScreenImage BackgroundImage(const InstallerSession& run)
{
    HWND window = BackgroundWindow(run);
    return window ? ScreenImage::OfPaintedWindow(window, ScreenImage::CLIENT_AREA) : ScreenImage();
}

// The last column of the image that the screen shows: a window at the screen's size reaches
// beyond it by its border.
int LastColumnOnScreen(const ScreenImage& image)
{
    int x = image.Width() - 1;
    while (x > 0 && image.At(x, 0) == CLR_INVALID)
        --x;
    return x;
}

// The controls the Installing page made, by class and text.
std::vector<std::pair<std::string, std::string>> RuntimeControls(HWND wizard)
{
    std::vector<std::pair<std::string, std::string>> controls;
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) != IDC_RUNTIME_CONTROL || !IsWindowVisible(child))
            continue;
        char className[64];
        GetClassNameA(child, className, sizeof className);
        controls.emplace_back(className, ControlText(child));
    }
    return controls;
}

// A visible window of the run other than the wizard, once one appears; null on time-out.
HWND OtherWindowOf(const InstallerSession& run, HWND wizard)
{
    HWND other = NULL;
    WaitUntil([&] {
        for (HWND window : VisibleWindowsOf(run.ProcessId()))
            if (window != wizard)
                other = window;
        return other != NULL;
    });
    return other;
}

bool HasChildWithText(HWND window, const std::string& text)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ControlText(child) == text)
            return true;
    return false;
}

struct StartupMessageCase {
    const char* name;
    const char* fixture;
    std::function<bool(InstallerParts&)> change;
    const char* caption;
    const char* text;
};

}  // namespace

TEST(InstallerRun, EachFailureBeforeTheWizardShowsItsMessageOnceAndLeavesNothing)
{
    const StartupMessageCase cases[] = {
        {"corrupt project file", "plain", [](InstallerParts& p) { return p.Corrupt("default.rvx"); },
         kFixedCaption, "The installation file is corrupt.\nDefault.rvx failed on CRC check."},
        {"no project file", "plain", [](InstallerParts& p) { return p.Remove("default.rvx"); },
         kFixedCaption, "Failed to copy default.rvx to the temp directory."},
        {"not a project file", "plain",
         [](InstallerParts& p) { return p.Replace("default.rvx", "RVX40", "RVX39"); },
         kFixedCaption, "Failed to load default.rvx."},
        {"corrupt catalogue", "plain", [](InstallerParts& p) { return p.Corrupt("Translations.ini"); },
         kFixedCaption, "The installation file is corrupt.\nTranslations.ini failed on CRC check."},
        {"no catalogue", "plain", [](InstallerParts& p) { return p.Remove("Translations.ini"); },
         kFixedCaption, "Failed to copy Translations.ini to the temp directory."},
        {"no ApplicationName", "plain",
         [](InstallerParts& p) { return p.Replace("default.rvx", "ApplicationName", "ProductName"); },
         kCatalogCaption, "This installation names no application."},
        {"empty ApplicationName", "plain",
         [](InstallerParts& p) {
             return p.Replace("default.rvx", "ApplicationName = Quarrix Test", "ApplicationName =");
         },
         kCatalogCaption, "This installation names no application."},
        {"bitmap not in the archive", "licence",
         [](InstallerParts& p) { return p.Replace("default.rvx", "art\\back.bmp", "art\\gone.bmp"); },
         kCatalogCaption, "The background picture could not be unpacked."},
        {"corrupt bitmap", "licence", [](InstallerParts& p) { return p.Corrupt("back.bmp"); },
         kCatalogCaption, "The installation file is damaged."},
        {"metafile not in the archive", "licence",
         [](InstallerParts& p) { return p.Replace("default.rvx", "art\\logo.wmf", "art\\gone.wmf"); },
         kCatalogCaption, "The background drawing could not be unpacked."},
        {"corrupt metafile", "licence", [](InstallerParts& p) { return p.Corrupt("logo.wmf"); },
         kCatalogCaption, "The installation file is damaged."},
    };
    for (const StartupMessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerParts parts = ReadInstaller(FixtureInstallerPath(c.fixture));
        ASSERT_TRUE(c.change(parts));
        InstallerSession run(parts.Build());
        ASSERT_TRUE(run.Started());
        std::string text;
        ASSERT_TRUE(run.Answer(c.caption, "OK", &text));
        EXPECT_EQ(text, c.text);
        // A second message would keep the program from ending.
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
        EXPECT_FALSE(run.DestinationExists());
    }
}

TEST(InstallerRun, ABackgroundPictureThatFillsTheDiskSaysSoAndLeavesNothing)
{
    const std::string disk = SmallDiskFolder();
    if (disk.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    // The temporary folder holds the project file and the catalogue, then runs out of room.
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("licence"));
    ASSERT_NE(parts.Find("back.bmp"), nullptr);
    parts.Find("back.bmp")->content.append(100 * 1024, 'B');
    const std::string temp = disk + "\\temp";
    RemoveTree(temp);
    ASSERT_TRUE(CreateDirectoryA(temp.c_str(), NULL));
    {
        InstallerSession run(parts.Build(), temp);
        std::string text;
        ASSERT_TRUE(run.Answer(kCatalogCaption, "OK", &text));
        EXPECT_EQ(text, "The disk is full.");
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
    }
    RemoveTree(temp);
}

TEST(InstallerRun, ADestinationThatCannotBeProposedWhole)
{
    // Longer than the destination's 259 characters, or with a placeholder that has no value:
    // nothing is proposed rather than a path cut into another folder's.
    const std::string tooLong = "%SOURCEDIR%" + std::string(260, 'x');
    for (const std::string& defaultDir : {tooLong, std::string("C:\\100%")}) {
        SCOPED_TRACE(defaultDir);
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        ASSERT_TRUE(parts.Replace("default.rvx", "%SOURCEDIR%Product", defaultDir));
        InstallerSession run(parts.Build());
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        ASSERT_TRUE(Press(wizard, "Next >", kDestination));
        EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), "");
        ASSERT_TRUE(PressButton(wizard, "Next >"));
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", nullptr));
        EXPECT_EQ(WindowText(wizard), kDestination);
        CancelAndExpectNothingLeft(run, wizard);
    }
}

TEST(InstallerRun, AJoinedCopyTakesItsSourceFolderFromTheSwitchAndRemovesItselfAtTheEnd)
{
    ScratchFolder original;
    InstallerSession run(ReadFixtureInstaller("plain"), "",
                         "-originalsourcedirlocation " + original.Path());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), original / "Product");

    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    // The removal runs from a batch in the temporary folder once the program has ended.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.SourceFolder() + "\\setup.exe"); }));
    EXPECT_TRUE(WaitUntil([&] { return run.TempLeftovers().empty(); })) << run.TempLeftovers();
    EXPECT_FALSE(PathExists(original / "Product"));
}

TEST(InstallerRun, APictureThatIsNoBitmapLeavesTheBackgroundWithoutIt)
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("licence"));
    ASSERT_TRUE(parts.Replace("default.rvx", "art\\back.bmp", "art\\note.txt"));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);

    ScreenImage background = BackgroundImage(run);
    ASSERT_FALSE(background.Empty());
    // Where the bitmap's frame would be, the gradient shows through.
    int x = (background.Width() - 64) / 2;
    int y = (background.Height() - 48) / 2;
    EXPECT_NE(background.At(x, y), RGB(20, 60, 70));
    EXPECT_EQ(background.At(x, y), background.At(LastColumnOnScreen(background), y));
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(InstallerRun, UseBackgroundMustBeUpperCaseTrue)
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("licence"));
    ASSERT_TRUE(parts.Replace("default.rvx", "UseBackground = TRUE", "UseBackground = true"));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    EXPECT_TRUE(BackgroundImage(run).Empty());
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Background, GradientRunsFromTheTopColourTowardsTheBottomColour)
{
    // TopColor "ff0000" is blue, BottomColor "0" black.
    InstallerSession run(ReadFixtureInstaller("gradient"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ScreenImage background = BackgroundImage(run);
    ASSERT_FALSE(background.Empty());
    SaveScreenshot(BackgroundWindow(run), "background-gradient");

    int height = background.Height();
    int x = LastColumnOnScreen(background);  // beside the wizard
    int lastOnScreen = height - 1;
    while (lastOnScreen > 0 && background.At(x, lastOnScreen) == CLR_INVALID)
        --lastOnScreen;
    for (int y : {0, 1, height / 3, height / 2, lastOnScreen}) {
        SCOPED_TRACE(y);
        int blue = static_cast<int>(255 - 255.0 * y / height);
        EXPECT_EQ(background.At(x, y), RGB(0, 0, blue));
    }
    EXPECT_EQ(background.At(x, 0), RGB(0, 0, 255));
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Wizard, PagesWithoutLicenceAndWithAChangeableDestination)
{
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    EXPECT_TRUE(BackgroundImage(run).Empty()) << "the project asks for no background";
    EXPECT_FALSE(Shown(wizard, IDC_BACK));
    EXPECT_TRUE(Shown(wizard, IDC_NEXT));
    EXPECT_TRUE(Shown(wizard, IDC_CANCEL));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_FALSE(Shown(wizard, IDC_BROWSE));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_FRAME));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Setup installs Quarrix Test on this computer.\n\nClick Next to continue.");
    EXPECT_EQ(Text(wizard, IDC_NEXT), "Next >");
    EXPECT_EQ(Text(wizard, IDC_CANCEL), "Cancel");

    // The licence page is skipped both ways.
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_EQ(Text(wizard, IDC_BACK), "< Back");
    EXPECT_TRUE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_TRUE(Shown(wizard, IDC_DEST_FRAME));
    EXPECT_EQ(Text(wizard, IDC_DEST_FRAME), "Destination folder");
    EXPECT_TRUE(Shown(wizard, IDC_BROWSE));
    EXPECT_TRUE(Enabled(wizard, IDC_BROWSE));
    EXPECT_EQ(Text(wizard, IDC_BROWSE), "Browse...");
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(wizard, IDC_DEST_EDIT), GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), run.Destination());
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Setup installs Quarrix Test in the folder below.");
    ASSERT_TRUE(Press(wizard, "< Back", kWelcome));
    EXPECT_FALSE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Setup is ready to install Quarrix Test.");
    ASSERT_TRUE(Press(wizard, "< Back", kDestination));
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), run.Destination());
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    EXPECT_FALSE(run.DestinationExists()) << "checking the destination creates nothing";
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Wizard, PagesWithLicenceAndAFixedDestination)
{
    InstallerSession run(ReadFixtureInstaller("licence"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    SaveScreenshot(wizard, "wizard-0-welcome");

    ASSERT_TRUE(Press(wizard, "Next >", kLicence));
    EXPECT_EQ(Text(wizard, IDC_NEXT), "I Agree");
    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Please read the license of Quarrix Test.");
    HWND licence = GetDlgItem(wizard, IDC_RUNTIME_CONTROL);
    ASSERT_NE(licence, (HWND)NULL);
    EXPECT_TRUE(IsWindowVisible(licence));
    EXPECT_TRUE(GetWindowLongA(licence, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(ControlText(licence), "LICENSE OF Quarrix Test\n\n1. Use it well.\n2. Keep this notice.");
    SaveScreenshot(wizard, "wizard-1-licence");
    // Typing into the box or pressing Enter and Escape changes nothing.
    TypeText(licence, "x");
    EXPECT_EQ(ControlText(licence), "LICENSE OF Quarrix Test\n\n1. Use it well.\n2. Keep this notice.");
    // What the dialog manager sends for Enter and Escape.
    for (WPARAM command : {IDOK, IDCANCEL}) {
        DWORD_PTR result;
        ASSERT_TRUE(SendMessageTimeoutA(wizard, WM_COMMAND, command, 0, SMTO_ABORTIFHUNG, 10000, &result));
    }
    EXPECT_EQ(WindowText(wizard), kLicence);
    EXPECT_EQ(ControlText(licence), "LICENSE OF Quarrix Test\n\n1. Use it well.\n2. Keep this notice.");

    ASSERT_TRUE(Press(wizard, "< Back", kWelcome));
    EXPECT_FALSE(IsWindow(licence)) << "Back removes the licence box";
    EXPECT_EQ(Text(wizard, IDC_NEXT), "Next >");
    ASSERT_TRUE(Press(wizard, "Next >", kLicence));
    ASSERT_TRUE(Press(wizard, "I Agree", kDestination));
    EXPECT_EQ(GetDlgItem(wizard, IDC_RUNTIME_CONTROL), (HWND)NULL);
    HWND field = GetDlgItem(wizard, IDC_DEST_EDIT);
    EXPECT_TRUE(IsWindowVisible(field));
    EXPECT_TRUE(GetWindowLongA(field, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(Shown(wizard, IDC_BROWSE));
    EXPECT_FALSE(Enabled(wizard, IDC_BROWSE));
    EXPECT_FALSE(PressButton(wizard, "Browse..."));
    EXPECT_EQ(ControlText(field), run.Destination());
    TypeText(field, "D:\\Elsewhere");
    EXPECT_EQ(ControlText(field), run.Destination()) << "the destination cannot be edited";
    SaveScreenshot(wizard, "wizard-2-destination");

    ASSERT_TRUE(Press(wizard, "< Back", kLicence));
    EXPECT_NE(GetDlgItem(wizard, IDC_RUNTIME_CONTROL), (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "I Agree", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    SaveScreenshot(wizard, "wizard-3-ready");

    ScreenImage background = BackgroundImage(run);
    ASSERT_FALSE(background.Empty());
    SaveScreenshot(BackgroundWindow(run), "background");
    // TopColor 703810 is the COLORREF 0x703810; the bitmap is centred, its frame at its edge.
    EXPECT_EQ(background.At(LastColumnOnScreen(background), 0), RGB(0x10, 0x38, 0x70));
    EXPECT_EQ(background.At((background.Width() - 64) / 2, (background.Height() - 48) / 2),
              RGB(20, 60, 70));
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Wizard, CancelAnsweredNoStaysAndYesEndsWithNothingLeftOnEveryPage)
{
    const char* const pages[] = {kWelcome, kLicence, kDestination, kReady};
    const char* const nextLabels[] = {"Next >", "I Agree", "Next >"};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(pages[page]);
        InstallerSession run(ReadFixtureInstaller("licence"));
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        for (int step = 0; step < page; ++step)
            ASSERT_TRUE(Press(wizard, nextLabels[step], pages[step + 1]));

        ASSERT_TRUE(PressButton(wizard, "Cancel"));
        ASSERT_TRUE(run.Answer(kSetupCaption, "No", nullptr));
        EXPECT_EQ(WindowText(wizard), pages[page]);
        EXPECT_TRUE(IsWindowVisible(wizard));
        CancelAndExpectNothingLeft(run, wizard);
    }
}

TEST(Wizard, TheDestinationMustBeAFullPathThatCanBeCreated)
{
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    HWND field = GetDlgItem(wizard, IDC_DEST_EDIT);

    std::string aFile = run.SourceFolder() + "\\setup.exe";
    const std::string refused[] = {
        "",
        "Product",
        "relative\\Product",
        "\\Product",                 // the current drive's root: still relative to a drive
        MissingDriveRoot() + "Product",  // no such drive
        aFile + "\\Product",         // below a file
    };
    for (const std::string& destination : refused) {
        SCOPED_TRACE(destination);
        TypeText(field, destination);
        ASSERT_EQ(ControlText(field), destination);
        ASSERT_TRUE(PressButton(wizard, "Next >"));
        std::string text;
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
        EXPECT_EQ(text, "Please enter the full path of a folder to install in.");
        EXPECT_EQ(WindowText(wizard), kDestination);
        EXPECT_EQ(ControlText(field), destination);
    }

    std::string chosen = run.SourceFolder() + "\\Other Place\\Deep";
    TypeText(field, chosen);
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    EXPECT_FALSE(PathExists(run.SourceFolder() + "\\Other Place"))
        << "the trial creation is removed again";
    ASSERT_TRUE(Press(wizard, "< Back", kDestination));
    EXPECT_EQ(ControlText(field), chosen);
    CancelAndExpectNothingLeft(run, wizard);
    EXPECT_EQ(ListFiles(run.SourceFolder()), "setup.exe");
}

TEST(Wizard, TheNormalPathInstallsAndFinishes)
{
    InstallerSession run(ReadFixtureInstaller("licence"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kLicence));
    ASSERT_TRUE(Press(wizard, "I Agree", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Next >", kInstalling));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    // The installation thread enables Cancel again once the dialog has taken its report.
    EXPECT_TRUE(WaitUntil([&] { return Enabled(wizard, IDC_CANCEL); }));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Quarrix Test has been installed.");
    SaveScreenshot(wizard, "wizard-4-finish");

    ASSERT_TRUE(PressButton(wizard, "Finish"));
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_EQ(ListFiles(run.Destination()), "docs note.txt readme.txt Translations.ini Uninstall.exe Uninstall.log");
    EXPECT_EQ(ListFiles(run.Destination() + "\\docs"), "guide.txt");
}

TEST(Wizard, TheInstallingPageShowsTheProgressOfTheCopying)
{
    // The third file is not in the archive: its message holds the installation on the page.
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    ASSERT_TRUE(parts.Replace("default.rvx", "%MAINDIR%note.txt", "%MAINDIR%gone.txt"));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Next >", kInstalling));
    HWND box = WaitForWindow(run.ProcessId(), kCatalogCaption, kPageTimeoutMs);
    ASSERT_NE(box, (HWND)NULL);

    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_NEXT));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Please wait while Setup installs Quarrix Test.");
    const std::string lastFile = run.Destination() + "\\docs\\guide.txt";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"msctls_progress32", "Progress"},
        {"Static", "Installation progress"},
        {"Button", "Copying file"},
        {"Static", lastFile},
    };
    std::vector<std::pair<std::string, std::string>> controls = RuntimeControls(wizard);
    std::sort(controls.begin(), controls.end());
    std::vector<std::pair<std::string, std::string>> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(controls, sorted);
    HWND bar = FindWindowExA(wizard, NULL, "msctls_progress32", NULL);
    DWORD_PTR position = 0;
    ASSERT_TRUE(SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 10000, &position));
    // Two of the three files are copied; the archive's other entries count in the total too.
    EXPECT_GT(position, 0u);
    EXPECT_LT(position, 82u);
    SaveScreenshot(wizard, "wizard-4-installing");

    ASSERT_TRUE(PressButton(box, "OK"));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_FALSE(run.DestinationExists());
}

TEST(Wizard, BrowseCarriesTheProductFolderBelowTheChosenOne)
{
    // An instruction longer than the 100 bytes its text once had is shown whole.
    const std::string instruction =
        "Select the folder to install Quarrix Test in. Setup creates the product's own folder "
        "below the one you choose, so choose the parent folder.";
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    ASSERT_TRUE(parts.Replace("Translations.ini", "SELECT_DIRECTORY=Select the folder to install in:",
                              "SELECT_DIRECTORY=" + instruction));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    HWND field = GetDlgItem(wizard, IDC_DEST_EDIT);

    for (const char* answer : {"Cancel", "OK"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(PressButton(wizard, "Browse..."));
        HWND browser = OtherWindowOf(run, wizard);
        ASSERT_NE(browser, (HWND)NULL);
        EXPECT_TRUE(HasChildWithText(browser, instruction));
        ASSERT_TRUE(PressButton(browser, answer));
        ASSERT_TRUE(WaitForWindowGone(browser, kPageTimeoutMs));
    }
    // The folder browser starts at the desktop, whose folder Wine gives every user.
    char desktop[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(NULL, desktop, CSIDL_DESKTOPDIRECTORY, FALSE));
    const std::string chosen = std::string(desktop) + "\\Product";
    ASSERT_TRUE(WaitUntil([&] { return ControlText(field) == chosen; }));
    EXPECT_EQ(WindowText(wizard), kDestination);
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "< Back", kDestination));
    EXPECT_EQ(ControlText(field), chosen);
    CancelAndExpectNothingLeft(run, wizard);
    EXPECT_FALSE(PathExists(chosen));
}

TEST(Wizard, AFailedFinishIsReportedOnceAndRollsTheInstallationBack)
{
    InstallerSession run(ReadFixtureInstaller("plain"));
    // A folder where the uninstaller belongs: it cannot be written.
    ASSERT_TRUE(CreateDirectoryA(run.Destination().c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA((run.Destination() + "\\Uninstall.exe").c_str(), NULL));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Next >", kInstalling));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    EXPECT_EQ(ListFiles(run.Destination()), "docs note.txt readme.txt Uninstall.exe");

    ASSERT_TRUE(PressButton(wizard, "Finish"));
    std::string text;
    ASSERT_TRUE(run.Answer(kCatalogCaption, "OK", &text));
    EXPECT_EQ(text, "Setup could not write the uninstaller.");
    // A second message would keep the program from ending.
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_EQ(ListFiles(run.Destination()), "Uninstall.exe") << "only what was there before stays";
}

TEST(Wizard, CancelOnTheFinishPageRemovesTheInstallation)
{
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "Next >", kInstalling));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    ASSERT_TRUE(WaitUntil([&] { return Enabled(wizard, IDC_CANCEL); }));
    EXPECT_EQ(ListFiles(run.Destination()), "docs note.txt readme.txt");

    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    ASSERT_TRUE(run.Answer(kSetupCaption, "No", nullptr));
    EXPECT_EQ(Text(wizard, IDC_NEXT), "Finish");
    EXPECT_EQ(ListFiles(run.Destination()), "docs note.txt readme.txt");
    CancelAndExpectNothingLeft(run, wizard);
}

// A download damaged in a stored file: the wizard's first pages show while the archive is
// checked, and Next on the Ready page ends the run with the message, 1603 and nothing made.
TEST(Wizard, ADamagedDownloadIsRefusedAtTheReadyPageWithNothingChanged)
{
    std::string installer = ReadFixtureInstaller("plain");
    DWORD size = 0;
    const DWORD at = FixtureEntryData("plain", "guide.txt", &size);
    installer[at + size / 2] ^= 0x01;

    InstallerSession run(installer);
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(PressButton(wizard, "Next >"));
    std::string text;
    ASSERT_TRUE(run.Answer(kCatalogCaption, "OK", &text));
    EXPECT_EQ(text, "The installer is damaged. Download it again.");
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_EQ(run.TempLeftovers(), "");
}
