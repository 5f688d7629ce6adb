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
#include "e2e/wizard_layout.h"
#include "resources/resource.h"
#include "support/installed_items.h"
#include "support/screenshot.h"
#include "support/taskbar_icon.h"

using namespace testing_support;

namespace {

// The background window's title: the fixture catalogue's SETUP_CAPTION.
const char kBackgroundTitle[] = "Quarrix Test Installer";

// The root of a drive letter that names no drive in this prefix (other tests map some).
std::string MissingDriveRoot()
{
    // Tries Y down to E, and never A to D; DRIVE_NO_ROOT_DIR means the root path does not exist.
    // The result is empty when every letter from E to Y names a drive.
    for (char letter = 'Y'; letter > 'D'; --letter) {
        // A NUL-terminated root such as "Y:\", which the return converts to std::string.
        const char root[] = {letter, ':', '\\', '\0'};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR)
            return root;
    }
    return "";
}

// Only an exact title match counts. For a fixture with another caption, or without a background,
// this returns null.
HWND BackgroundWindow(const InstallerSession& run)
{
    for (HWND window : VisibleWindowsOf(run.ProcessId()))
        if (WindowText(window) == kBackgroundTitle)
            return window;
    return NULL;
}

// The client area of the run's background window as the screen shows it, with the wizard hidden
// for the moment (an ordinary window is kept on the screen when moved off it); empty if there is
// no background window.
ScreenImage BackgroundImage(const InstallerSession& run)
{
    // May be null; the other windows are still hidden and shown again, and an empty image comes
    // back.
    HWND window = BackgroundWindow(run);
    std::vector<HWND> hidden;
    // Every other visible window of the run is hidden (the wizard and any message box), so none of
    // them covers the client area when it is captured.
    for (HWND other : VisibleWindowsOf(run.ProcessId()))
        if (other != window) {
            ShowWindowAsync(other, SW_HIDE);
            hidden.push_back(other);
        }
    // True once the visibility of every hidden window matches the argument; the comparison with
    // FALSE turns the BOOL into a bool. This is needed because ShowWindowAsync returns before the
    // window changes.
    auto allShown = [&hidden](bool shown) {
        return std::all_of(hidden.begin(), hidden.end(), [shown](HWND h) { return (IsWindowVisible(h) != FALSE) == shown; });
    };
    // The wait's result is ignored: on a time-out the capture still goes ahead.
    WaitUntil(kPageTimeoutMs, [&] { return allShown(false); });
    ScreenImage image = window ? ScreenImage::OfPaintedWindow(window, ScreenImage::CLIENT_AREA) : ScreenImage();
    // SW_SHOWNA shows each window again without activating it, so the capture does not move the
    // focus within the wizard.
    for (HWND other : hidden)
        ShowWindowAsync(other, SW_SHOWNA);
    WaitUntil(kPageTimeoutMs, [&] { return allShown(true); });
    return image;
}

// The last column of the image that the screen shows: a window at the screen's size reaches
// beyond it by its border.
int LastColumnOnScreen(const ScreenImage& image)
{
    // Walks left along the top row while pixels are CLR_INVALID, which marks columns that lie off
    // the screen. A 1030-wide image whose last 6 columns are off-screen gives 1023.
    int x = image.Width() - 1;
    while (x > 0 && image.At(x, 0) == CLR_INVALID)
        --x;
    return x;
}

// The controls the Installing page made, by class and text.
std::vector<std::pair<std::string, std::string>> RuntimeControls(HWND wizard)
{
    // Keeps only visible children that carry the runtime-control id. Pairs come in child order, so
    // callers sort them before comparing.
    std::vector<std::pair<std::string, std::string>> controls;
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) != IDC_RUNTIME_CONTROL || !IsWindowVisible(child))
            continue;
        // A class name longer than 63 characters would be cut short; the classes compared here are
        // shorter.
        char className[64];
        GetClassNameA(child, className, sizeof className);
        controls.emplace_back(className, ControlText(child));
    }
    return controls;
}

// A visible window of the run other than the wizard, once one appears; null on time-out.
HWND OtherWindowOf(const InstallerSession& run, HWND wizard)
{
    // Each poll keeps the last non-wizard window in the list. If none appears before WaitUntil
    // gives up, the result stays null.
    HWND other = NULL;
    WaitUntil([&] {
        for (HWND window : VisibleWindowsOf(run.ProcessId()))
            if (window != wizard)
                other = window;
        return other != NULL;
    });
    return other;
}

// Looks at direct children only and needs an exact text match.
bool HasChildWithText(HWND window, const std::string& text)
{
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ControlText(child) == text)
            return true;
    return false;
}

// One pre-wizard failure case: a trace name, the fixture to start from, a change that must succeed
// on its parts, and the caption and text expected on the single message box.
struct StartupMessageCase {
    const char* name;
    const char* fixture;
    std::function<bool(InstallerParts&)> change;
    const char* caption;
    const char* text;
};

}  // namespace

// Each damaged installer fails before the wizard with one message box, ends with
// ERROR_INSTALL_FAILURE, and leaves neither temporary files nor a destination folder.
TEST(InstallerRun, EachFailureBeforeTheWizardShowsItsMessageOnceAndLeavesNothing)
{
    // The expected caption depends on how far loading got. Project-file and catalogue failures use
    // kFixedCaption, a missing application name uses kCatalogCaption, and the picture failures use
    // kSetupCaption.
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
             // Leaves the key with an empty value, which must be told the same way as a missing
             // key.
             return p.Replace("default.rvx", "ApplicationName = Quarrix Test", "ApplicationName =");
         },
         kCatalogCaption, "This installation names no application."},
        {"bitmap not in the archive", "licence",
         [](InstallerParts& p) { return p.Replace("default.rvx", "art\\back.bmp", "art\\gone.bmp"); },
         kSetupCaption, "The background picture could not be unpacked."},
        {"corrupt bitmap", "licence", [](InstallerParts& p) { return p.Corrupt("back.bmp"); },
         kSetupCaption, "The installation file is damaged."},
        {"metafile not in the archive", "licence",
         [](InstallerParts& p) { return p.Replace("default.rvx", "art\\logo.wmf", "art\\gone.wmf"); },
         kSetupCaption, "The background drawing could not be unpacked."},
        {"corrupt metafile", "licence", [](InstallerParts& p) { return p.Corrupt("logo.wmf"); },
         kSetupCaption, "The installation file is damaged."},
    };
    // Each case reads the fixture afresh, so changes never pile up from one case to the next.
    for (const StartupMessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerParts parts = ReadInstaller(FixtureInstallerPath(c.fixture));
        // A false result means the fixture no longer holds the text or entry the change looks for.
        ASSERT_TRUE(c.change(parts));
        InstallerSession run(parts.Build());
        ASSERT_TRUE(run.Started());
        std::string text;
        // Waits for the box with the expected caption, keeps its text and presses OK.
        ASSERT_TRUE(run.Answer(c.caption, "OK", &text));
        EXPECT_EQ(text, c.text);
        // A second message would keep the program from ending.
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_EQ(run.TempLeftovers(), "");
        // The failure comes before anything is installed, so no destination folder may have been
        // made.
        EXPECT_FALSE(run.DestinationExists());
    }
}

TEST(InstallerRun, ABackgroundPictureThatFillsTheDiskSaysSoAndLeavesNothing)
{
    // Needs a small file system mounted for the run; without one the test is skipped rather than
    // failed.
    const std::string disk = SmallDiskFolder();
    if (disk.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    // The temporary folder holds the project file and the catalogue, then runs out of room.
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("licence"));
    ASSERT_NE(parts.Find("back.bmp"), nullptr);
    // Adds 100 KiB of 'B' bytes to the bitmap, so its unpacking is what runs out of room after the
    // project file and the catalogue fit. Whether it does depends on the size of the mounted disk.
    parts.Find("back.bmp")->content.append(100 * 1024, 'B');
    const std::string temp = disk + "\\temp";
    // Removed and created again so that remains from an earlier run take no room on the small
    // disk.
    RemoveTree(temp);
    ASSERT_TRUE(CreateDirectoryA(temp.c_str(), NULL));
    {
        // The session's temporary folder is placed on the small disk; this inner block ends the
        // session before the folder is removed below.
        InstallerSession run(parts.Build(), temp);
        std::string text;
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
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
    // "%SOURCEDIR%" plus 260 x's exceeds 259 characters whatever the placeholder expands to;
    // "C:\100%" has a percent sign that opens no known placeholder.
    for (const std::string& defaultDir : {tooLong, std::string("C:\\100%")}) {
        SCOPED_TRACE(defaultDir);
        InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
        ASSERT_TRUE(parts.Replace("default.rvx", "%SOURCEDIR%Product", defaultDir));
        InstallerSession run(parts.Build());
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        ASSERT_TRUE(Press(wizard, "Next >", kDestination));
        // Nothing is proposed: an empty field rather than a shortened path.
        EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), "");
        ASSERT_TRUE(PressButton(wizard, "Next >"));
        // Next with the empty field brings up a message (its text is not checked here), and the
        // wizard stays on the destination page.
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", nullptr));
        EXPECT_EQ(WindowText(wizard), kDestination);
        CancelAndExpectNothingLeft(run, wizard);
    }
}

TEST(InstallerRun, AJoinedCopyTakesItsSourceFolderFromTheSwitchAndRemovesItselfAtTheEnd)
{
    ScratchFolder original;
    // The third argument is the run's command line; the switch names the folder the proposal is
    // built from, which becomes original\Product below.
    InstallerSession run(ReadFixtureInstaller("plain"), "",
                         "-originalsourcedirlocation " + original.Path());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), original / "Product");

    // Cancel answered Yes ends the run as a user exit, the case in which the joined copy must
    // still remove itself.
    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    // The removal runs from a batch in the temporary folder once the program has ended.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.SourceFolder() + "\\setup.exe"); }));
    EXPECT_TRUE(WaitUntil([&] { return run.TempLeftovers().empty(); })) << run.TempLeftovers();
    // The run was cancelled on the destination page, so the proposed folder was never created.
    EXPECT_FALSE(PathExists(original / "Product"));
}

TEST(InstallerRun, APictureThatIsNoBitmapLeavesTheBackgroundWithoutIt)
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("licence"));
    // Points the background picture at a text file in the archive, which unpacks but is not a
    // bitmap.
    ASSERT_TRUE(parts.Replace("default.rvx", "art\\back.bmp", "art\\note.txt"));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);

    ScreenImage background = BackgroundImage(run);
    ASSERT_FALSE(background.Empty());
    // Where the bitmap's frame would be, the gradient shows through.
    int x = (background.Width() - 64) / 2;
    int y = (background.Height() - 48) / 2;
    // Neither the frame's colour nor anything else: the pixel must equal the last on-screen column
    // in the same row, since the gradient's colour depends only on the row.
    EXPECT_NE(background.At(x, y), RGB(20, 60, 70));
    EXPECT_EQ(background.At(x, y), background.At(LastColumnOnScreen(background), y));
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(InstallerRun, UseBackgroundMustBeUpperCaseTrue)
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("licence"));
    // Only the exact upper-case value turns the background on; with "true" no background window
    // appears.
    ASSERT_TRUE(parts.Replace("default.rvx", "UseBackground = TRUE", "UseBackground = true"));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    // An empty image means no window with the background title was found.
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
    // Skips rows at the bottom that the screen does not show, so the last row checked is a painted
    // one.
    while (lastOnScreen > 0 && background.At(x, lastOnScreen) == CLR_INVALID)
        --lastOnScreen;
    // Checks the top two rows, a third and a half of the way down, and the last row on screen.
    for (int y : {0, 1, height / 3, height / 2, lastOnScreen}) {
        SCOPED_TRACE(y);
        // The blue falls linearly and is truncated: with a height of 768, row 384 gives 255 −
        // 127.5, which is 127.
        int blue = static_cast<int>(255 - 255.0 * y / height);
        EXPECT_EQ(background.At(x, y), RGB(0, 0, blue));
    }
    EXPECT_EQ(background.At(x, 0), RGB(0, 0, 255));
    // The background's taskbar button and the wizard's title bar show the program's icons.
    EXPECT_EQ("", ProgramIconsMismatch(BackgroundWindow(run), FixtureInstallerPath("gradient")));
    EXPECT_EQ("", ProgramIconsMismatch(wizard, FixtureInstallerPath("gradient")));
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Wizard, PagesWithoutLicenceAndWithAChangeableDestination)
{
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    EXPECT_TRUE(BackgroundImage(run).Empty()) << "the project asks for no background";
    // The Welcome page has no Back button and none of the destination controls.
    EXPECT_FALSE(Shown(wizard, IDC_BACK));
    EXPECT_TRUE(Shown(wizard, IDC_NEXT));
    EXPECT_TRUE(Shown(wizard, IDC_CANCEL));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_FALSE(Shown(wizard, IDC_BROWSE));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_FRAME));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Setup installs Quarrix Test on this computer.\n\nClick Next to continue.");
    EXPECT_EQ(Text(wizard, IDC_NEXT), "Next >");
    EXPECT_EQ(Text(wizard, IDC_CANCEL), "Cancel");

    // An empty result means no overlapping controls and no text that does not fit; the check
    // itself is tested further down.
    EXPECT_EQ(LayoutProblems(wizard), "");

    // The licence page is skipped both ways.
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    EXPECT_EQ(LayoutProblems(wizard), "");
    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_EQ(Text(wizard, IDC_BACK), "< Back");
    EXPECT_TRUE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_TRUE(Shown(wizard, IDC_DEST_FRAME));
    EXPECT_EQ(Text(wizard, IDC_DEST_FRAME), "Destination folder");
    EXPECT_TRUE(Shown(wizard, IDC_BROWSE));
    EXPECT_TRUE(Enabled(wizard, IDC_BROWSE));
    EXPECT_EQ(Text(wizard, IDC_BROWSE), "Browse...");
    // No ES_READONLY style: this project lets the destination be edited.
    EXPECT_FALSE(GetWindowLongA(GetDlgItem(wizard, IDC_DEST_EDIT), GWL_STYLE) & ES_READONLY);
    // The field shows the proposal that the session expects to install into.
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), run.Destination());
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Setup installs Quarrix Test in the folder below.");
    ASSERT_TRUE(Press(wizard, "< Back", kWelcome));
    EXPECT_FALSE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    // The Ready text ends with the destination plus a trailing backslash.
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT),
              "Setup is ready to install Quarrix Test.\n\nDestination: " + run.Destination() + "\\");
    EXPECT_EQ(Text(wizard, IDC_NEXT), "Install");
    ASSERT_TRUE(Press(wizard, "< Back", kDestination));
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), run.Destination());
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    // Reaching Ready checks the destination, and that check must not create the folder.
    EXPECT_FALSE(run.DestinationExists()) << "checking the destination creates nothing";
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Wizard, PagesWithLicenceAndAFixedDestination)
{
    InstallerSession run(ReadFixtureInstaller("licence"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    SaveScreenshot(wizard, "wizard-0-welcome");
    EXPECT_EQ(LayoutProblems(wizard), "");

    ASSERT_TRUE(Press(wizard, "Next >", kLicence));
    EXPECT_EQ(Text(wizard, IDC_NEXT), "I Agree");
    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Please read the license of Quarrix Test.");
    // On the licence page the runtime control is the licence box.
    HWND licence = GetDlgItem(wizard, IDC_RUNTIME_CONTROL);
    ASSERT_NE(licence, (HWND)NULL);
    EXPECT_TRUE(IsWindowVisible(licence));
    // A read-only edit control, so the typing below cannot change the licence.
    EXPECT_TRUE(GetWindowLongA(licence, GWL_STYLE) & ES_READONLY);
    EXPECT_EQ(ControlText(licence), "LICENSE OF Quarrix Test\n\n1. Use it well.\n2. Keep this notice.");
    SaveScreenshot(wizard, "wizard-1-licence");
    EXPECT_EQ(LayoutProblems(wizard), "");
    // Typing into the box changes nothing.
    TypeText(licence, "x");
    EXPECT_EQ(ControlText(licence), "LICENSE OF Quarrix Test\n\n1. Use it well.\n2. Keep this notice.");
    // What the dialog manager sends for Enter without a default button.
    DWORD_PTR result;
    // Sent directly with a 10-second limit and SMTO_ABORTIFHUNG, so a hung wizard fails the
    // assertion instead of blocking. The wizard must stay on the licence page with its text
    // unchanged.
    ASSERT_TRUE(SendMessageTimeoutA(wizard, WM_COMMAND, IDOK, 0, SMTO_ABORTIFHUNG, 10000, &result));
    EXPECT_EQ(WindowText(wizard), kLicence);
    EXPECT_EQ(ControlText(licence), "LICENSE OF Quarrix Test\n\n1. Use it well.\n2. Keep this notice.");

    ASSERT_TRUE(Press(wizard, "< Back", kWelcome));
    // IsWindow is false: Back destroys the handle, rather than just hiding it.
    EXPECT_FALSE(IsWindow(licence)) << "Back removes the licence box";
    EXPECT_EQ(Text(wizard, IDC_NEXT), "Next >");
    ASSERT_TRUE(Press(wizard, "Next >", kLicence));
    ASSERT_TRUE(Press(wizard, "I Agree", kDestination));
    // The destination page has no runtime control, so the licence box is gone once more.
    EXPECT_EQ(GetDlgItem(wizard, IDC_RUNTIME_CONTROL), (HWND)NULL);
    HWND field = GetDlgItem(wizard, IDC_DEST_EDIT);
    EXPECT_TRUE(IsWindowVisible(field));
    EXPECT_TRUE(GetWindowLongA(field, GWL_STYLE) & ES_READONLY);
    EXPECT_TRUE(Shown(wizard, IDC_BROWSE));
    // Browse is shown but disabled, so pressing it must fail.
    EXPECT_FALSE(Enabled(wizard, IDC_BROWSE));
    EXPECT_FALSE(PressButton(wizard, "Browse..."));
    EXPECT_EQ(ControlText(field), run.Destination());
    // Typing into the read-only field leaves the fixed destination as it was.
    TypeText(field, "D:\\Elsewhere");
    EXPECT_EQ(ControlText(field), run.Destination()) << "the destination cannot be edited";
    SaveScreenshot(wizard, "wizard-2-destination");
    EXPECT_EQ(LayoutProblems(wizard), "");

    ASSERT_TRUE(Press(wizard, "< Back", kLicence));
    // Going back makes a new licence box.
    EXPECT_NE(GetDlgItem(wizard, IDC_RUNTIME_CONTROL), (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "I Agree", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    SaveScreenshot(wizard, "wizard-3-ready");
    EXPECT_EQ(LayoutProblems(wizard), "");

    SaveScreenshot(BackgroundWindow(run), "background-with-wizard");
    ScreenImage background = BackgroundImage(run);
    ASSERT_FALSE(background.Empty());
    SaveScreenshot(BackgroundWindow(run), "background");
    // TopColor 703810 is the COLORREF 0x703810; the bitmap is centred, its frame at its edge.
    EXPECT_EQ(background.At(LastColumnOnScreen(background), 0), RGB(0x10, 0x38, 0x70));
    // The top-left corner of the centred 64×48 bitmap, which must show its frame colour.
    EXPECT_EQ(background.At((background.Width() - 64) / 2, (background.Height() - 48) / 2),
              RGB(20, 60, 70));
    CancelAndExpectNothingLeft(run, wizard);
}

TEST(Wizard, CancelAnsweredNoStaysAndYesEndsWithNothingLeftOnEveryPage)
{
    // nextLabels[i] takes the wizard from pages[i] to pages[i+1]. There are three labels for four
    // pages because the last page is only reached, never left.
    const char* const pages[] = {kWelcome, kLicence, kDestination, kReady};
    const char* const nextLabels[] = {"Next >", "I Agree", "Next >"};
    // Each page gets its own session: the helper cancels with Yes and ends the run.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(pages[page]);
        InstallerSession run(ReadFixtureInstaller("licence"));
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        for (int step = 0; step < page; ++step)
            ASSERT_TRUE(Press(wizard, nextLabels[step], pages[step + 1]));

        ASSERT_TRUE(PressButton(wizard, "Cancel"));
        // No must keep the wizard on the same page and visible; the helper then cancels again and
        // answers Yes.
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

    // An existing file, so a path below it can never be created.
    std::string aFile = run.SourceFolder() + "\\setup.exe";
    // Each of these must bring the same message, and the field must keep exactly what was typed.
    const std::string refused[] = {
        "",
        "Product",
        "relative\\Product",
        "\\Product",                 // the current drive's root: still relative to a drive
        aFile + "\\Product",         // below a file
    };
    for (const std::string& destination : refused) {
        SCOPED_TRACE(destination);
        TypeText(field, destination);
        // Makes sure the typing took hold, so that a wrong message cannot come from a field that
        // was never set.
        ASSERT_EQ(ControlText(field), destination);
        ASSERT_TRUE(PressButton(wizard, "Next >"));
        std::string text;
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
        EXPECT_EQ(text, "Please enter the full path of a folder to install in.");
        EXPECT_EQ(WindowText(wizard), kDestination);
        EXPECT_EQ(ControlText(field), destination);
    }

    // Two levels that do not exist yet; they are created on trial when Next checks the
    // destination.
    std::string chosen = run.SourceFolder() + "\\Other Place\\Deep";
    TypeText(field, chosen);
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    // Even the outer new folder must be gone, not just the innermost one.
    EXPECT_FALSE(PathExists(run.SourceFolder() + "\\Other Place"))
        << "the trial creation is removed again";
    ASSERT_TRUE(Press(wizard, "< Back", kDestination));
    EXPECT_EQ(ControlText(field), chosen);
    CancelAndExpectNothingLeft(run, wizard);
    // The source folder holds only the installer again: no trial folders and no leftovers.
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
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    // On the Finish page Back is still shown, but disabled.
    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    // Nothing on the Finish page undoes the installation (see paths_e2e_test.cpp).
    EXPECT_FALSE(Enabled(wizard, IDC_CANCEL));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Quarrix Test has been installed.");
    SaveScreenshot(wizard, "wizard-4-finish");
    EXPECT_EQ(LayoutProblems(wizard), "");

    ASSERT_TRUE(PressButton(wizard, "Finish"));
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_EQ(ListFiles(run.Destination()), "docs note.txt readme.txt Uninstall.exe");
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
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    // While this box is open the installation waits, so the page below can be inspected mid-copy.
    HWND box = WaitForMessageBox(run.ProcessId(), run.SetupCaption(), kPageTimeoutMs);
    ASSERT_NE(box, (HWND)NULL);

    EXPECT_TRUE(Shown(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_NEXT));
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Please wait while Setup installs Quarrix Test.");
    // The name line still shows docs\guide.txt, the last file copied before the failing third one.
    const std::string lastFile = run.Destination() + "\\docs\\guide.txt";
    // The four runtime controls of the Installing page, each given by class name and text.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"msctls_progress32", "Progress"},
        {"Static", "Installation progress"},
        {"Button", "Copying file"},
        {"Static", lastFile},
    };
    std::vector<std::pair<std::string, std::string>> controls = RuntimeControls(wizard);
    // Both sides are sorted, so the order of the children plays no part in the comparison.
    std::sort(controls.begin(), controls.end());
    std::vector<std::pair<std::string, std::string>> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(controls, sorted);
    HWND bar = FindWindowExA(wizard, NULL, "msctls_progress32", NULL);
    DWORD_PTR position = 0;
    // SMTO_ABORTIFHUNG with a 10-second limit makes a hung wizard fail here instead of blocking
    // the test.
    ASSERT_TRUE(SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 10000, &position));
    // Two of the three files are copied; the archive's other entries count in the total too.
    EXPECT_GT(position, 0u);
    // Copying moves the bar no further than 82; the steps after it fill the rest.
    EXPECT_LT(position, 82u);
    SaveScreenshot(wizard, "wizard-4-installing");
    EXPECT_EQ(LayoutProblems(wizard), "");

    ASSERT_TRUE(PressButton(box, "OK"));
    // The message after the roll-back has the same caption.
    ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));
    ASSERT_TRUE(run.ToldUndone(false));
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
    // Swaps the catalogue's instruction for one of about 140 characters; the browser must then
    // show it whole, as the check below requires.
    ASSERT_TRUE(parts.Replace("Translations.ini", "SELECT_DIRECTORY=Select the folder to install in:",
                              "SELECT_DIRECTORY=" + instruction));
    InstallerSession run(parts.Build());
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    HWND field = GetDlgItem(wizard, IDC_DEST_EDIT);

    // The browser starts at the folder in the field, or the nearest one above it that exists.
    const std::string chosen = run.SourceFolder() + "\\Parent\\Product";
    ASSERT_TRUE(CreateDirectoryA((run.SourceFolder() + "\\Parent").c_str(), NULL));
    TypeText(field, run.SourceFolder() + "\\Parent\\Sub\\Product");
    // Cancel first, which must leave the field alone; then OK, which sets it. The field is checked
    // only after both.
    for (const char* answer : {"Cancel", "OK"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(PressButton(wizard, "Browse..."));
        HWND browser = OtherWindowOf(run, wizard);
        ASSERT_NE(browser, (HWND)NULL);
        EXPECT_TRUE(HasChildWithText(browser, instruction));
        bool newFolder = false;
        // Looks for any child whose text contains "New Folder".
        for (HWND child = GetWindow(browser, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            newFolder = newFolder || ControlText(child).find("New Folder") != std::string::npos;
        EXPECT_TRUE(newFolder) << "the browser can make a new folder";
        ASSERT_TRUE(PressButton(browser, answer));
        ASSERT_TRUE(WaitForWindowGone(browser, kPageTimeoutMs));
    }
    // The field is updated after the browser closes, so it is polled.
    ASSERT_TRUE(WaitUntil([&] { return ControlText(field) == chosen; })) << ControlText(field);
    EXPECT_EQ(WindowText(wizard), kDestination);
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(Press(wizard, "< Back", kDestination));
    EXPECT_EQ(ControlText(field), chosen);
    CancelAndExpectNothingLeft(run, wizard);
    // Choosing a folder and going to Ready creates nothing at that path.
    EXPECT_FALSE(PathExists(chosen));
    // RemoveDirectoryA removes only an empty folder, which is the state the checks above expect.
    RemoveDirectoryA((run.SourceFolder() + "\\Parent").c_str());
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
    ASSERT_TRUE(Press(wizard, "Install", kInstalling));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    // Uninstall.exe here is still the folder made above, listed beside the copied files.
    EXPECT_EQ(ListFiles(run.Destination()), "docs note.txt readme.txt Uninstall.exe");

    ASSERT_TRUE(PressButton(wizard, "Finish"));
    std::string text;
    ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
    EXPECT_EQ(text, "Setup could not write the uninstaller.");
    ASSERT_TRUE(run.ToldUndone(false));
    // A third message would keep the program from ending.
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_EQ(run.TempLeftovers(), "");
    // The destination and the folder it held were there before the run, so the roll-back keeps
    // them and removes everything else.
    EXPECT_EQ(ListFiles(run.Destination()), "Uninstall.exe") << "only what was there before stays";
}


namespace {

// Waits until the control of the wizard (or the wizard's licence box, id 1234) has the focus.
bool FocusComesTo(HWND wizard, int id)
{
    // Compares the wizard's focus window with the child that has that id.
    return WaitUntil([&] { return FocusOf(wizard) == GetDlgItem(wizard, id); });
}

// Types text as keys into the control that has the focus.
::testing::AssertionResult TypeKeys(HWND wizard, const std::string& text)
{
    // Posts one WM_CHAR per byte to the focused control, with a repeat count of 1. The cast keeps
    // bytes above 127 from turning into negative values.
    HWND focus = FocusOf(wizard);
    if (!focus)
        return ::testing::AssertionFailure() << "no window has the keyboard focus";
    for (char c : text)
        PostMessageA(focus, WM_CHAR, static_cast<unsigned char>(c), 1);
    // Waits until the control holds at least as many characters as were typed; shorter means that
    // keys were lost.
    if (!WaitUntil([&] { return ControlText(focus).size() >= text.size(); }))
        return ::testing::AssertionFailure() << "typed " << text << ", got " << ControlText(focus);
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Wizard, TheLayoutCheckFindsOverlapsAndTextsThatDoNotFit)
{
    // A plain popup window in the test's own process, so the layout check can be tried on known
    // rectangles.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, NULL, NULL, NULL, NULL);
    ASSERT_NE(window, (HWND)NULL);
    CreateWindowExA(0, "STATIC", "fits", WS_CHILD | WS_VISIBLE, 10, 10, 100, 40, window, NULL, NULL, NULL);
    // The group box at 5,60 (300×100) encloses the edit at 20,90, and containment inside a frame
    // must not count as an overlap.
    CreateWindowExA(0, "BUTTON", "Frame", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 60, 300, 100, window, NULL, NULL,
                    NULL);
    CreateWindowExA(0, "EDIT", "held by the frame", WS_CHILD | WS_VISIBLE, 20, 90, 100, 20, window, NULL, NULL,
                    NULL);
    // A check box whose text wraps onto the lines it has fits; one line of it does not.
    CreateWindowExA(0, "BUTTON", "Open documents of this type with the product", WS_CHILD | WS_VISIBLE |
                    BS_AUTOCHECKBOX | BS_MULTILINE | BS_TOP, 310, 60, 75, 80, window, NULL, NULL, NULL);
    // Nothing is wrong yet. The wrapping check box starts at x 310, right of the frame's edge at
    // 305.
    EXPECT_EQ(LayoutProblems(window), "");
    // 16 pixels hold only one line, too little for this text even with BS_MULTILINE.
    CreateWindowExA(0, "BUTTON", "A check box text cut at its one line", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX |
                    BS_MULTILINE, 130, 10, 75, 16, window, NULL, NULL, NULL);
    // "fits" covers x 10 to 110 and y 10 to 50; this label covers x 100 to 180 and y 30 to 50, so
    // the two overlap.
    CreateWindowExA(0, "STATIC", "overlapping", WS_CHILD | WS_VISIBLE, 100, 30, 80, 20, window, NULL, NULL, NULL);
    // 40 pixels are far too narrow for this label.
    CreateWindowExA(0, "BUTTON", "A label far too long for its button", WS_CHILD | WS_VISIBLE, 320, 10, 40, 20,
                    window, NULL, NULL, NULL);
    const std::string problems = LayoutProblems(window);
    EXPECT_NE(problems.find("Static \"fits\" overlaps Static \"overlapping\"\n"), std::string::npos) << problems;
    EXPECT_NE(problems.find("Button \"A label far too long for its button\" does not fit: needs "), std::string::npos)
        << problems;
    // The frame must not be reported at all.
    EXPECT_EQ(problems.find("Frame"), std::string::npos) << problems;
    EXPECT_NE(problems.find("Button \"A check box text cut at its one line\" does not fit: needs "), std::string::npos)
        << problems;
    EXPECT_EQ(problems.find("Open documents"), std::string::npos) << problems;
    // Destroying the popup destroys its child controls too.
    DestroyWindow(window);
}

TEST(Wizard, TheKeyboardAloneInstallsAndUninstalls)
{
    // The sample's own catalogue gives every button and the field's frame a mnemonic.
    SampleLeftovers sample;
    InstallerSession run(ReadFixtureInstaller("sample"));
    // The sample carries its own catalogue, so its captions differ from the plain fixture's.
    HWND wizard = run.WaitForWizard("Quarrix Notes Setup - Welcome");
    ASSERT_NE(wizard, (HWND)NULL);
    EXPECT_NE(WaitForWindow(run.ProcessId(), "Quarrix Notes Setup", kPageTimeoutMs), (HWND)NULL)
        << "the background's title names the product";
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    // The true flag is what the Alt mnemonics here are pressed with (N for Next, B for Back, A for
    // I Agree).
    ASSERT_TRUE(PressKey(wizard, 'N', true));
    ASSERT_TRUE(WaitForWindowText(wizard, "Quarrix Notes Setup - License Agreement", kPageTimeoutMs));

    // I Agree has the focus; Tab goes on to Cancel and round to the licence box, whose text the
    // keyboard scrolls, and Enter there still accepts.
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    ASSERT_TRUE(PressKey(wizard, VK_TAB));
    ASSERT_TRUE(FocusComesTo(wizard, IDC_CANCEL));
    ASSERT_TRUE(PressKey(wizard, VK_TAB));
    ASSERT_TRUE(FocusComesTo(wizard, IDC_RUNTIME_CONTROL));
    // Page Down scrolls the licence box, which must still let the Enter that follows accept.
    ASSERT_TRUE(PressKey(wizard, VK_NEXT));
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitForWindowText(wizard, "Quarrix Notes Setup - Choose Destination Location", kPageTimeoutMs));

    // The field has the focus with its text selected, so typing replaces it; Alt+B goes back
    // and the focus does not stay on a hidden button.
    ASSERT_TRUE(FocusComesTo(wizard, IDC_DEST_EDIT));
    // Starting values that no real selection has, so the check fails if EM_GETSEL fills in
    // nothing.
    DWORD start = 1, end = 0;
    SendMessageA(GetDlgItem(wizard, IDC_DEST_EDIT), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // A selection from 0 to the text's length means the whole text is selected.
    EXPECT_EQ(end, Text(wizard, IDC_DEST_EDIT).size());
    // Typing replaces the selected proposal, and here it types the very same path back.
    ASSERT_TRUE(TypeKeys(wizard, run.Destination()));
    EXPECT_EQ(Text(wizard, IDC_DEST_EDIT), run.Destination());
    ASSERT_TRUE(PressKey(wizard, 'B', true));
    ASSERT_TRUE(WaitForWindowText(wizard, "Quarrix Notes Setup - License Agreement", kPageTimeoutMs));
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    ASSERT_TRUE(PressKey(wizard, 'A', true));
    ASSERT_TRUE(WaitForWindowText(wizard, "Quarrix Notes Setup - Choose Destination Location", kPageTimeoutMs));
    ASSERT_TRUE(FocusComesTo(wizard, IDC_DEST_EDIT));
    // Enter in the field presses Next.
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitForWindowText(wizard, "Quarrix Notes Setup - Ready to Install", kPageTimeoutMs));
    EXPECT_EQ(Text(wizard, IDC_NEXT), "&Install");
    EXPECT_NE(Text(wizard, IDC_PAGE_TEXT).find(run.Destination() + "\\"), std::string::npos)
        << Text(wizard, IDC_PAGE_TEXT);

    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitForWindowText(wizard, "Quarrix Notes Setup - Installation Complete", kPageTimeoutMs));
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT)) << "Finish has the focus once the installation ends";
    EXPECT_EQ(Text(wizard, IDC_NEXT), "&Finish");
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(run.Ended());
    EXPECT_TRUE(PathExists(run.Destination() + "\\Uninstall.exe"));

    // The uninstaller: Enter answers its question (Yes) and closes its window at the end.
    ScratchFolder temp;
    ChildProcess uninstaller;
    // The uninstaller gets TMP and TEMP in a scratch folder of its own.
    ASSERT_TRUE(uninstaller.Start("\"" + run.Destination() + "\\Uninstall.exe\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    // The question and the status window share this caption, so the question must be gone before
    // the status window is looked for.
    HWND question = WaitForWindow(uninstaller.Id(), "Quarrix Notes Uninstall", kPageTimeoutMs);
    ASSERT_NE(question, (HWND)NULL);
    ASSERT_TRUE(PressKey(question, VK_RETURN));
    ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));
    HWND status = WaitForWindow(uninstaller.Id(), "Quarrix Notes Uninstall", kPageTimeoutMs);
    ASSERT_NE(status, (HWND)NULL);
    // The end of the uninstall: OK shown and holding the focus.
    ASSERT_TRUE(WaitUntil([&] { return Shown(status, IDOK) && FocusOf(status) == GetDlgItem(status, IDOK); }));
    EXPECT_EQ(ControlText(GetDlgItem(status, IDC_STATUS_TEXT)), "Quarrix Notes has been removed from your computer.");
    DWORD_PTR position = 0;
    ASSERT_TRUE(SendMessageTimeoutA(GetDlgItem(status, IDC_STATUS_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG,
                                    10000, &position));
    EXPECT_EQ(position, 100u);
    EXPECT_EQ(LayoutProblems(status), "");
    SaveScreenshot(status, "uninstaller-end");
    ASSERT_TRUE(PressKey(status, VK_RETURN));
    // Starts non-zero, so exit code 0 must really come from the process.
    DWORD exitCode = 1;
    ASSERT_TRUE(uninstaller.WaitForExit(kPageTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    // Polled, because the destination may disappear only after the uninstaller has exited.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.Destination()); }));
}

namespace {

const char kTasksDestination[] = "Quarrix Tasks Installer - Choose Destination Location";
const char kTasksPage[] = "Quarrix Tasks Installer - Tasks";
const char kTasksReady[] = "Quarrix Tasks Installer - Ready to Install";
// The product's registry key and, below it, the installer's record of the installation; the paths
// use forward slashes, as elsewhere in these tests.
const char kTasksKey[] = "Software/Quarrix Tasks";
const char kTasksRecord[] = "Software/Quarrix Setup/Installations/Quarrix Tasks";

// The tasks page's check boxes in their order on the page.
std::vector<HWND> TaskBoxes(HWND wizard)
{
    std::vector<HWND> boxes;
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Takes visible runtime controls whose button type, masked out of the style, is an auto
        // check box; they come in the order of the wizard's children.
        if (GetDlgCtrlID(child) == IDC_RUNTIME_CONTROL && IsWindowVisible(child) &&
            (GetWindowLongA(child, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX)
            boxes.push_back(child);
    }
    return boxes;
}

bool Checked(HWND box)
{
    DWORD_PTR state = 0;
    // False when the message times out or the box is in any state other than checked.
    return SendMessageTimeoutA(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 10000, &state) && state == BST_CHECKED;
}

// The fixture's two tasks' boxes are shown, checked as given.
::testing::AssertionResult TasksChecked(HWND wizard, bool notes, bool assoc)
{
    // Any count other than two fails, and the message reports the count.
    const std::vector<HWND> boxes = TaskBoxes(wizard);
    if (boxes.size() != 2)
        return ::testing::AssertionFailure() << boxes.size() << " task boxes";
    if (Checked(boxes[0]) != notes || Checked(boxes[1]) != assoc)
        return ::testing::AssertionFailure() << "notes " << Checked(boxes[0]) << ", assoc " << Checked(boxes[1]);
    return ::testing::AssertionSuccess();
}

}  // namespace

// The tasks page comes after the destination page: a check box for each task, checked as its
// default says, chosen by keyboard; what the chosen tasks do is done and the rest is not, the
// record keeps the choice, and the next run of the wizard offers it again.
TEST(Wizard, TheTasksPageChoosesByKeyboardWhatTheInstallationDoes)
{
    InstallerSession run(ReadFixtureInstaller("tasks"));
    HWND wizard = run.WaitForWizard("Quarrix Tasks Installer - Welcome");
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitForWindowText(wizard, kTasksDestination, kPageTimeoutMs));
    // Enter on the destination page goes on to the Tasks page.
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitForWindowText(wizard, kTasksPage, kPageTimeoutMs));
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Choose what Setup does for Quarrix Tasks.");
    EXPECT_FALSE(Shown(wizard, IDC_DEST_EDIT));
    const std::vector<HWND> boxes = TaskBoxes(wizard);
    // The project's defaults: notes checked, association not checked.
    ASSERT_TRUE(TasksChecked(wizard, true, false));
    EXPECT_EQ("Install the &notes", ControlText(boxes[0]));
    EXPECT_EQ("&Open .qxt files with Quarrix Tasks", ControlText(boxes[1]));
    SaveScreenshot(wizard, "wizard-3-tasks");
    EXPECT_EQ(LayoutProblems(wizard), "");

    // Next has the focus; Alt+O checks the second box, Tab goes round to the first and Space
    // clears it.
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    // Alt+O is the second box's mnemonic and checks it.
    ASSERT_TRUE(PressKey(wizard, 'O', true));
    EXPECT_TRUE(WaitUntil([&] { return Checked(boxes[1]); }));
    // Up to six Tab presses, each of which must move the focus. Reaching the second box before the
    // first fails, so the tab order must run to the first box first.
    for (int presses = 0; FocusOf(wizard) != boxes[0]; ++presses) {
        ASSERT_LT(presses, 6) << "Tab never reaches the first box";
        const HWND before = FocusOf(wizard);
        ASSERT_TRUE(PressKey(wizard, VK_TAB));
        ASSERT_TRUE(WaitUntil([&] { return FocusOf(wizard) != before; }));
        ASSERT_NE(FocusOf(wizard), boxes[1]) << "Tab reaches the first box before the second";
    }
    // Space clears the focused first box.
    ASSERT_TRUE(PressKey(wizard, VK_SPACE));
    EXPECT_TRUE(WaitUntil([&] { return !Checked(boxes[0]); }));

    // Back and on again: the choice stays.
    ASSERT_TRUE(Press(wizard, "< Back", kTasksDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kTasksPage));
    // The choice stays after Back and Next: notes cleared, association checked.
    EXPECT_TRUE(TasksChecked(wizard, false, true));
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitForWindowText(wizard, kTasksReady, kPageTimeoutMs));
    // The Ready page shows no task boxes.
    EXPECT_TRUE(TaskBoxes(wizard).empty());
    ASSERT_TRUE(FocusComesTo(wizard, IDC_NEXT));
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    ASSERT_TRUE(run.Ended());

    const std::string product = run.Destination();
    EXPECT_TRUE(PathExists(product + "\\readme.txt"));
    // The notes task was cleared, so neither its file nor its link may exist; the association task
    // was chosen, so its registry values must.
    EXPECT_FALSE(PathExists(product + "\\note.txt"));
    EXPECT_FALSE(PathExists(product + "\\Notes.lnk"));
    EXPECT_EQ("yes", ReadRegistryValue(HKEY_LOCAL_MACHINE, kTasksKey, "Associated").data);
    EXPECT_EQ("Quarrix.Tasks.Document", ReadRegistryValue(HKEY_LOCAL_MACHINE, "Software/Classes/.qxt", "").data);
    // The record keeps the choice: the cleared task with a leading '!' and the chosen one bare.
    EXPECT_EQ("!notes,assoc", ReadRegistryValue(HKEY_LOCAL_MACHINE, kTasksRecord, "Tasks").data);

    // The next run of the installation offers the choice made, not the project's defaults.
    {
        // A second session over the same prefix must offer the recorded choice; it is then
        // cancelled with Yes.
        InstallerSession again(ReadFixtureInstaller("tasks"));
        HWND next = again.WaitForWizard("Quarrix Tasks Installer - Welcome");
        ASSERT_NE(next, (HWND)NULL);
        ASSERT_TRUE(Press(next, "Next >", kTasksDestination));
        ASSERT_TRUE(Press(next, "Next >", kTasksPage));
        EXPECT_TRUE(TasksChecked(next, false, true));
        ASSERT_TRUE(PressButton(next, "Cancel"));
        ASSERT_TRUE(again.Answer(kSetupCaption, "Yes", nullptr));
        ASSERT_TRUE(again.Ended(ERROR_INSTALL_USEREXIT));
    }

    ASSERT_TRUE(UninstallWithItsUninstaller(product));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kTasksKey));
    // Expected type REG_NONE: the .qxt default value no longer reads back.
    EXPECT_EQ(static_cast<DWORD>(REG_NONE), ReadRegistryValue(HKEY_LOCAL_MACHINE, "Software/Classes/.qxt", "").type);
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kTasksRecord));
}

// The Ready page checks the space again with the tasks chosen: a drive that holds the product
// without its largest task, whose file alone would not fit.
TEST(Wizard, TheReadyPageChecksTheSpaceAgainWithTheChosenTasks)
{
    const std::string disk = SmallDiskFolder("QUARRIX_TASK_DISK");
    if (disk.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    const std::string destination = disk + "\\Product";
    RemoveTree(destination);
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("tasks"));
    archive_test::TestEntry big;
    big.name = "big.bin";
    // 448 KiB of uncompressed noise with seed 7, so its size in the archive is its full size.
    big.content = Noise(448 * 1024, 7);
    big.compressed = false;
    parts.entries.push_back(big);
    // big.bin belongs to the association task, so only choosing that task adds it to the space
    // needed.
    ASSERT_TRUE(parts.Replace("default.rvx", "{notes},%MAINDIR%note.txt",
                              "{assoc},%MAINDIR%big.bin\r\n{notes},%MAINDIR%note.txt"));
    // The project's destination cannot be changed on the page; /D= sets it.
    InstallerSession run(parts.Build(), "", "/D=" + destination);
    HWND wizard = run.WaitForWizard("Quarrix Tasks Installer - Welcome");
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kTasksDestination));
    ASSERT_EQ(destination, Text(wizard, IDC_DEST_EDIT));
    // Without the task, which is not chosen by default, the product fits.
    ASSERT_TRUE(Press(wizard, "Next >", kTasksPage));
    ASSERT_EQ(2u, TaskBoxes(wizard).size());
    // The click is posted and takes effect later, hence the wait that follows.
    PostMessageA(TaskBoxes(wizard)[1], BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return Checked(TaskBoxes(wizard)[1]); }));
    ASSERT_TRUE(Press(wizard, "Next >", kTasksReady));
    ASSERT_TRUE(PressButton(wizard, "Install"));
    std::string text;
    ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
    // rfind with position 0 returns 0 only when the text starts with the prefix.
    EXPECT_EQ(text.rfind("Not enough space: ", 0), 0u) << text;
    EXPECT_EQ(WindowText(wizard), kTasksReady);
    // The refused Install writes nothing.
    EXPECT_FALSE(PathExists(destination));

    ASSERT_TRUE(Press(wizard, "< Back", kTasksPage));
    ASSERT_EQ(2u, TaskBoxes(wizard).size());
    // The second click clears the task again, so the product fits without big.bin.
    PostMessageA(TaskBoxes(wizard)[1], BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !Checked(TaskBoxes(wizard)[1]); }));
    ASSERT_TRUE(Press(wizard, "Next >", kTasksReady));
    ASSERT_TRUE(PressButton(wizard, "Install"));
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    ASSERT_TRUE(PressButton(wizard, kFinish));
    ASSERT_TRUE(run.Ended());
    // No big.bin: the association task was not chosen this time.
    EXPECT_EQ("note.txt Notes.lnk readme.txt Uninstall.exe", ListFiles(destination));
    ScratchFolder logs;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(destination, logs / "uninstall.log"));
}

// A product name long enough to wrap: every page that names it, its licence, its task and its
// Launch box show every label whole, at this DPI (the test runs at 100% and 150%).
TEST(Wizard, ALongProductNameWrapsOnEveryPage)
{
    const std::string name = "Quarrix Professional Document Management and Archiving Suite for Workgroups";
    const std::string caption = name + " Installer - ";
    InstallerSession run(ReadFixtureInstaller("longname"));
    // Every caption is the long name plus " Installer - " plus the page title.
    HWND wizard = run.WaitForWizard((caption + "Welcome").c_str());
    ASSERT_NE(wizard, (HWND)NULL);
    const struct {
        const char* title;
        const char* next;
        const char* screenshot;
    } pages[] = {
        {"Welcome", "Next >", "long-name-0-welcome"},
        {"License Agreement", "I Agree", "long-name-1-licence"},
        {"Choose Destination Location", "Next >", "long-name-2-destination"},
        {"Tasks", "Next >", "long-name-3-tasks"},
        {"Ready to Install", "Install", "long-name-3-ready"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.title);
        ASSERT_TRUE(WaitForWindowText(wizard, caption + page.title, kPageTimeoutMs));
        EXPECT_NE(std::string::npos, Text(wizard, IDC_PAGE_TEXT).find(name)) << Text(wizard, IDC_PAGE_TEXT);
        SaveScreenshot(wizard, page.screenshot);
        EXPECT_EQ(LayoutProblems(wizard), "");
        // Each page's own label leads to the next one; Install on the Ready page starts the
        // installation.
        ASSERT_TRUE(PressButton(wizard, page.next));
    }
    ASSERT_TRUE(WaitUntil([&] { return FinishShown(wizard); }));
    HWND launch = NULL;
    // Looks for the Finish page's Launch box by its text; the last match found is kept.
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ControlText(child) == "Launch " + name)
            launch = child;
    ASSERT_NE(launch, (HWND)NULL);
    EXPECT_NE(std::string::npos, Text(wizard, IDC_PAGE_TEXT).find(name));
    SaveScreenshot(wizard, "long-name-4-finish");
    EXPECT_EQ(LayoutProblems(wizard), "");
    // Esc finishes without starting anything.
    ASSERT_TRUE(PressKey(wizard, VK_ESCAPE));
    ASSERT_TRUE(run.Ended());
    ScratchFolder logs;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), UninstallSilently(run.Destination(), logs / "uninstall.log"));
}

TEST(Wizard, EscapeAsksTheQuitQuestionOnEveryPage)
{
    InstallerSession run(ReadFixtureInstaller("licence"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    const char* const pages[] = {kWelcome, kLicence, kDestination, kReady};
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(WaitForWindowText(wizard, page, kPageTimeoutMs));
        // The title comes first: the key goes in once the page is whole, as a person would press it.
        ASSERT_TRUE(WaitUntilIdle(wizard));
        // On the licence page from inside the box too, which must not swallow the key.
        if (page == kLicence) {
            // From I Agree, two Tabs go to Cancel and then to the licence box.
            ASSERT_TRUE(PressKey(wizard, VK_TAB));
            ASSERT_TRUE(PressKey(wizard, VK_TAB));
            ASSERT_TRUE(FocusComesTo(wizard, IDC_RUNTIME_CONTROL));
        }
        ASSERT_TRUE(PressKey(wizard, VK_ESCAPE));
        std::string question;
        ASSERT_TRUE(run.Answer(kSetupCaption, "No", &question));
        EXPECT_EQ(question, "Do you really want to quit Setup?");
        EXPECT_EQ(WindowText(wizard), page);
        // Enter advances every page but Ready, where it would start the installation.
        if (page != kReady)
            ASSERT_TRUE(PressKey(wizard, VK_RETURN));
    }
    // Esc on the Ready page answered Yes ends the run as a user exit.
    ASSERT_TRUE(PressKey(wizard, VK_ESCAPE));
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_FALSE(run.DestinationExists());
}

// The wizard is an ordinary window: the system menu, minimise and close, and a caption that
// begins with the product's setup name. Closing it asks the quit question, as Cancel does.
TEST(Wizard, IsAnOrdinaryWindowThatAsksBeforeItCloses)
{
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    const LONG style = GetWindowLongA(wizard, GWL_STYLE);
    EXPECT_TRUE((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX) && (style & WS_CAPTION));
    // rfind with position 0 returns 0 only when the caption starts with the prefix.
    EXPECT_EQ(0u, WindowText(wizard).rfind("Quarrix Test Installer - ", 0)) << WindowText(wizard);
    // Its title bar and taskbar button show the setup program's icons.
    EXPECT_EQ("", ProgramIconsMismatch(wizard, FixtureInstallerPath("plain")));
    for (bool altF4 : {false, true}) {
        // The close box and Alt+F4 both come as SC_CLOSE; Alt+F4 by its key.
        if (altF4)
            PostMessageA(wizard, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
        else
            PostMessageA(wizard, WM_SYSCOMMAND, SC_CLOSE, 0);
        std::string question;
        ASSERT_TRUE(run.Answer(kSetupCaption, "No", &question));
        EXPECT_EQ(question, "Do you really want to quit Setup?");
        EXPECT_EQ(WindowText(wizard), kWelcome);
    }
    // Minimised (with the window it sits on, when there is one) and restored.
    HWND owner = GetWindow(wizard, GW_OWNER);
    PostMessageA(wizard, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // Minimising the wizard takes its owner down too, so the owner's state is the one waited for.
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(owner ? owner : wizard) != FALSE; }));
    ShowWindowAsync(owner ? owner : wizard, SW_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(wizard) && !IsIconic(wizard); }));
    PostMessageA(wizard, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_FALSE(run.DestinationExists());
}

// A destination on a drive that is not there: the space line and Next say exactly that.
TEST(Wizard, ADestinationOnAMissingDriveIsToldAsSuch)
{
    const std::string root = MissingDriveRoot();
    InstallerSession run(ReadFixtureInstaller("plain"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    // A path such as Y:\Product, on a drive that does not exist.
    TypeText(GetDlgItem(wizard, IDC_DEST_EDIT), root + "Product");
    ASSERT_TRUE(WaitUntil([&] { return Text(wizard, IDC_SPACE_AVAILABLE) == "Space available: no drive"; }))
        << Text(wizard, IDC_SPACE_AVAILABLE);
    EXPECT_TRUE(Shown(wizard, IDC_SPACE_AVAILABLE));
    ASSERT_TRUE(PressButton(wizard, "Next >"));
    std::string message;
    ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &message));
    // The message names the root, for example "There is no drive Y:\."
    EXPECT_EQ(message, "There is no drive " + root + ".");
    EXPECT_EQ(WindowText(wizard), kDestination);
    PostMessageA(wizard, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_EQ(run.TempLeftovers(), "");
}

TEST(Wizard, ADriveWithoutRoomIsRefusedBeforeAnythingIsWritten)
{
    const std::string disk = SmallDiskFolder();
    if (disk.empty())
        GTEST_SKIP() << "no small file system mounted for this run";
    const std::string destination = disk + "\\Product";
    RemoveTree(destination);
    {
        InstallerSession run(ReadFixtureInstaller("plain"));
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_TRUE(Press(wizard, "Next >", kDestination));
        EXPECT_TRUE(Shown(wizard, IDC_SPACE_REQUIRED));
        // The Required line is shown as soon as the destination page opens.
        EXPECT_EQ(Text(wizard, IDC_SPACE_REQUIRED).rfind("Required: ", 0), 0u) << Text(wizard, IDC_SPACE_REQUIRED);
        TypeText(GetDlgItem(wizard, IDC_DEST_EDIT), destination);
        // Once the field points at the small disk, the Available line shows its free space in KB.
        ASSERT_TRUE(WaitUntil([&] { return Text(wizard, IDC_SPACE_AVAILABLE).rfind("Available: ", 0) == 0 &&
                                           Text(wizard, IDC_SPACE_AVAILABLE).find(" KB") != std::string::npos; }))
            << Text(wizard, IDC_SPACE_AVAILABLE);
        SaveScreenshot(wizard, "wizard-2-destination-full-drive");
        ASSERT_TRUE(PressButton(wizard, "Next >"));
        std::string text;
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
        EXPECT_EQ(text.rfind("Not enough space: ", 0), 0u) << text;
        EXPECT_EQ(WindowText(wizard), kDestination);
        EXPECT_FALSE(PathExists(destination));
        CancelAndExpectNothingLeft(run, wizard);
    }
    // A silent run stops the same way, before any change, and says why in its log.
    ScratchFolder logs;
    const std::string log = logs / "setup.log";
    // Silent, with a log file and the destination set on the command line; no wizard appears, so
    // only the end, the log and the destination are checked.
    InstallerSession run(ReadFixtureInstaller("plain"), "", "/S /LOG=" + log + " /D=" + destination);
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    std::string logText;
    ASSERT_TRUE(ReadWholeFile(log, &logText));
    EXPECT_NE(logText.find("Not enough space: "), std::string::npos) << logText;
    EXPECT_FALSE(PathExists(destination));
    EXPECT_EQ(run.TempLeftovers(), "");
}

// A download damaged in a stored file: the wizard's first pages show while the archive is
// checked, and Install on the Ready page ends the run with the message, 1603 and nothing made.
TEST(Wizard, ADamagedDownloadIsRefusedAtTheReadyPageWithNothingChanged)
{
    std::string installer = ReadFixtureInstaller("plain");
    DWORD size = 0;
    // Gives the offset and size of guide.txt's stored data inside the fixture installer.
    const DWORD at = FixtureEntryData("plain", "guide.txt", &size);
    // Flips the lowest bit of the middle byte of that data: with an offset of 5000 and a size of
    // 40, byte 5020.
    installer[at + size / 2] ^= 0x01;

    InstallerSession run(installer);
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Next >", kDestination));
    ASSERT_TRUE(Press(wizard, "Next >", kReady));
    ASSERT_TRUE(PressButton(wizard, "Install"));
    std::string text;
    ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
    // The damage is reported only when Install is pressed on the Ready page, after the earlier
    // pages have shown normally.
    EXPECT_EQ(text, "The installer is damaged. Download it again.");
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_EQ(run.TempLeftovers(), "");
}
