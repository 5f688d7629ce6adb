// Installers for the end-to-end tests and one run of an installer, driven like a person would.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "archive/test_archive_writer.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

// Path of an installer that make_installers.py built (folder in E2E_INSTALLERS): "plain",
// "licence", "gradient" or "sample".
std::string FixtureInstallerPath(const std::string& name);

// An installer taken apart with the setup program's own reader, to be changed and rebuilt.
// Entries may point into storedOverrides, so the parts are moved, never copied.
struct InstallerParts {
    std::string programImage;
    std::vector<archive_test::TestEntry> entries;
    std::list<std::string> storedOverrides;

    InstallerParts() = default;
    InstallerParts(InstallerParts&&) = default;
    InstallerParts& operator=(InstallerParts&&) = default;

    archive_test::TestEntry* Find(const std::string& name);
    // Replaces the first occurrence of `from` in the entry's content (both given in UTF-8, and
    // sought in UTF-16 in a text that is UTF-16, as catalogues are); false if none.
    bool Replace(const std::string& entry, const std::string& from, const std::string& to);
    bool Remove(const std::string& entry);
    // Adds a stored entry with the bytes of the file at path; false when it cannot be read.
    bool AddFile(const std::string& entry, const std::string& path);
    // Keeps the entry's CRC but stores other bytes, so that its extraction fails the check
    // (stored entries only, as the fixtures are built).
    bool Corrupt(const std::string& entry);
    std::string Build() const;
};
InstallerParts ReadInstaller(const std::string& path);
// The bytes of a fixture installer, unchanged.
std::string ReadFixtureInstaller(const std::string& name);
// The same fixture built onto the test image (setup_test.exe, common/test_hooks.h), for the
// cases that set a test hook: the shipped image ignores them.
std::string ReadTestImageFixture(const std::string& name);
// Where the named entry's stored bytes begin in the fixture installer, and how many there are.
DWORD FixtureEntryData(const std::string& installer, const char* entry, DWORD* size);

// Where screenshots go (folder in QUARRIX_SCREENSHOTS); empty when not set.
std::string ScreenshotPath(const std::string& name);
// Saves what the screen shows of the window, once painted, as ScreenshotPath(name).
void SaveScreenshot(HWND window, const char* name);

// Captions: the fixed texts' own, the fixture catalogue's "ERROR" (before the product is known),
// and once it is the product's setup caption (SETUP_CAPTION expanded: the fixtures named
// "Quarrix Test" give kSetupCaption, which Answer reads as the run's own once its wizard was seen).
extern const char kFixedCaption[];
extern const char kCatalogCaption[];
extern const char kSetupCaption[];

// One run of an installer: a copy of it, alone in a fresh folder (its source folder, where the
// fixtures' DefaultDir points), started with the arguments and a fresh temporary folder of its
// own, or with the given empty one.
class InstallerSession {
public:
    // besideFiles: names and contents of files written beside the installer before it starts.
    explicit InstallerSession(const std::string& installer, const std::string& tempFolder = "",
                              const std::string& arguments = "",
                              const std::vector<std::pair<std::string, std::string>>& besideFiles = {});
    InstallerSession(const InstallerSession&) = delete;
    InstallerSession& operator=(const InstallerSession&) = delete;

    bool Started() const { return m_started; }
    DWORD ProcessId() const { return m_process.Id(); }
    const std::string& SourceFolder() const { return m_source.Path(); }
    const std::string& TempFolder() const { return m_tempFolder; }
    // The fixtures' proposed destination, "%SOURCEDIR%Product".
    std::string Destination() const { return m_source / "Product"; }

    // The wizard once it shows the page titled `title`; null on time-out.
    HWND WaitForWizard(const char* title);
    // The caption of the run's messages: its product's setup name as the wizard's caption
    // begins (once WaitForWizard found it), else kSetupCaption.
    const char* SetupCaption() const { return m_setupCaption.empty() ? kSetupCaption : m_setupCaption.c_str(); }
    // Waits for a message box with the caption (kSetupCaption: SetupCaption()), reads its text into text (may be null), and
    // presses the button; false if no such box came or the button was not there.
    bool Answer(const char* caption, const char* button, std::string* text);
    // After the roll-back of an installation that failed or was cancelled, the wizard says so
    // ("PRODUCT: failed, nothing changed." in the fixtures' words): checks the text and
    // presses OK.
    ::testing::AssertionResult ToldUndone(bool cancelled);
    // True when the program ended within the time with the exit code: 0 installed, 1602
    // cancelled, 1603 failed and rolled back.
    bool Ended(DWORD exitCode = ERROR_SUCCESS, DWORD timeoutMs = 30000);
    // Names of what the run left in its temporary folder and whether the destination exists.
    std::string TempLeftovers() const { return testing_support::ListFiles(m_tempFolder); }
    bool DestinationExists() const { return testing_support::PathExists(Destination()); }

private:
    testing_support::ScratchFolder m_source;
    testing_support::ScratchFolder m_ownTemp;
    std::string m_tempFolder;
    testing_support::ChildProcess m_process;
    bool m_started = false;
    std::string m_setupCaption;
};

// Wizard captions: the page titles from the fixture catalogue, then its SETUP_CAPTION.
extern const char kWelcome[];
extern const char kLicence[];
extern const char kDestination[];
extern const char kReady[];
extern const char kInstalling[];
extern const char kFinished[];

const DWORD kPageTimeoutMs = 30000;

bool Shown(HWND wizard, int id);
bool Enabled(HWND wizard, int id);
std::string Text(HWND wizard, int id);

// Polls until condition holds; false after kPageTimeoutMs.
bool WaitUntil(const std::function<bool()>& condition, DWORD intervalMs = 50);

// Presses a wizard button and waits for the page titled `title` to be shown whole (the title
// comes first).
::testing::AssertionResult Press(HWND wizard, const char* button, const char* title);
// From the Welcome page (through the licence page, accepted, when the installer has one) to the
// Ready page, installing into destination (the installer's proposal when empty).
::testing::AssertionResult GoToReady(HWND wizard, const std::string& destination = "", bool licence = false);
// The same and on to the Installing page.
::testing::AssertionResult StartInstalling(HWND wizard, const std::string& destination = "",
                                           bool licence = false);
// The Next button reads "Finish", can be pressed, and the page is complete: the installation succeeded.
extern const char kFinish[];
bool FinishShown(HWND wizard);
// The line under "Copying file" on the Installing page: the file being copied.
std::string FileNameLine(HWND wizard);
// Cancel answered with Yes: the program ends and leaves nothing behind.
void CancelAndExpectNothingLeft(InstallerSession& run, HWND wizard);
// Installs through every page up to Finish into destination (the session's proposal when
// empty) and presses it; the run must end with exit code 0.
::testing::AssertionResult InstallToTheEnd(InstallerSession& run, bool licence = false,
                                           const std::string& destination = "");

// A folder of the shell (CSIDL_COMMON_PROGRAMS, ...).
std::string ShellFolder(int csidl);

// The sample's links and keys, which lie outside any scratch folder: gone before and after,
// whatever the test did.
struct SampleLeftovers {
    std::string programs = ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\Quarrix Notes";
    std::string desktopLink = ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Quarrix Notes Read Me.lnk";
    const char* uninstallKey = "Software/Microsoft/Windows/CurrentVersion/Uninstall/Quarrix Notes";
    const char* productKey = "Software/Quarrix/Quarrix Notes";

    SampleLeftovers() { Remove(); }
    ~SampleLeftovers() { Remove(); }
    void Remove() const;
};

// Copies a split set that the builder made (SETUP.exe, SETUP.001, ...; by default the plain
// fixture's, in "split") into folder; returns the names of its files, blank-separated, or ""
// when it failed.
std::string CopySplitFixture(const std::string& folder, const std::string& setFolder = "split");

// The methods product (make_installers.py), built with each method: the fixture's name suffix
// ("methods-" + name) and what its product files are in the archive.
struct MethodFixture {
    const char* name;
    DWORD fileKind;  // IsCompressed of a file that compresses: its method, or a solid member
    DWORD blockKind;  // IsCompressed of the solid blocks; 0 when there are none
    const char* block;  // the name of the (last) solid block
};
extern const MethodFixture kMethodFixtures[6];
// What an installation of the methods product holds in folder.
extern const char kMethodsTree[];
// "" when the installation of the methods product in folder holds the product's files byte for
// byte as the builder took them, else what differs.
std::string MethodsInstallationDifferences(const std::string& folder);

// A text of the catalogue that the installation in `product` keeps in its store, in UTF-8;
// fallback when it has none.
std::string StoreCatalogueText(const std::string& product, const char* section, const char* key, const char* fallback);
// The caption of the uninstaller's windows for the installation in `product`: its catalogue's
// UNINSTALL_CAPTION with the product's name it recorded, or UNINSTALL_TITLE without one.
std::string UninstallerCaption(const std::string& product);
// The uninstaller's progress window (the one with the status line) of the process; null when
// none came.
HWND WaitForUninstallerWindow(DWORD processId);


// What becomes of the installation folder in an uninstall: it goes (a moment after the
// uninstaller's end, with the uninstaller's own file, which its batch deletes), or something
// stays in it that the caller checks.
enum class FolderAfterUninstall { kGone, kStays };

// Runs Uninstall.exe /S of the installation in product with a temporary folder of its own;
// returns its exit code once it and every program it started (the store's copy, the self-removal
// batches) have ended, and once the folder has gone when it goes.
DWORD UninstallSilently(const std::string& product, const std::string& log,
                        FolderAfterUninstall folder = FolderAfterUninstall::kGone);

// What the uninstaller showed on its way: the text of its question; with screenshots named
// (NAME), screenshots of the question (NAME-question) and of its window at the end (NAME-finished).
struct UninstallerTexts {
    std::string screenshots;
    std::string question;
};
// Runs the Uninstall.exe of the installation in `product` as a person would, with a temporary
// folder of its own: Yes to its question (in the words of the user's Windows), OK once it says
// it has finished (its catalogue's UNINSTALLATION_IS_NOW_FINISHED). Fails unless it ends with
// code 0, every program it started ends too, and it leaves neither the installation folder nor
// anything in its temporary folder.
::testing::AssertionResult UninstallWithItsUninstaller(const std::string& product, UninstallerTexts* shown = nullptr);
