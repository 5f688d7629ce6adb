// An installer in several languages, run as a person runs it: the language page before the
// others, chosen by keyboard; the wizard, the licence and the uninstaller in the chosen
// language, a key the language lacks in the default's words; /LANG= for silent runs; and the
// display language's choice when nothing else chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/installer_session.h"
#include "e2e/wizard_layout.h"
#include "resources/resource.h"
#include "support/recorded_installation.h"
#include "support/taskbar_icon.h"
#include "support/test_files.h"
#include "support/ui_driver.h"
#include "uninstall/installation_record.h"

using namespace testing_support;

namespace {

const char kAppId[] = "Quarrix Lingo";
const char kLanguagePage[] = "Quarrix Lingo Installer - Choose Language";
const char kGermanWelcome[] = "Quarrix Lingo Installation - Willkommen";
const char kEnglishWelcome[] = "Quarrix Lingo Installer - Welcome";

// The list of the language page.
HWND LanguageList(HWND page)
{
    return FindWindowExA(page, NULL, "ListBox", NULL);
}

// An item of the list, as UTF-8.
std::string ListItem(HWND list, int index)
{
    WCHAR text[256] = L"";
    if (SendMessageW(list, LB_GETTEXTLEN, index, 0) < 256)
        SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    char utf8[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    return utf8;
}

int Selected(HWND list)
{
    return static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
}

// The window in front, with the keyboard focus on control.
bool Activate(HWND window, HWND control)
{
    return WaitUntil([&] {
        if (FocusOf(window) == control)
            return true;
        SetForegroundWindow(window);
        return false;
    });
}

// Next pressed, and the wizard on the page whose caption is title.
::testing::AssertionResult Next(HWND wizard, const std::string& title)
{
    std::string label = ControlText(GetDlgItem(wizard, IDC_NEXT));
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
    if (!PressButton(wizard, label.c_str()))
        return ::testing::AssertionFailure() << "Next cannot be pressed on " << WindowText(wizard);
    if (!WaitForWindowText(wizard, title, kPageTimeoutMs))
        return ::testing::AssertionFailure() << "not " << title << " but " << WindowText(wizard);
    return ::testing::AssertionSuccess();
}

std::string StoreCatalogueText(const std::string& product, const char* key)
{
    char text[1024];
    GetPrivateProfileStringA("Strings", key, "", text, sizeof text,
                             (StoreOfFolder(product) + kStoreCatalogue).c_str());
    return text;
}

class Languages : public ::testing::Test {
protected:
    void SetUp() override { ForgetInstallation(kAppId); }
    void TearDown() override { ForgetInstallation(kAppId); }
};

}  // namespace

TEST_F(Languages, TheKeyboardChoosesGermanAndTheWizardLicenceAndUninstallerSpeakIt)
{
    ScratchFolder logs;
    const std::string log = logs / "setup.log";
    InstallerSession run(ReadFixtureInstaller("languages"), "", "/LOG=\"" + log + "\"");
    HWND page = run.WaitForWizard(kLanguagePage);
    ASSERT_NE(page, (HWND)NULL);
    HWND list = LanguageList(page);
    ASSERT_NE(list, (HWND)NULL);
    // Each language by its own name; the display language (English here) chosen and focused,
    // the page in its words.
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ListItem(list, 0), "English");
    EXPECT_EQ(ListItem(list, 1), "Deutsch");
    EXPECT_EQ(Selected(list), 0);
    EXPECT_EQ(Text(page, IDC_PAGE_TEXT), "Choose the language of Quarrix Lingo's installation:");
    EXPECT_EQ(Text(page, IDC_NEXT), "Next >");
    EXPECT_FALSE(Shown(page, IDC_BACK));
    EXPECT_EQ(LayoutProblems(page), "");
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(page) == list; }));
    SaveScreenshot(page, "wizard-language");

    // Down moves to German, Enter takes it. The page is the active window, as a person's click
    // would make it when another program's window came in front meanwhile.
    ASSERT_TRUE(Activate(page, list));
    ASSERT_TRUE(PressKey(page, VK_DOWN));
    EXPECT_TRUE(WaitUntil([&] { return Selected(list) == 1; }));
    ASSERT_TRUE(PressKey(page, VK_RETURN));

    HWND wizard = run.WaitForWizard(kGermanWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(WaitForWindowText(wizard, kGermanWelcome, kPageTimeoutMs)) << WindowText(wizard);
    EXPECT_EQ(Text(wizard, IDC_NEXT), "&Weiter >");
    EXPECT_EQ(Text(wizard, IDC_CANCEL), "Abbrechen");
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT),
              "Dieses Programm installiert Quarrix Lingo auf diesem Computer.\n\nKlicken Sie auf Weiter.");
    ASSERT_TRUE(Next(wizard, "Quarrix Lingo Installation - Lizenzvertrag"));
    // German's own licence.
    EXPECT_TRUE(WaitUntil([&] {
        return ControlText(GetDlgItem(wizard, IDC_RUNTIME_CONTROL)).find("Die Lizenz von Quarrix Lingo.") == 0;
    })) << ControlText(GetDlgItem(wizard, IDC_RUNTIME_CONTROL));
    EXPECT_EQ(Text(wizard, IDC_NEXT), "&Annehmen");
    ASSERT_TRUE(Next(wizard, "Quarrix Lingo Installation - Zielordner wählen"));
    ASSERT_TRUE(Next(wizard, "Quarrix Lingo Installation - Bereit zur Installation"));
    EXPECT_EQ(Text(wizard, IDC_NEXT), "&Installieren");
    // German has no FINISHED: the default language's text shows.
    ASSERT_TRUE(Next(wizard, "Quarrix Lingo Installation - Installation Complete"));
    EXPECT_TRUE(WaitUntil([&] { return Text(wizard, IDC_NEXT) == "&Fertig stellen"; })) << Text(wizard, IDC_NEXT);
    EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), "Quarrix Lingo wurde installiert.");
    ASSERT_TRUE(PressButton(wizard, "Fertig stellen"));
    ASSERT_TRUE(run.Ended());

    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Language: en")) << AsText(lines);
    EXPECT_TRUE(Logged(lines, "Language: de")) << AsText(lines);
    const std::string product = run.Destination();
    EXPECT_EQ(ListTree(product), "Uninstall.exe readme.txt");
    EXPECT_EQ(RecordValue(kAppId, kRecordLanguage), "de");
    // The uninstaller speaks German: its catalogue is the German one.
    EXPECT_EQ(StoreCatalogueText(product, "UNINSTALLATION_IS_NOW_FINISHED"), "Quarrix Lingo wurde entfernt.");
    EXPECT_EQ(UninstallerCaption(product), "Quarrix Lingo entfernen");
    EXPECT_TRUE(UninstallWithItsUninstaller(product));
    EXPECT_EQ(RecordValue(kAppId, kRecordFolder), "");
    EXPECT_EQ(run.TempLeftovers(), "");
}

TEST_F(Languages, LangChoosesForSilentRunsAndTheDisplayLanguageWhenItNamesNone)
{
    const struct {
        const char* switches;
        const char* language;
        const char* logged;
    } cases[] = {
        {"/LANG=de", "de", nullptr},
        {"/LANG=DE-AT", "de", nullptr},
        {"/LANG=1031", "de", nullptr},
        {"/LANG=ja", "en", "/LANG= names none of the installer's languages: ja"},
        {"", "en", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        ScratchFolder logs;
        const std::string log = logs / "setup.log";
        InstallerSession run(ReadFixtureInstaller("languages"), "",
                             std::string("/S ") + c.switches + " /LOG=\"" + log + "\"");
        ASSERT_TRUE(run.Ended());
        const std::vector<std::string> lines = RunLogLines(log);
        EXPECT_TRUE(Logged(lines, std::string("Language: ") + c.language)) << AsText(lines);
        if (c.logged)
            EXPECT_TRUE(Logged(lines, c.logged)) << AsText(lines);
        const std::string product = run.Destination();
        EXPECT_EQ(RecordValue(kAppId, kRecordLanguage), c.language);
        EXPECT_EQ(StoreCatalogueText(product, "WELCOME"), std::string(c.language) == "de" ? "Willkommen" : "Welcome");
        const std::string uninstallLog = logs / "uninstall.log";
        EXPECT_EQ(UninstallSilently(product, uninstallLog), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_TRUE(Logged(RunLogLines(uninstallLog), std::string("Language: ") + c.language));
        EXPECT_EQ(run.TempLeftovers(), "");
    }
}

TEST_F(Languages, CancelOnTheLanguagePageChangesNothing)
{
    InstallerSession run(ReadFixtureInstaller("languages"));
    HWND page = run.WaitForWizard(kLanguagePage);
    ASSERT_NE(page, (HWND)NULL);
    // A window of its own on the taskbar, with the program's icons, as the wizard's.
    EXPECT_EQ("", ProgramIconsMismatch(page, FixtureInstallerPath("languages")));
    ASSERT_TRUE(PressButton(page, "Cancel"));
    // The quit question names the product.
    ASSERT_TRUE(run.Answer("Quarrix Lingo Installer", "Yes", nullptr));
    EXPECT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_EQ(RecordValue(kAppId, kRecordFolder), "");
    EXPECT_EQ(run.TempLeftovers(), "");
}

TEST_F(Languages, LangLeavesOutTheLanguagePageAndCancelAsksInTheLanguage)
{
    InstallerSession run(ReadFixtureInstaller("languages"), "", "/LANG=de");
    HWND wizard = run.WaitForWizard(kGermanWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(PressButton(wizard, "Abbrechen"));
    std::string question;
    ASSERT_TRUE(run.Answer("Quarrix Lingo Installation", "Yes", &question));
    EXPECT_EQ(question, "Wollen Sie die Installation wirklich abbrechen?");
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_FALSE(run.DestinationExists());
}

// With a German display language the installer chooses German by itself, on the language page
// and in a silent run. ctest runs this case once more with LC_MESSAGES=de_DE.UTF-8 and
// REQUIRE_GERMAN_DISPLAY, where it fails rather than skip when the display language is another.
TEST_F(Languages, DisplayLanguageGermanChoosesGerman)
{
    if (GetUserDefaultUILanguage() != 0x0407) {
        if (GetEnvironmentVariableA("REQUIRE_GERMAN_DISPLAY", NULL, 0))
            FAIL() << "the display language is not German: LC_MESSAGES=de_DE.UTF-8 and its locale are needed";
        GTEST_SKIP() << "the display language is not German";
    }
    {
        InstallerSession run(ReadFixtureInstaller("languages"));
        HWND page = run.WaitForWizard("Quarrix Lingo Installation - Sprache wählen");
        ASSERT_NE(page, (HWND)NULL);
        HWND list = LanguageList(page);
        EXPECT_EQ(Selected(list), 1);
        EXPECT_EQ(Text(page, IDC_PAGE_TEXT), "Wählen Sie die Sprache der Installation von Quarrix Lingo:");
        ASSERT_TRUE(PressButton(page, "Weiter >"));
        HWND wizard = run.WaitForWizard(kGermanWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        EXPECT_EQ(Text(wizard, IDC_NEXT), "&Weiter >");
        // The run ends with the session, before it has changed anything.
    }
    ScratchFolder logs;
    const std::string log = logs / "setup.log";
    InstallerSession run(ReadFixtureInstaller("languages"), "", "/S /LOG=\"" + log + "\"");
    ASSERT_TRUE(run.Ended());
    EXPECT_TRUE(Logged(RunLogLines(log), "Language: de")) << AsText(RunLogLines(log));
    EXPECT_EQ(RecordValue(kAppId, kRecordLanguage), "de");
    EXPECT_EQ(UninstallSilently(run.Destination(), logs / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
}

namespace {

bool Mirrored(HWND window)
{
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

// The first visible window of the process that is not a message box; null on time-out.
HWND FirstWindow(DWORD processId, const char* title = nullptr)
{
    return WaitForWindow(processId, title, kPageTimeoutMs);
}

// The wizard's picture lies in its right half: the page is laid out from the right.
bool PictureOnTheRight(HWND wizard)
{
    RECT page, picture;
    GetWindowRect(wizard, &page);
    GetWindowRect(GetDlgItem(wizard, IDC_PICTURE), &picture);
    return picture.left > (page.left + page.right) / 2;
}

}  // namespace

TEST_F(Languages, ArabicMirrorsTheWizardItsQuestionAndTheUninstaller)
{
    {
        InstallerSession run(ReadFixtureInstaller("arabic"), "", "/LANG=ar");
        HWND wizard = FirstWindow(run.ProcessId());
        ASSERT_NE(wizard, (HWND)NULL);
        ASSERT_TRUE(WaitUntil([&] { return Shown(wizard, IDC_NEXT); }));
        EXPECT_TRUE(Mirrored(wizard));
        EXPECT_TRUE(PictureOnTheRight(wizard));
        SaveScreenshot(wizard, "wizard-arabic");
        // Cancel's question. Wine 8 lays a message box that has an owner out from the left even
        // in a mirrored process, and ignores MB_RIGHT and MB_RTLREADING, so only its answer is
        // checked here; the uninstaller's question, which has no owner, is mirrored below.
        PostMessageA(GetDlgItem(wizard, IDC_CANCEL), BM_CLICK, 0, 0);
        HWND box = NULL;
        ASSERT_TRUE(WaitUntil([&] {
            for (HWND window : VisibleWindowsOf(run.ProcessId()))
                if (window != wizard && !GetDlgItem(window, IDC_NEXT))
                    box = window;
            return box != NULL;
        }));
        ASSERT_TRUE(PressButton(box, "Yes"));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    }
    {
        // The same installer in English is laid out from the left.
        InstallerSession run(ReadFixtureInstaller("arabic"), "", "/LANG=en");
        HWND wizard = run.WaitForWizard(kEnglishWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        EXPECT_FALSE(Mirrored(wizard));
        EXPECT_FALSE(PictureOnTheRight(wizard));
        CancelAndExpectNothingLeft(run, wizard);
    }
    // Installed in Arabic, the uninstaller's question and window are mirrored.
    InstallerSession run(ReadFixtureInstaller("arabic"), "", "/S /LANG=ar");
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(RecordValue(kAppId, kRecordLanguage), "ar");
    ScratchFolder temp;
    ChildProcess uninstaller;
    ASSERT_TRUE(uninstaller.Start("\"" + run.Destination() + "\\Uninstall.exe\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    HWND question = FirstWindow(uninstaller.Id());
    ASSERT_NE(question, (HWND)NULL);
    EXPECT_TRUE(Mirrored(question));
    ASSERT_TRUE(PressButton(question, "Yes"));
    HWND status = WaitForUninstallerWindow(uninstaller.Id());
    ASSERT_NE(status, (HWND)NULL);
    EXPECT_TRUE(Mirrored(status));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(GetDlgItem(status, IDOK)) != FALSE; }));
    SaveScreenshot(status, "uninstaller-arabic");
    ASSERT_TRUE(PressButton(status, "OK"));
    DWORD exitCode = 1;
    ASSERT_TRUE(uninstaller.WaitForExit(kPageTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.Destination()); })) << ListTree(run.Destination());
}
