// An installer in several languages, run as a person runs it: the language page before the
// others, chosen by keyboard; the wizard, the licence and the uninstaller in the chosen
// language, a key the language lacks in the default's words; /LANG= for silent runs; and the
// display language's choice when nothing else chooses. Japanese, Russian and Arabic (the
// sample's catalogues) on a Western Windows: every text of every window read back as the
// catalogue has it, and Arabic laid out from the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
const char kProduct[] = "Quarrix Lingo";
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
    return ::StoreCatalogueText(product, "Strings", key, "");
}

// The fixture's languages in the order of its project, which is the language page's order.
const char* const kTags[] = {"en", "de", "ja", "ru", "ar"};

int IndexOf(const std::string& tag)
{
    return static_cast<int>(std::find(std::begin(kTags), std::end(kTags), tag) - std::begin(kTags));
}

// The language's catalogue as its author wrote it (UTF-8), as make_installers.py put it beside
// the fixture's project: for ja, ru and ar the sample's.
class Catalogue {
public:
    explicit Catalogue(const std::string& tag) : m_tag(tag)
    {
        const std::string source = EnvironmentVariable("E2E_INSTALLERS") + "\\src\\";
        std::string text;
        ReadWholeFile(tag == "en" ? source + "Translations.ini" : source + "lang\\" + tag + ".ini", &text);
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t equals = line.find('=');
            if (equals != std::string::npos && line[0] != '[')
                m_texts[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }

    const std::string& Tag() const { return m_tag; }

    // The key's text as the windows show it: %APPNAME% is the product's name, | a line break.
    std::string operator[](const char* key) const
    {
        const auto found = m_texts.find(key);
        if (found == m_texts.end()) {
            ADD_FAILURE() << m_tag << " has no " << key;
            return key;
        }
        std::string text = found->second;
        for (size_t at; (at = text.find("%APPNAME%")) != std::string::npos;)
            text.replace(at, 9, kProduct);
        std::replace(text.begin(), text.end(), '|', '\n');
        return text;
    }

    // The wizard's caption on the page titled by the key.
    std::string Caption(const char* titleKey) const { return (*this)["SETUP_CAPTION"] + " - " + (*this)[titleKey]; }

private:
    std::string m_tag;
    std::map<std::string, std::string> m_texts;
};

// The tag of the user's display language among the fixture's; English for any other.
std::string DisplayLanguage()
{
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_GERMAN: return "de";
    case LANG_JAPANESE: return "ja";
    case LANG_RUSSIAN: return "ru";
    case LANG_ARABIC: return "ar";
    default: return "en";
    }
}

// text as pattern gives it, where each %s stands for any text.
bool Matches(const std::string& pattern, const std::string& text)
{
    const size_t hole = pattern.find("%s");
    if (hole == std::string::npos)
        return pattern == text;
    if (text.compare(0, hole, pattern, 0, hole) != 0)
        return false;
    const std::string rest = pattern.substr(hole + 2);
    for (size_t from = hole; from <= text.size(); ++from)
        if (Matches(rest, text.substr(from)))
            return true;
    return false;
}

BOOL CALLBACK CollectVisibleText(HWND control, LPARAM texts)
{
    // A picture's text names its resource.
    const LONG type = GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK;
    char className[16] = "";
    GetClassNameA(control, className, sizeof className);
    if (lstrcmpiA(className, "Static") == 0 && (type == SS_BITMAP || type == SS_ICON))
        return TRUE;
    const std::string text = ControlText(control);
    if (IsWindowVisible(control) && !text.empty())
        reinterpret_cast<std::vector<std::string>*>(texts)->push_back(text);
    return TRUE;
}

// What differs between the texts of the window's visible controls, read with WM_GETTEXT, and
// the expected ones (patterns, in any order); empty when each text is one of them and each of
// them is shown.
std::string TextsDiffer(HWND window, std::vector<std::string> expected)
{
    std::vector<std::string> shown;
    EnumChildWindows(window, CollectVisibleText, reinterpret_cast<LPARAM>(&shown));
    std::string problems;
    for (const std::string& text : shown) {
        const auto match = std::find_if(expected.begin(), expected.end(),
                                        [&](const std::string& pattern) { return Matches(pattern, text); });
        if (match == expected.end())
            problems += "shown but not expected: \"" + text + "\"\n";
        else
            expected.erase(match);
    }
    for (const std::string& pattern : expected)
        problems += "expected but not shown: \"" + pattern + "\"\n";
    return problems;
}

// The uninstaller's question for the installation in product, in the catalogue's words.
std::string UninstallQuestion(const Catalogue& texts, const std::string& product)
{
    std::string from = texts["UNINSTALL_FROM"];
    from.replace(from.find("%s"), 2, product);
    return texts["YOU_ARE_ABOUT_TO_UNINSTALL"] + "\n\n" + from;
}

// The label of a message box's button (IDYES, IDNO, ...) in the words of the user's Windows.
std::string ButtonLabel(HWND box, int id)
{
    return ControlText(GetDlgItem(box, id));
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
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(ListItem(list, 0), "English");
    EXPECT_EQ(ListItem(list, 1), "Deutsch");
    EXPECT_EQ(ListItem(list, 2), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // 日本語
    EXPECT_EQ(ListItem(list, 3), "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9");  // Русский
    EXPECT_EQ(ListItem(list, 4), "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9");  // العربية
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

namespace {

// The language page as a person finds it: every language by its own name, the display
// language chosen, and the page in its words; a screenshot as wizard-TAG-0-language.
void ExpectTheLanguagePage(HWND page, const std::string& screenshotTag)
{
    const Catalogue display(DisplayLanguage());
    EXPECT_EQ(WindowText(page), display.Caption("CHOOSE_LANGUAGE"));
    HWND list = LanguageList(page);
    ASSERT_NE(list, (HWND)NULL);
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 5);
    for (const char* tag : kTags)
        EXPECT_EQ(ListItem(list, IndexOf(tag)), Catalogue(tag)["LANGUAGE_NAME"]);
    EXPECT_EQ(Selected(list), IndexOf(display.Tag()));
    EXPECT_EQ(TextsDiffer(page, {display["LANGUAGE_PAGE_TEXT"], display["NEXT"], display["CANCEL"]}), "");
    EXPECT_EQ(LayoutProblems(page), "");
    SaveScreenshot(page, ("wizard-" + screenshotTag + "-0-language").c_str());
}

// From the Welcome page in the catalogue's language through every page to Finish, each page's
// every text read back and compared with the catalogue, its layout checked and a screenshot
// taken (wizard-TAG-N-page); Cancel's question on the way, answered No. Then the uninstaller,
// whose question and window speak the same language, removes everything.
void InstallAndUninstallIn(InstallerSession& run, HWND wizard, const Catalogue& texts)
{
    const std::string tag = texts.Tag();
    auto expectPage = [&](const char* titleKey, const std::vector<std::string>& shown, const char* screenshot) {
        SCOPED_TRACE(titleKey);
        EXPECT_EQ(WindowText(wizard), texts.Caption(titleKey));
        EXPECT_EQ(TextsDiffer(wizard, shown), "");
        EXPECT_EQ(LayoutProblems(wizard), "");
        SaveScreenshot(wizard, ("wizard-" + tag + "-" + screenshot).c_str());
    };
    ASSERT_TRUE(WaitForWindowText(wizard, texts.Caption("WELCOME"), kPageTimeoutMs)) << WindowText(wizard);
    expectPage("WELCOME", {texts["WELCOME_PAGE_TEXT"], texts["NEXT"], texts["CANCEL"]}, "1-welcome");

    ASSERT_TRUE(Next(wizard, texts.Caption("EULA")));
    // The language has no licence of its own: the project's shows.
    const std::string licence = "The licence of Quarrix Lingo.\r\n";
    EXPECT_TRUE(WaitUntil([&] { return ControlText(GetDlgItem(wizard, IDC_RUNTIME_CONTROL)) == licence; }));
    expectPage("EULA", {texts["EULA_PAGE_TEXT"], licence, texts["BACK"], texts["ACCEPT"], texts["CANCEL"]},
               "2-licence");

    ASSERT_TRUE(Next(wizard, texts.Caption("CHOOSE_DESITNATION_LOCATION")));
    expectPage("CHOOSE_DESITNATION_LOCATION",
               {texts["CHOOSEDESTINATION_PAGE_TEXT"], texts["SPACE_REQUIRED"], texts["SPACE_AVAILABLE"],
                texts["DESTINATION_FOLDER"], run.Destination(), texts["BROWSE"], texts["BACK"], texts["NEXT"],
                texts["CANCEL"]},
               "3-destination");

    // Cancel asks in the language, under the product's caption in it; No goes on.
    PostMessageW(GetDlgItem(wizard, IDC_CANCEL), BM_CLICK, 0, 0);
    HWND question = WaitForMessageBox(run.ProcessId(), texts["SETUP_CAPTION"].c_str(), kPageTimeoutMs);
    ASSERT_NE(question, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(question), texts["DO_YOU_REALY_WANT_TO_QUIT"]);
    SaveScreenshot(question, ("wizard-" + tag + "-3-cancel").c_str());
    ASSERT_TRUE(PressButton(question, ButtonLabel(question, IDNO).c_str()));
    ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));

    ASSERT_TRUE(Next(wizard, texts.Caption("START_INSTALLATION")));
    std::string destination = texts["READY_DESTINATION"];
    destination.replace(destination.find("%MAINDIR%"), 9, run.Destination() + "\\");
    expectPage("START_INSTALLATION",
               {texts["STARTINSTALLATION_PAGE_TEXT"] + "\n\n" + destination, texts["BACK"], texts["INSTALL"],
                texts["CANCEL"]},
               "4-ready");

    ASSERT_TRUE(Next(wizard, texts.Caption("FINISHED")));
    ASSERT_TRUE(WaitUntil([&] { return Text(wizard, IDC_NEXT) == texts["FINISH"]; })) << Text(wizard, IDC_NEXT);
    expectPage("FINISHED", {texts["PROGRAM_WAS_SUCCESSFULLY_INSTALLED"], texts["BACK"], texts["FINISH"], texts["CANCEL"]},
               "5-finished");
    EXPECT_FALSE(Enabled(wizard, IDC_BACK));
    EXPECT_FALSE(Enabled(wizard, IDC_CANCEL));
    ASSERT_TRUE(PressButton(wizard, texts["FINISH"].c_str()));
    ASSERT_TRUE(run.Ended());

    EXPECT_EQ(RecordValue(kAppId, kRecordLanguage), tag);
    UninstallerTexts shown;
    shown.screenshots = "uninstaller-" + tag;
    EXPECT_TRUE(UninstallWithItsUninstaller(run.Destination(), &shown));
    EXPECT_EQ(shown.question, UninstallQuestion(texts, run.Destination()));
    EXPECT_EQ(RecordValue(kAppId, kRecordFolder), "");
    EXPECT_EQ(run.TempLeftovers(), "");
}

}  // namespace

// Japanese chosen on the language page with the keyboard alone, on a Western Windows: every
// window of the installation and of the uninstallation speaks it.
TEST_F(Languages, JapaneseChosenByKeyboardShowsInEveryWindowAndTheUninstaller)
{
    InstallerSession run(ReadFixtureInstaller("languages"));
    HWND page = run.WaitForWizard(Catalogue(DisplayLanguage()).Caption("CHOOSE_LANGUAGE").c_str());
    ASSERT_NE(page, (HWND)NULL);
    ExpectTheLanguagePage(page, "ja");
    HWND list = LanguageList(page);
    ASSERT_TRUE(Activate(page, list));
    // Home to the first language, down to Japanese, the third; Enter takes it.
    ASSERT_TRUE(PressKey(page, VK_HOME));
    ASSERT_TRUE(PressKey(page, VK_DOWN));
    ASSERT_TRUE(PressKey(page, VK_DOWN));
    EXPECT_TRUE(WaitUntil([&] { return Selected(list) == IndexOf("ja"); }));
    ASSERT_TRUE(PressKey(page, VK_RETURN));
    const Catalogue japanese("ja");
    HWND wizard = run.WaitForWizard(japanese.Caption("WELCOME").c_str());
    ASSERT_NE(wizard, (HWND)NULL);
    InstallAndUninstallIn(run, wizard, japanese);
}

// A file missing from the archive holds the Japanese installation on its Installing page, whose
// texts and the message about the file speak Japanese; OK rolls everything back, which the
// installer says in Japanese, and nothing is left.
TEST_F(Languages, JapaneseInstallingPageItsErrorAndItsRollBack)
{
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("languages"));
    ASSERT_TRUE(parts.Replace("default.rvx", "%MAINDIR%readme.txt", "%MAINDIR%gone.txt"));
    InstallerSession run(parts.Build(), "", "/LANG=ja");
    const Catalogue japanese("ja");
    HWND wizard = run.WaitForWizard(japanese.Caption("WELCOME").c_str());
    ASSERT_NE(wizard, (HWND)NULL);
    for (const char* title : {"EULA", "CHOOSE_DESITNATION_LOCATION", "START_INSTALLATION", "INSTALLING"})
        ASSERT_TRUE(Next(wizard, japanese.Caption(title)));
    HWND box = WaitForMessageBox(run.ProcessId(), japanese["SETUP_CAPTION"].c_str(), kPageTimeoutMs);
    ASSERT_NE(box, (HWND)NULL);
    EXPECT_TRUE(Matches(japanese["EMBEDDED_FILE_NOT_FOUND"], MessageBoxText(box))) << MessageBoxText(box);
    // Before its first file: no file's name yet, the status line saying that files are copied.
    EXPECT_EQ(TextsDiffer(wizard, {japanese["INSTALLING_PAGE_TEXT"], japanese["PROGRESS"], japanese["INSTALL_PROGRESS"],
                                   japanese["COPYING_FILE"], japanese["COPYING_FILES"], japanese["BACK"],
                                   japanese["NEXT"], japanese["CANCEL"]}),
              "");
    EXPECT_EQ(LayoutProblems(wizard), "");
    SaveScreenshot(wizard, "wizard-ja-6-installing");
    SaveScreenshot(box, "wizard-ja-6-error");
    ASSERT_TRUE(PressButton(box, ButtonLabel(box, IDOK).c_str()));
    ASSERT_TRUE(WaitForWindowGone(box, kPageTimeoutMs));

    HWND told = WaitForMessageBox(run.ProcessId(), japanese["SETUP_CAPTION"].c_str(), kPageTimeoutMs);
    ASSERT_NE(told, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(told), japanese["INSTALLATION_FAILED"]);
    SaveScreenshot(told, "wizard-ja-7-rolled-back");
    ASSERT_TRUE(PressButton(told, ButtonLabel(told, IDOK).c_str()));
    EXPECT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_FALSE(run.DestinationExists());
    EXPECT_EQ(RecordValue(kAppId, kRecordFolder), "");
    EXPECT_EQ(run.TempLeftovers(), "");
}

// A Russian display language (LC_MESSAGES, the code page staying 1252) chooses Russian on the
// language page by itself, and every window speaks it. ctest runs this case with
// LC_MESSAGES=ru_RU.UTF-8 and REQUIRE_DISPLAY_LANGUAGE=ru, where it fails rather than skip when
// the display language is another.
TEST_F(Languages, RussianDisplayLanguageShowsInEveryWindowAndTheUninstaller)
{
    if (DisplayLanguage() != "ru") {
        if (EnvironmentVariable("REQUIRE_DISPLAY_LANGUAGE") == "ru")
            FAIL() << "the display language is not Russian: LC_MESSAGES=ru_RU.UTF-8 and its locale are needed";
        GTEST_SKIP() << "the display language is not Russian";
    }
    InstallerSession run(ReadFixtureInstaller("languages"));
    const Catalogue russian("ru");
    HWND page = run.WaitForWizard(russian.Caption("CHOOSE_LANGUAGE").c_str());
    ASSERT_NE(page, (HWND)NULL);
    ExpectTheLanguagePage(page, "ru");
    ASSERT_TRUE(PressButton(page, russian["NEXT"].c_str()));
    HWND wizard = run.WaitForWizard(russian.Caption("WELCOME").c_str());
    ASSERT_NE(wizard, (HWND)NULL);
    InstallAndUninstallIn(run, wizard, russian);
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
        {"/LANG=ja", "ja", nullptr},
        {"/LANG=1049", "ru", nullptr},
        {"/LANG=ar-EG", "ar", nullptr},
        {"/LANG=fr", "en", "/LANG= names none of the installer's languages: fr"},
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
        // The uninstaller's catalogue is the language's, in its own script.
        EXPECT_EQ(StoreCatalogueText(product, "WELCOME"), Catalogue(c.language)["WELCOME"]);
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

// The buttons' left edges on the screen, from the right: Back, Next, Cancel as a mirrored
// wizard lays them out.
bool ButtonsFromTheRight(HWND wizard)
{
    RECT back, next, cancel;
    GetWindowRect(GetDlgItem(wizard, IDC_BACK), &back);
    GetWindowRect(GetDlgItem(wizard, IDC_NEXT), &next);
    GetWindowRect(GetDlgItem(wizard, IDC_CANCEL), &cancel);
    return back.left > next.left && next.left > cancel.left;
}

}  // namespace

TEST_F(Languages, ArabicMirrorsTheWizardItsQuestionAndTheUninstaller)
{
    const Catalogue arabic("ar");
    {
        InstallerSession run(ReadFixtureInstaller("languages"), "", "/LANG=ar");
        HWND wizard = run.WaitForWizard(arabic.Caption("WELCOME").c_str());
        ASSERT_NE(wizard, (HWND)NULL);
        ASSERT_TRUE(WaitUntil([&] { return Shown(wizard, IDC_NEXT); }));
        EXPECT_TRUE(Mirrored(wizard));
        EXPECT_TRUE(PictureOnTheRight(wizard));
        EXPECT_EQ(TextsDiffer(wizard, {arabic["WELCOME_PAGE_TEXT"], arabic["NEXT"], arabic["CANCEL"]}), "");
        EXPECT_EQ(LayoutProblems(wizard), "");
        SaveScreenshot(wizard, "wizard-arabic");
        ASSERT_TRUE(Next(wizard, arabic.Caption("EULA")));
        EXPECT_TRUE(Mirrored(wizard));
        EXPECT_TRUE(ButtonsFromTheRight(wizard));
        EXPECT_EQ(Text(wizard, IDC_BACK), arabic["BACK"]);
        EXPECT_EQ(Text(wizard, IDC_NEXT), arabic["ACCEPT"]);
        EXPECT_EQ(Text(wizard, IDC_PAGE_TEXT), arabic["EULA_PAGE_TEXT"]);
        EXPECT_EQ(LayoutProblems(wizard), "");
        SaveScreenshot(wizard, "wizard-arabic-licence");
        // Cancel's question, in Arabic under the product's Arabic caption. Wine 8 lays a message
        // box that has an owner out from the left even in a mirrored process, and ignores
        // MB_RIGHT and MB_RTLREADING, so its layout is not checked here; the uninstaller's
        // question, which has no owner, is mirrored below.
        PostMessageA(GetDlgItem(wizard, IDC_CANCEL), BM_CLICK, 0, 0);
        HWND box = WaitForMessageBox(run.ProcessId(), arabic["SETUP_CAPTION"].c_str(), kPageTimeoutMs);
        ASSERT_NE(box, (HWND)NULL);
        EXPECT_EQ(MessageBoxText(box), arabic["DO_YOU_REALY_WANT_TO_QUIT"]);
        ASSERT_TRUE(PressButton(box, ButtonLabel(box, IDYES).c_str()));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    }
    {
        // The same installer in English is laid out from the left.
        InstallerSession run(ReadFixtureInstaller("languages"), "", "/LANG=en");
        HWND wizard = run.WaitForWizard(kEnglishWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        EXPECT_FALSE(Mirrored(wizard));
        EXPECT_FALSE(PictureOnTheRight(wizard));
        ASSERT_TRUE(Next(wizard, "Quarrix Lingo Installer - License Agreement"));
        EXPECT_FALSE(ButtonsFromTheRight(wizard));
        CancelAndExpectNothingLeft(run, wizard);
    }
    // Installed in Arabic, the uninstaller's question and window are mirrored and speak it.
    InstallerSession run(ReadFixtureInstaller("languages"), "", "/S /LANG=ar");
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(RecordValue(kAppId, kRecordLanguage), "ar");
    ScratchFolder temp;
    ChildProcess uninstaller;
    ASSERT_TRUE(uninstaller.Start("\"" + run.Destination() + "\\Uninstall.exe\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    HWND question = FirstWindow(uninstaller.Id());
    ASSERT_NE(question, (HWND)NULL);
    EXPECT_TRUE(Mirrored(question));
    EXPECT_EQ(WindowText(question), arabic["UNINSTALL_CAPTION"]);
    EXPECT_EQ(MessageBoxText(question), UninstallQuestion(arabic, run.Destination()));
    SaveScreenshot(question, "uninstaller-arabic-question");
    ASSERT_TRUE(PressButton(question, ButtonLabel(question, IDYES).c_str()));
    HWND status = WaitForUninstallerWindow(uninstaller.Id());
    ASSERT_NE(status, (HWND)NULL);
    EXPECT_TRUE(Mirrored(status));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(GetDlgItem(status, IDOK)) != FALSE; }));
    EXPECT_EQ(WindowText(status), arabic["UNINSTALL_CAPTION"]);
    EXPECT_EQ(Text(status, IDC_STATUS_TEXT), arabic["UNINSTALLATION_IS_NOW_FINISHED"]);
    SaveScreenshot(status, "uninstaller-arabic");
    ASSERT_TRUE(PressButton(status, "OK"));
    DWORD exitCode = 1;
    ASSERT_TRUE(uninstaller.WaitForExit(kPageTimeoutMs, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.Destination()); })) << ListTree(run.Destination());
    EXPECT_EQ(ListFiles(temp.Path()), "");
}

// The test prefixes link the dialogs' font to fonts with Arabic and Japanese letters
// (scripts/winerun.sh), so that the screenshots show them: two different letters of each script
// show differently, not as two boxes. (Wine 8 does not join Arabic letters that come through a
// link: docs/languages.md.)
TEST(LanguageFonts, TheDialogFontShowsArabicAndJapanese)
{
    EXPECT_TRUE(DrawnInTheDialogFont("\xD8\xAA") != DrawnInTheDialogFont("\xD8\xAD")) << "Arabic shows as boxes";
    EXPECT_TRUE(DrawnInTheDialogFont("\xE6\x97\xA5") != DrawnInTheDialogFont("\xE6\x9C\xAC")) << "Japanese shows as boxes";
}
