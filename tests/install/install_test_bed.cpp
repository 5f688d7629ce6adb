/*
 * Sets up and tears down the in-process world that installation tests run in. SetUp writes the
 * catalogue and points the translations at it, opens a fresh temporary uninstall log, and clears
 * the globals and any recorded installation for kTestBedAppId. A test body then calls Prepare,
 * which builds an installer from the program image, the given entries and the catalogue, opens it
 * as the running program's own file, loads a small project, and sets the destination folder and
 * %MAINDIR%. The remaining helpers read results back: the log text and listings of the product
 * folder and the store. TearDown closes the log, empties the parser, deletes the product folder
 * and forgets the installation, so no state carries into the next test.
 */
#include "install/install_test_bed.h"

#include <cstdlib>
#include <cstring>

#include "archive/exe_file_system.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "startup/installer_run.h"
#include "startup/product_identity.h"
#include "startup/setup_kind.h"
#include "support/recorded_installation.h"
#include "translations/translations.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/install_sequence.h"

using archive_test::TestEntry;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

namespace install_test {

// Each key has a text unlike its key name, so a message a test sees tells which key produced it.
// Lines end in CRLF as in an INI file, and the last text keeps %APPNAME% unexpanded.
const char kCatalogue[] =
    "[Strings]\r\n"
    "ERROR=Setup error\r\n"
    "DISK_IS_FULL=The disk is full.\r\n"
    "INSTALLATION_FILE_IS_CORRUPT=The installation file is corrupt.\r\n"
    "UNSPECIFIED_ERROR_OCCURED=Something unexpected happened.\r\n"
    "FAILED_TO_CREATE_UNINSTALL_EXE=The uninstaller could not be written.\r\n"
    "INSTALL_TITLE=Test Setup\r\n"
    "DO_YOU_REALY_WANT_TO_QUIT=Quit the setup?\r\n"
    "PROGRESS=progress bar\r\n"
    "COPYING_FILES=copying files\r\n"
    "INSTALL_PROGRESS=Installing...\r\n"
    "COPYING_FILE=Copying\r\n"
    "FINALIZING=Finishing touches\r\n"
    "FINISH=Done\r\n"
    "PROGRAM_WAS_SUCCESSFULLY_INSTALLED=%APPNAME% is installed.\r\n";

// The declaration defaults compressed to true, so Entry(name, content) makes a compressed entry.
TestEntry Entry(const std::string& name, const std::string& content, bool compressed)
{
    TestEntry entry;
    entry.name = name;
    entry.content = content;
    entry.compressed = compressed;
    return entry;
}

// Gives one newline-terminated line per box, in the order Seen returns them. No boxes gives "",
// which a test can compare against directly.
std::string Shown(const testing_support::MessageBoxAnswerer& boxes)
{
    std::string lines;
    for (const testing_support::SeenMessageBox& box : boxes.Seen())
        lines += box.caption + " [" + box.icon + ", " + box.buttons + "]: " + box.text + "\n";
    return lines;
}

// Returns the folder only when the variable is set and neither b.txt nor Uninstall.exe in it opens
// for writing. Otherwise it returns "", and the caller can skip its case.
std::string ReadOnlyFolder()
{
    const char* folder = std::getenv("QUARRIX_READ_ONLY_FOLDER");
    if (!folder)
        return "";
    for (const char* name : {"b.txt", "Uninstall.exe"}) {
        // GENERIC_WRITE with OPEN_EXISTING succeeds only on a file that can be written, so a valid
        // handle means the read-only setup did not take; the handle is closed at once because only
        // the access test matters.
        HANDLE file = CreateFileA((std::string(folder) + "\\" + name).c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                  0, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return "";
        }
    }
    return folder;
}

// Builds the program part handed to BuildInstaller: "MZ" followed by 5000 bytes of i * 13 cut to a
// char, for 5002 bytes in all. For example, i = 20 gives 260, which is stored as 4.
std::string InstallTest::ProgramImage()
{
    std::string image = "MZ";
    for (int i = 0; i < 5000; ++i)
        image += static_cast<char>(i * 13);
    return image;
}

void InstallTest::SetUp()
{
    // The catalogue lives in this fixture's scratch folder, and the translations read it until
    // TearDown detaches them.
    const std::string catalogue = m_work / "catalogue.ini";
    ASSERT_TRUE(WriteWholeFile(catalogue, kCatalogue));
    g_translations.SetFile(catalogue.c_str());
    // A new temporary log for each test means LogText sees only this test's records.
    ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
    SetAppName("Quarrix Test");
    // The AppId, the installed record and the stored installation for kTestBedAppId are all reset,
    // so nothing from an earlier test carries over.
    std::strcpy(g_appId, kTestBedAppId);
    std::memset(&g_installed, 0, sizeof g_installed);
    testing_support::ForgetInstallation(kTestBedAppId);
    // These are process-wide globals, so each test zeroes them instead of depending on test order.
    g_wizardWindow = NULL;
    g_cancelInstall = 0;
    g_installedBytes = 0;
}

void InstallTest::TearDown()
{
    g_uninstallLogger.CloseLog();
    g_translations.SetFile(nullptr);
    // Empty text fails the signature check, and a failed load leaves the parser empty, so the next
    // test starts with no project.
    g_fileParser.LoadText("", 0);
    // The product folder and the installation record go, so files and records do not leak into
    // later tests.
    testing_support::RemoveTree(m_product);
    testing_support::ForgetInstallation(kTestBedAppId);
}

void InstallTest::Prepare(const std::vector<TestEntry>& entries, const char* filesLines, const std::string& product)
{
    std::vector<TestEntry> all = entries;
    // The catalogue is always appended last, as Translations.ini, so every installer built here
    // carries it.
    all.push_back(Entry("Translations.ini", kCatalogue));
    // A new file each time: the reader keeps the one it opened before.
    m_installer = m_work / ("setup" + std::to_string(++m_installers) + ".exe");
    // The counter is per fixture: the first call writes setup1.exe and a second call writes
    // setup2.exe, so one test may Prepare more than once.
    ASSERT_TRUE(WriteWholeFile(m_installer, archive_test::BuildInstaller(ProgramImage(), all)));
    // Read as the program reads its own file: through the handle opened at start.
    std::strcpy(g_programPath, m_installer.c_str());
    ASSERT_TRUE(OpenProgramFile());
    // The archive reader gets the handle that g_programFile holds. It therefore depends on
    // g_programPath being set before OpenProgramFile.
    g_exeFileSystem.OpenHandle(g_programFile.Get());

    // The project is only the signature line, which loading requires, and [Global]
    // ApplicationName. When filesLines is null, no [Files] header is written at all.
    std::string project = "RVX40\r\n[Global]\r\nApplicationName=Quarrix Test\r\n";
    if (filesLines)
        project += std::string("[Files]\r\n") + filesLines;
    ASSERT_TRUE(g_fileParser.LoadText(project.data(), static_cast<unsigned>(project.size())));

    // An empty product selects Product in the scratch folder; any other value is used exactly as
    // given.
    m_product = product.empty() ? m_work / "Product" : product;
    // As the destination page leaves them: the folder, and %MAINDIR% with it.
    std::strcpy(g_destinationDir, m_product.c_str());
    SetMainDir(m_product.c_str());
}

std::string InstallTest::Product(const std::string& relative) const
{
    // With a relative path, joins it with one backslash, e.g. "a\\b.txt" gives m_product +
    // "\\a\\b.txt". With "", returns the folder with no trailing separator.
    return relative.empty() ? m_product : m_product + "\\" + relative;
}

std::string InstallTest::LogText()
{
    // The log stays open in the logger until TearDown, so its text is read from a copy, which is
    // deleted afterwards.
    const std::string copy = m_work / "log-copy.txt";
    std::string text;
    EXPECT_TRUE(g_uninstallLogger.CopyLogTo(copy.c_str()));
    EXPECT_TRUE(ReadWholeFile(copy, &text));
    DeleteFileA(copy.c_str());
    // A missing UTF-8 mark fails the test, but the text is still returned, with the mark stripped
    // only when present, so the failure output still shows the log.
    EXPECT_EQ(0u, text.compare(0, 3, "\xEF\xBB\xBF")) << "a log says that it is UTF-8";
    return text.substr(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
}

std::string InstallTest::Store(const std::string& name) const
{
    // StoreOf's result is used as the prefix, and nothing is inserted between it and name.
    return testing_support::StoreOf(kTestBedAppId) + name;
}

std::string InstallTest::StoreTree() const
{
    const std::string store = Store();
    // The "(store) " label lets one combined expectation tell store files from product files. A
    // missing store gives "".
    return testing_support::PathExists(store) ? "(store) " + testing_support::ListTree(store) : "";
}

std::string InstallTest::ProductTree() const
{
    if (!testing_support::PathExists(m_product))
        return "";
    const std::string tree = testing_support::ListTree(m_product);
    // There are three outcomes: no folder gives "", an empty folder gives "(product)" alone, and
    // otherwise the label is followed by the listing. An expectation can therefore tell a missing
    // folder from an empty one.
    return tree.empty() ? "(product)" : "(product) " + tree;
}

}  // namespace install_test
