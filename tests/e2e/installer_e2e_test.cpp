// The installer run and its wizard: installers built by the real builder, run under Wine and
// driven through their windows, with what they leave behind checked after every end.
#include <gtest/gtest.h>

#include <functional>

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
    return window ? ScreenImage::OfClientArea(window) : ScreenImage();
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
        EXPECT_TRUE(run.Ended());
        EXPECT_EQ(run.TempLeftovers(), "");
        EXPECT_FALSE(run.DestinationExists());
    }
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
    PostMessageA(wizard, WM_COMMAND, IDOK, 0);
    PostMessageA(wizard, WM_COMMAND, IDCANCEL, 0);
    Sleep(200);
    EXPECT_EQ(WindowText(wizard), kLicence);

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
