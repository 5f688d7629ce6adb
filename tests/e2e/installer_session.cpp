/*
 * Helpers for end-to-end tests that run a built installer and its uninstaller as child processes
 * and drive their windows. ReadInstaller splits a fixture installer into its program image and one
 * in-memory entry per archived file. A test can then edit those parts with Replace, Remove,
 * Corrupt or AddFile, and Build joins them into a new installer. InstallerSession writes such
 * bytes to its source folder as setup.exe, forgets earlier fixture records, and starts it with TMP
 * and TEMP redirected. The free functions step through wizard pages by the caption text after " -
 * ", and the uninstall helpers read the store catalogue to predict captions and texts. They then
 * wait for Uninstall.exe, its started programs and the temporary files to go.
 */
#include "e2e/installer_session.h"

#include <algorithm>
#include <string.h>

#include "archive/archive_format.h"
#include "archive/exe_file_system.h"
#include "common/registry_helpers.h"
#include "common/wide_calls.h"
#include "project/placeholders.h"
#include "resources/resource.h"
#include "support/recorded_installation.h"
#include "support/screenshot.h"
#include "support/started_programs.h"
#include "uninstall/installation_record.h"

using namespace testing_support;

namespace {

// If the variable is unset, the buffer keeps the empty string it started with, so the result is
// "".
std::string Environment(const char* name)
{
    char value[MAX_PATH] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

// Limit for a window or message box to appear or go, used by WaitForWizard, Answer and the
// uninstaller helpers.
const DWORD kWindowTimeoutMs = 30000;
// For the store's copy of Uninstall.exe and the self-removal batches to end after an uninstaller.
const DWORD kSelfRemovalTimeoutMs = 60000;

}  // namespace

// For example "methods\\SETUP" gives "<E2E_INSTALLERS>\\methods\\SETUP.exe"; with the variable
// unset the path starts with a backslash.
std::string FixtureInstallerPath(const std::string& name)
{
    return Environment("E2E_INSTALLERS") + "\\" + name + ".exe";
}

// Returns a pointer into entries, so any later push_back or erase on entries (AddFile, Remove) can
// leave it dangling; with duplicate names the first wins.
archive_test::TestEntry* InstallerParts::Find(const std::string& name)
{
    for (archive_test::TestEntry& entry : entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

namespace {

// UTF-8 text as the bytes of little-endian UTF-16, as catalogues travel.
std::string Utf16Bytes(const std::string& utf8)
{
    // The first call, given no output buffer, only counts UTF-16 units; the second fills a string
    // of exactly that length, and empty input yields an empty result.
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
    // The wide units are handed on as raw bytes, two per unit on Windows, so "A" becomes the two
    // bytes 'A' and '\0'.
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

}  // namespace

// Only the first occurrence is replaced; false when the entry is absent or the text is not found,
// and then the entry is left as it was.
bool InstallerParts::Replace(const std::string& entry, const std::string& from, const std::string& to)
{
    archive_test::TestEntry* found = Find(entry);
    if (!found)
        return false;
    // A text in UTF-16 (with its mark) is replaced in UTF-16.
    const bool utf16 = found->content.compare(0, 2, "\xFF\xFE") == 0;
    const std::string was = utf16 ? Utf16Bytes(from) : from;
    const size_t at = found->content.find(was);
    if (at == std::string::npos)
        return false;
    // The replacement may differ in length, so the entry grows or shrinks with it.
    found->content.replace(at, was.size(), utf16 ? Utf16Bytes(to) : to);
    return true;
}

bool InstallerParts::Remove(const std::string& entry)
{
    archive_test::TestEntry* found = Find(entry);
    if (!found)
        return false;
    // Find hands back a pointer, so its distance from data() gives the index erase needs.
    entries.erase(entries.begin() + (found - entries.data()));
    return true;
}

// Flips bit 0x20 of the middle byte of a copy: with 10 bytes, byte 5 changes, so an 'a' (0x61)
// becomes 'A' (0x41); empty entries are refused because there is no byte to flip.
bool InstallerParts::Corrupt(const std::string& entry)
{
    archive_test::TestEntry* found = Find(entry);
    // A changed deflate stream would fail to inflate before its CRC is checked.
    if (!found || found->content.empty() || found->compressed)
        return false;
    std::string stored = found->content;
    stored[stored.size() / 2] ^= 0x20;
    storedOverrides.push_back(stored);
    // The entry's own content stays intact and now refers to the altered copy kept in
    // storedOverrides.
    found->storedOverride = &storedOverrides.back();
    return true;
}

// The file joins at the end of the entries as a stored, uncompressed entry; if it cannot be read
// nothing is added and false is returned.
bool InstallerParts::AddFile(const std::string& entry, const std::string& path)
{
    archive_test::TestEntry added;
    added.name = entry;
    added.compressed = false;
    if (!ReadWholeFile(path, &added.content))
        return false;
    entries.push_back(added);
    return true;
}

// The program image and the entries are passed in their current order, so Remove and AddFile shape
// the layout of the result.
std::string InstallerParts::Build() const
{
    return archive_test::BuildInstaller(programImage, entries);
}

// An unreadable installer gives parts with no image and no entries, and a failed extraction
// discards everything read so far; callers can test programImage for emptiness.
InstallerParts ReadInstaller(const std::string& path)
{
    InstallerParts parts;
    CExeFileSystem reader;
    reader.Open(path.c_str());
    std::string installer;
    if (!ReadWholeFile(path, &installer))
        return parts;
    // The program image is taken as the leading GetProgramSize() bytes, the part before the
    // archive; the result of Open is not checked.
    parts.programImage = installer.substr(0, reader.GetProgramSize());

    ScratchFolder scratch;
    // Each entry is extracted to the same scratch file, overwritten on every pass, and read back
    // into memory at once.
    for (unsigned int i = 0; i < reader.GetCount(); ++i) {
        archive_test::TestEntry entry;
        entry.name = reader.GetName(static_cast<int>(i));
        // The solid block and the digest are no files: their members come out one by one, and
        // the installer is written again in the earlier layout of zlib and stored entries.
        const DWORD compressed = reader.IsCompressed(entry.name.c_str());
        if (compressed & (archive::kKindSolidBlock | archive::kKindDigest))
            continue;
        // What the directory held becomes a stored entry of its own, as earlier builders wrote
        // the project file and the catalogue.
        entry.compressed = compressed != 0 && !(compressed & archive::kKindInDirectory);
        FILETIME time = reader.GetEntryTime(entry.name.c_str());
        // The two FILETIME halves are packed into one 64-bit value, high part shifted up by 32
        // bits.
        entry.fileTime = static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
        std::string copy = scratch / "entry";
        if (!reader.ExtractFile(entry.name.c_str(), copy.c_str(), 1, nullptr, 0) ||
            !ReadWholeFile(copy, &entry.content))
            return InstallerParts();
        parts.entries.push_back(entry);
    }
    return parts;
}

// A missing or unreadable fixture yields an empty string instead of failing.
std::string ReadFixtureInstaller(const std::string& name)
{
    std::string installer;
    ReadWholeFile(FixtureInstallerPath(name), &installer);
    return installer;
}

std::string ReadTestImageFixture(const std::string& name)
{
    return ReadFixtureInstaller("test-image\\" + name);
}

// Returns the file offset where the entry's data starts, taken from the position of the handle
// OpenEntry returns; size is filled by OpenEntry and the handle is closed here.
DWORD FixtureEntryData(const std::string& installer, const char* entry, DWORD* size)
{
    CExeFileSystem reader;
    reader.Open(FixtureInstallerPath(installer).c_str());
    HANDLE data = reader.OpenEntry(entry, size);
    const DWORD at = SetFilePointer(data, 0, nullptr, FILE_CURRENT);
    CloseHandle(data);
    return at;
}

// An unset QUARRIX_SCREENSHOTS gives an empty path, which turns screenshots off.
std::string ScreenshotPath(const std::string& name)
{
    std::string folder = Environment("QUARRIX_SCREENSHOTS");
    return folder.empty() ? folder : folder + "\\" + name + ".png";
}

// Nothing is saved when no folder is set; a failed save is a non-fatal expectation naming the
// path.
void SaveScreenshot(HWND window, const char* name)
{
    std::string path = ScreenshotPath(name);
    if (!path.empty())
        EXPECT_TRUE(ScreenImage::OfPaintedWindow(window).SavePng(path)) << path;
}

namespace {

// The AppIds of the fixture products (their ApplicationName without a version).
const char* const kFixtureAppIds[] = {"Quarrix Test", "Quarrix Scope Test", "Quarrix Paths", "Quarrix Tree",
                                      "Quarrix x64 Test", "Quarrix x86 Test", "Quarrix Notes", "My Product"};

// Each session installs its fixture as a product that no earlier test left installed (a test's
// folders go with it, its record would stay), unless it names the installed folder with /D=.
void ForgetEarlierFixtureInstallations(const std::string& arguments)
{
    // RecordValue gives an empty folder when a product has no record in that scope, and such
    // products are skipped. A recorded folder named with /D= in the arguments keeps its record, so
    // a test that installs over it sees the earlier installation.
    for (const char* appId : kFixtureAppIds) {
        for (InstallScope scope : {SCOPE_PER_MACHINE, SCOPE_PER_USER}) {
            const std::string folder = RecordValue(appId, kRecordFolder, scope);
            if (!folder.empty() && arguments.find("/D=" + folder) == std::string::npos)
                ForgetInstallation(appId, scope);
        }
    }
}

}  // namespace

// An empty tempFolder makes the session use its own scratch folder as the child's temporary
// folder.
InstallerSession::InstallerSession(const std::string& installer, const std::string& tempFolder,
                                   const std::string& arguments,
                                   const std::vector<std::pair<std::string, std::string>>& besideFiles)
    : m_tempFolder(tempFolder.empty() ? m_ownTemp.Path() : tempFolder)
{
    // Records are forgotten before anything is written or started, so even a session that fails to
    // start has cleared them.
    ForgetEarlierFixtureInstallations(arguments);
    std::string program = m_source / "setup.exe";
    // With no installer bytes or a failed write the constructor returns without starting the
    // process.
    if (installer.empty() || !WriteWholeFile(program, installer))
        return;
    // Each pair is a file name and its bytes, written beside setup.exe; the first failed write
    // stops the start.
    for (const auto& file : besideFiles)
        if (!WriteWholeFile(m_source / file.first, file.second))
            return;
    // The program path is quoted for folders with spaces, and both TMP and TEMP point to
    // m_tempFolder so that leftovers can be checked there.
    m_started = m_process.Start("\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments),
                                {"TMP=" + m_tempFolder, "TEMP=" + m_tempFolder});
}

namespace {

// Whether the wizard's caption shows the page of title: the product's setup name comes first,
// the page's title after " - ", and the sample names another product than the fixtures.
bool ShowsPage(const std::string& caption, const std::string& title)
{
    // Only the text from " - " onward is compared: "Other Product - Welcome" matches kWelcome
    // because both end in " - Welcome"; a caption or title without " - " never matches.
    const size_t captionCut = caption.find(" - ");
    const size_t titleCut = title.find(" - ");
    return captionCut != std::string::npos && titleCut != std::string::npos &&
           caption.substr(captionCut) == title.substr(titleCut);
}

}  // namespace

// Polls the process's visible windows until one shows the page; if several do, the last one found
// wins, and NULL comes back after kWindowTimeoutMs.
HWND InstallerSession::WaitForWizard(const char* title)
{
    HWND wizard = NULL;
    WaitUntil(kWindowTimeoutMs, [&] {
        for (HWND window : VisibleWindowsOf(m_process.Id()))
            if (ShowsPage(WindowText(window), title))
                wizard = window;
        return wizard != NULL;
    });
    // The product's setup name, before the page's title: the caption of its messages.
    const std::string caption = wizard ? WindowText(wizard) : std::string();
    // For a caption "My Product Setup - Welcome", m_setupCaption becomes "My Product Setup"; on
    // timeout it keeps its earlier value.
    if (caption.find(" - ") != std::string::npos)
        m_setupCaption = caption.substr(0, caption.find(" - "));
    return wizard;
}

// The comparison with kSetupCaption is by address, so only the kSetupCaption array itself switches
// to SetupCaption(); an equal string from elsewhere is searched for as written.
bool InstallerSession::Answer(const char* caption, const char* button, std::string* text)
{
    // A message box: the background window carries the setup caption too.
    HWND box = WaitForMessageBox(m_process.Id(), caption == kSetupCaption ? SetupCaption() : caption, kWindowTimeoutMs);
    if (!box)
        return false;
    if (text)
        *text = MessageBoxText(box);
    return PressButton(box, button) && WaitForWindowGone(box, kWindowTimeoutMs);
}

::testing::AssertionResult InstallerSession::ToldUndone(bool cancelled)
{
    // The message must end in the expected phrase, e.g. "Quarrix Test: cancelled, nothing
    // changed." passes for a cancelled run.
    std::string text;
    if (!Answer(kSetupCaption, "OK", &text))
        return ::testing::AssertionFailure() << "no message after the roll-back";
    const std::string end = cancelled ? ": cancelled, nothing changed." : ": failed, nothing changed.";
    // The length check comes first so that compare is never asked for a tail longer than the text.
    if (text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0)
        return ::testing::AssertionFailure() << "after the roll-back: " << text;
    return ::testing::AssertionSuccess();
}

// True only when the process exits within the timeout with exactly exitCode.
bool InstallerSession::Ended(DWORD exitCode, DWORD timeoutMs)
{
    DWORD ended = 1;
    return m_process.WaitForExit(timeoutMs, &ended) && ended == exitCode;
}

const char kFixedCaption[] = "Error";
const char kCatalogCaption[] = "Setup Error";
const char kSetupCaption[] = "Quarrix Test Installer";

// Page titles: ShowsPage compares only the part after " - ", so the product name in front need not
// match the fixture that is running.
const char kWelcome[] = "Quarrix Test Installer - Welcome";
const char kLicence[] = "Quarrix Test Installer - License Agreement";
const char kDestination[] = "Quarrix Test Installer - Choose Destination Location";
const char kReady[] = "Quarrix Test Installer - Ready to Install";
const char kInstalling[] = "Quarrix Test Installer - Installing";
const char kFinished[] = "Quarrix Test Installer - Installation Complete";

// A missing control counts as not shown.
bool Shown(HWND wizard, int id)
{
    HWND control = GetDlgItem(wizard, id);
    return control && IsWindowVisible(control);
}

bool Enabled(HWND wizard, int id)
{
    return IsWindowEnabled(GetDlgItem(wizard, id)) != FALSE;
}

std::string Text(HWND wizard, int id)
{
    return ControlText(GetDlgItem(wizard, id));
}

// The condition is tried before the first sleep and then every intervalMs, up to kPageTimeoutMs.
// The unsigned difference of tick counts stays correct when GetTickCount wraps.
bool WaitUntil(const std::function<bool()>& condition, DWORD intervalMs)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < kPageTimeoutMs; Sleep(intervalMs))
        if (condition())
            return true;
    return false;
}

::testing::AssertionResult Press(HWND wizard, const char* button, const char* title)
{
    if (!PressButton(wizard, button))
        return ::testing::AssertionFailure() << "no button " << button << " to press";
    // A small installation can be over before its Installing page is ever seen.
    const bool mayFinish = strcmp(title, kInstalling) == 0;
    // Success needs both the expected page and an idle wizard. With title kInstalling, a caption
    // already ending in " - Installation Complete" also counts.
    if (!WaitUntil(kPageTimeoutMs,
                   [&] {
                       const std::string shown = WindowText(wizard);
                       return ShowsPage(shown, title) || (mayFinish && ShowsPage(shown, kFinished));
                   }) ||
        !WaitUntilIdle(wizard))
        return ::testing::AssertionFailure() << button << " led to " << WindowText(wizard)
                                             << ", not " << title;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult GoToReady(HWND wizard, const std::string& destination, bool licence)
{
    // With a licence the path is Next > to the licence page, then I Agree to the destination page;
    // without one, Next > goes straight to the destination. The first failed step is returned.
    if (!wizard)
        return ::testing::AssertionFailure() << "no wizard";
    ::testing::AssertionResult pressed = licence ? Press(wizard, "Next >", kLicence) : ::testing::AssertionSuccess();
    if (pressed)
        pressed = licence ? Press(wizard, "I Agree", kDestination) : Press(wizard, "Next >", kDestination);
    if (!pressed)
        return pressed;
    // An empty destination keeps whatever the destination field already holds.
    if (!destination.empty())
        TypeText(GetDlgItem(wizard, IDC_DEST_EDIT), destination);
    return Press(wizard, "Next >", kReady);
}

::testing::AssertionResult StartInstalling(HWND wizard, const std::string& destination, bool licence)
{
    ::testing::AssertionResult ready = GoToReady(wizard, destination, licence);
    return ready ? Press(wizard, "Install", kInstalling) : ready;
}

const char kFinish[] = "Finish";

// "&Finish" becomes "Finish" once the mnemonic's mark is removed; WaitUntilIdle is only reached
// when the label and the enabled state already fit.
bool FinishShown(HWND wizard)
{
    // The button changes before the page is complete: once it is there, let the wizard
    // finish the message that shows the page.
    std::string label = Text(wizard, IDC_NEXT);
    label.erase(std::remove(label.begin(), label.end(), '&'), label.end());  // a mnemonic's mark
    return label == kFinish && Enabled(wizard, IDC_NEXT) && WaitUntilIdle(wizard);
}

// The line under "Copying file" that names the file being copied: the last static control the
// Installing page made.
std::string FileNameLine(HWND wizard)
{
    // Children are visited in Z order and every match replaces the one before; "" when there is
    // none. A class name longer than the buffer is cut short and cannot equal "Static".
    HWND line = NULL;
    for (HWND child = GetWindow(wizard, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[32];
        GetClassNameA(child, className, sizeof className);
        if (GetDlgCtrlID(child) == IDC_RUNTIME_CONTROL && lstrcmpiA(className, "Static") == 0)
            line = child;
    }
    return line ? ControlText(line) : "";
}

// The ASSERTs return from this void function at the first failure, so the later checks run only
// after the run has really ended with ERROR_INSTALL_USEREXIT.
void CancelAndExpectNothingLeft(InstallerSession& run, HWND wizard)
{
    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    std::string question;
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", &question));
    EXPECT_EQ(question, "Do you really want to quit Setup?");
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_FALSE(run.DestinationExists());
}

// The returned code stays 99 if the uninstaller does not exit in time. EXPECTs let all checks run
// and report, and the caller judges the code.
DWORD UninstallSilently(const std::string& product, const std::string& log, FolderAfterUninstall folder)
{
    testing_support::ScratchFolder temp;
    testing_support::ChildProcess uninstaller;
    EXPECT_TRUE(uninstaller.Start("\"" + product + "\\Uninstall.exe\" /S /LOG=\"" + log + "\"",
                                  {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    DWORD exitCode = 99;
    EXPECT_TRUE(uninstaller.WaitForExit(30000, &exitCode)) << "a silent run must not wait for anybody";
    EXPECT_TRUE(WaitForStartedProgramsToEnd(kSelfRemovalTimeoutMs)) << StartedProgramsRunning();
    EXPECT_TRUE(WaitUntil([&] { return !testing_support::PathExists(product + "\\Uninstall.exe"); }))
        << "Uninstall.exe removes itself";
    EXPECT_TRUE(WaitUntil([&] { return testing_support::ListFiles(temp.Path()).empty(); }))
        << testing_support::ListFiles(temp.Path());
    if (folder == FolderAfterUninstall::kGone)
        EXPECT_TRUE(WaitUntil([&] { return !testing_support::PathExists(product); })) << testing_support::ListTree(product);
    return exitCode;
}

::testing::AssertionResult InstallToTheEnd(InstallerSession& run, bool licence, const std::string& destination)
{
    HWND wizard = run.WaitForWizard(kWelcome);
    ::testing::AssertionResult installing =
        StartInstalling(wizard, destination.empty() ? run.Destination() : destination, licence);
    if (!installing)
        return installing;
    if (!WaitUntil([&] { return FinishShown(wizard); }))
        return ::testing::AssertionFailure() << "the installation did not finish: " << WindowText(wizard);
    if (!PressButton(wizard, kFinish) || !run.Ended())
        return ::testing::AssertionFailure() << "Finish did not end the run";
    return ::testing::AssertionSuccess();
}

// If nothing is written to the buffer the result stays the empty string it started as.
std::string ShellFolder(int csidl)
{
    char folder[MAX_PATH] = "";
    GetShellFolderPath(csidl, folder);
    return folder;
}

// Takes away what the sample installation leaves behind: its programs folder, its desktop link,
// its uninstall key in HKLM and its product key in HKCU.
void SampleLeftovers::Remove() const
{
    RemoveTree(programs);
    DeleteFileA(desktopLink.c_str());
    DeleteKeyTree(HKEY_LOCAL_MACHINE, uninstallKey);
    DeleteKeyTree(HKEY_CURRENT_USER, productKey);
    // The vendor key above the product's stays after an uninstall (the sample lists only its
    // own key for removal); the test takes it away once it is empty.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Quarrix");
}

// Reads the store's catalogue of the installed product; a missing key gives the fallback, and text
// is cut to the 4096-character buffer.
std::string StoreCatalogueText(const std::string& product, const char* section, const char* key, const char* fallback)
{
    char text[4096];
    GetPrivateProfileStringU(section, key, fallback, text, sizeof text,
                             (StoreOfFolder(product) + kStoreCatalogue).c_str());
    return text;
}

// With ApplicationName "Quarrix Notes" and no UNINSTALL_CAPTION, "%APPNAME% Uninstall" becomes
// "Quarrix Notes Uninstall". 9 is the length of "%APPNAME%", and only its first occurrence is
// replaced.
std::string UninstallerCaption(const std::string& product)
{
    const std::string name = StoreCatalogueText(product, "Product", "ApplicationName", "");
    if (name.empty())
        return StoreCatalogueText(product, "Strings", "UNINSTALL_TITLE", "UNINSTALL_TITLE");
    std::string caption = StoreCatalogueText(product, "Strings", "UNINSTALL_CAPTION", "%APPNAME% Uninstall");
    const size_t at = caption.find("%APPNAME%");
    return at == std::string::npos ? caption : caption.replace(at, 9, name);
}

// The uninstaller's window is recognised by its IDC_STATUS_TEXT control, not by caption; NULL
// after kWindowTimeoutMs.
HWND WaitForUninstallerWindow(DWORD processId)
{
    HWND status = NULL;
    WaitUntil(kWindowTimeoutMs, [&] {
        for (HWND window : VisibleWindowsOf(processId))
            if (GetDlgItem(window, IDC_STATUS_TEXT))
                status = window;
        return status != NULL;
    });
    return status;
}

::testing::AssertionResult UninstallWithItsUninstaller(const std::string& product, UninstallerTexts* shown)
{
    const std::string title = UninstallerCaption(product);
    const std::string finished = StoreCatalogueText(product, "Strings", "UNINSTALLATION_IS_NOW_FINISHED",
                                                    "UNINSTALLATION_IS_NOW_FINISHED");
    ScratchFolder temp;
    ChildProcess uninstaller;
    if (!uninstaller.Start("\"" + product + "\\Uninstall.exe\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}))
        return ::testing::AssertionFailure() << "Uninstall.exe did not start";
    // The first window with the uninstaller's caption is its Yes/No question; the status window
    // takes the same caption only after the question is gone.
    HWND question = WaitForWindow(uninstaller.Id(), title.c_str(), kWindowTimeoutMs);
    if (question && shown) {
        shown->question = MessageBoxText(question);
        if (!shown->screenshots.empty())
            SaveScreenshot(question, (shown->screenshots + "-question").c_str());
    }
    // Yes in the words of the user's Windows, as the message box labels it.
    if (!question || !PressButton(question, ControlText(GetDlgItem(question, IDYES)).c_str()) ||
        !WaitForWindowGone(question, kWindowTimeoutMs))
        return ::testing::AssertionFailure() << "no question " << title;
    HWND status = WaitForWindow(uninstaller.Id(), title.c_str(), kWindowTimeoutMs);
    // The end is recognised by the OK button becoming visible on the status window.
    if (!status || !WaitUntil([&] { return IsWindowVisible(GetDlgItem(status, IDOK)) != FALSE; }))
        return ::testing::AssertionFailure() << "the uninstallation did not come to its end";
    // The status text must equal the catalogue's finished string, or the key name itself when the
    // catalogue lacks it.
    const std::string said = ControlText(GetDlgItem(status, IDC_STATUS_TEXT));
    if (said != finished)
        return ::testing::AssertionFailure() << "the uninstaller ended with: " << said;
    if (shown && !shown->screenshots.empty())
        SaveScreenshot(status, (shown->screenshots + "-finished").c_str());
    DWORD exitCode = 1;
    if (!PressButton(status, "OK") || !uninstaller.WaitForExit(kWindowTimeoutMs, &exitCode) || exitCode != 0)
        return ::testing::AssertionFailure() << "OK did not end the uninstaller with code 0";
    if (!WaitForStartedProgramsToEnd(kSelfRemovalTimeoutMs))
        return ::testing::AssertionFailure() << "still running after the uninstaller: " << StartedProgramsRunning();
    // The folder and the temporary files may go only after the uninstaller has exited, so both are
    // polled every 100 ms.
    if (!WaitUntil([&] { return !PathExists(product); }, 100))
        return ::testing::AssertionFailure() << "the installation folder stays with: " << ListTree(product);
    if (!WaitUntil([&] { return ListFiles(temp.Path()).empty(); }, 100))
        return ::testing::AssertionFailure() << "left in the temporary folder: " << ListFiles(temp.Path());
    return ::testing::AssertionSuccess();
}

// The set's listing is split at spaces, e.g. "SETUP.exe SETUP.w02" copies two files. The loop
// clamps npos to the listing's end for the last name. Any failed copy returns "", and an empty set
// also returns "".
std::string CopySplitFixture(const std::string& folder, const std::string& setFolder)
{
    const std::string built = FixtureInstallerPath(setFolder + "\\SETUP");
    const std::string builtFolder = built.substr(0, built.rfind('\\'));
    const std::string set = ListFiles(builtFolder);
    for (size_t start = 0, end; start < set.size(); start = end + 1) {
        end = std::min(set.find(' ', start), set.size());
        const std::string name = set.substr(start, end - start);
        if (!CopyFileA((builtFolder + "\\" + name).c_str(), (folder + "\\" + name).c_str(), FALSE))
            return "";
    }
    return set;
}

// Six fixtures. The first three use one method for every entry. The solid ones give their members
// kKindSolidMember and name a block whose kind joins kKindSolidBlock with the method.
const MethodFixture kMethodFixtures[6] = {
    {"stored", archive::kMethodStored, 0, ""},
    {"zlib", archive::kMethodZlib, 0, ""},
    {"lzma", archive::kMethodLzma, 0, ""},
    {"zlib-solid", archive::kKindSolidMember, archive::kKindSolidBlock | archive::kMethodZlib, archive::kSolidBlockName},
    {"lzma-solid", archive::kKindSolidMember, archive::kKindSolidBlock | archive::kMethodLzma, archive::kSolidBlockName},
    {"lzma-blocks", archive::kKindSolidMember, archive::kKindSolidBlock | archive::kMethodLzma, "<solid 0003>"},
};

// The tree a successful install of the methods fixture must show, folders marked with a trailing
// backslash.
const char kMethodsTree[] =
    "Uninstall.exe alpha.txt docs\\ docs\\manual.txt empty.txt noise.bin zeta.txt";

// Returns "" when the installation matches, else one line per problem. The tree is compared with
// kMethodsTree, and each file is compared byte for byte with its source under src\\methods, where
// manual.txt sits in docs. An unreadable file counts as a difference.
std::string MethodsInstallationDifferences(const std::string& folder)
{
    std::string differences;
    const std::string tree = testing_support::ListTree(folder);
    if (tree != kMethodsTree)
        differences += "holds " + tree + "\n";
    const char* const files[][2] = {{"zeta.txt", "zeta.txt"}, {"noise.bin", "noise.bin"}, {"empty.txt", "empty.txt"},
                                    {"manual.txt", "docs\\manual.txt"}, {"alpha.txt", "alpha.txt"}};
    for (const auto& file : files) {
        std::string source, installed;
        if (!ReadWholeFile(Environment("E2E_INSTALLERS") + "\\src\\methods\\" + file[0], &source) ||
            !ReadWholeFile(folder + "\\" + file[1], &installed) || installed != source)
            differences += std::string(file[1]) + " is not as built\n";
    }
    return differences;
}
