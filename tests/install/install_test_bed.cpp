#include "install/install_test_bed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "archive/exe_file_system.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "support/ui_driver.h"
#include "translations/translations.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/install_sequence.h"

using archive_test::TestEntry;
using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

namespace install_test {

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
const char kErrorCaption[] = "Setup error";

std::string Noise(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return bytes;
}

TestEntry Entry(const std::string& name, const std::string& content, bool compressed)
{
    TestEntry entry;
    entry.name = name;
    entry.content = content;
    entry.compressed = compressed;
    return entry;
}

MessageBoxWatcher::MessageBoxWatcher(const std::string& caption, const std::string& button)
    : m_caption(caption), m_button(button), m_stop(0)
{
    m_thread = CreateThread(NULL, 0, Watch, this, 0, NULL);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    Stop();
}

std::vector<std::string> MessageBoxWatcher::Stop()
{
    if (m_thread) {
        InterlockedExchange(&m_stop, 1);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = NULL;
    }
    return m_texts;
}

DWORD WINAPI MessageBoxWatcher::Watch(LPVOID parameter)
{
    auto* self = static_cast<MessageBoxWatcher*>(parameter);
    while (!self->m_stop) {
        for (HWND window : testing_support::VisibleWindowsOf(GetCurrentProcessId())) {
            char className[16];
            GetClassNameA(window, className, sizeof className);
            if (std::strcmp(className, "#32770") != 0 || testing_support::WindowText(window) != self->m_caption)
                continue;
            self->m_texts.push_back(testing_support::MessageBoxText(window));
            testing_support::PressButton(window, self->m_button.c_str());
            testing_support::WaitForWindowGone(window, 10000);
        }
        Sleep(20);
    }
    return 0;
}

std::string SmallDisk()
{
    const char* disk = std::getenv("QUARRIX_SMALL_DISK");
    ULARGE_INTEGER available, total;
    if (!disk || !GetDiskFreeSpaceExA(disk, &available, &total, NULL) || total.QuadPart > 1024 * 1024)
        return "";
    return disk;
}

std::string InstallTest::ProgramImage()
{
    std::string image = "MZ";
    for (int i = 0; i < 5000; ++i)
        image += static_cast<char>(i * 13);
    return image;
}

void InstallTest::SetUp()
{
    const std::string catalogue = m_work / "catalogue.ini";
    ASSERT_TRUE(WriteWholeFile(catalogue, kCatalogue));
    g_translations.SetFile(catalogue.c_str());
    ASSERT_TRUE(g_uninstallLogger.CreateTempLog());
    SetAppName("Quarrix Test");
    g_wizardWindow = NULL;
    g_cancelInstall = 0;
    g_installedBytes = 0;
}

void InstallTest::TearDown()
{
    g_uninstallLogger.CloseLog();
    g_translations.SetFile(nullptr);
    g_fileParser.LoadText("", 0);
    testing_support::RemoveTree(m_product);
}

void InstallTest::Prepare(const std::vector<TestEntry>& entries, const char* filesLines, const std::string& product)
{
    std::vector<TestEntry> all = entries;
    all.push_back(Entry("Translations.ini", kCatalogue));
    // A new file each time: the reader keeps the one it opened before.
    m_installer = m_work / ("setup" + std::to_string(++m_installers) + ".exe");
    ASSERT_TRUE(WriteWholeFile(m_installer, archive_test::BuildInstaller(ProgramImage(), all)));
    g_exeFileSystem.Open(m_installer.c_str());
    std::strcpy(g_programPath, m_installer.c_str());

    std::string project = "RVX40\r\n[Global]\r\nApplicationName=Quarrix Test\r\n";
    if (filesLines)
        project += std::string("[Files]\r\n") + filesLines;
    ASSERT_TRUE(g_fileParser.LoadText(project.data(), static_cast<unsigned>(project.size())));

    m_product = product.empty() ? m_work / "Product" : product;
    SetMainDir(m_product.c_str());
}

std::string InstallTest::Product(const std::string& relative) const
{
    return relative.empty() ? m_product : m_product + "\\" + relative;
}

std::string InstallTest::LogText()
{
    const std::string copy = m_work / "log-copy.txt";
    std::string text;
    EXPECT_TRUE(g_uninstallLogger.CopyLogTo(copy.c_str()));
    EXPECT_TRUE(ReadWholeFile(copy, &text));
    DeleteFileA(copy.c_str());
    return text;
}

namespace {

void CollectTree(const std::string& folder, const std::string& prefix, std::vector<std::string>* found)
{
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            found->push_back(prefix + name + "\\");
            CollectTree(folder + "\\" + name, prefix + name + "\\", found);
        } else {
            found->push_back(prefix + name);
        }
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

}  // namespace

std::string InstallTest::ProductTree() const
{
    if (!testing_support::PathExists(m_product))
        return "";
    std::vector<std::string> found;
    CollectTree(m_product, "", &found);
    std::sort(found.begin(), found.end());
    std::string tree = "(product)";
    for (const std::string& path : found)
        tree += " " + path;
    return tree;
}

}  // namespace install_test
