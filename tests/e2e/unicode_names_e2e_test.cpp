// Names that no one code page holds, end to end on a Western Windows: the temporary folder, the
// destination, the run's log, files, folders, a shortcut, an INI file, a registry key and value
// and the product's name in Cyrillic and Japanese are installed, upgraded and uninstalled, and
// nothing is left behind. Checked through the wide functions, as Windows holds the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_environment.h"
#include "e2e/installer_session.h"
#include "support/recorded_installation.h"
#include "support/started_programs.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

std::wstring Wide(const std::string& utf8)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], units);
    wide.pop_back();
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Content(const std::string& path)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    char buffer[4096];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

// Names in the folder, sorted, folders with their contents ("a b\c"), "" for none.
std::string Tree(const std::string& folder)
{
    std::string names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    std::vector<std::string> entries;
    do {
        const std::string name = Utf8(found.cFileName);
        if (name == "." || name == "..")
            continue;
        entries.push_back(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const std::string inner = Tree(folder + "\\" + name);
            if (!inner.empty())
                entries.back() += "\\" + inner;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries)
        names += (names.empty() ? "" : " ") + entry;
    return names;
}

std::string RegistryText(const std::string& key, const std::string& value)
{
    wchar_t data[256] = L"";
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, Wide(key).c_str(), Wide(value).c_str(), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return "(missing)";
    return Utf8(data);
}

std::string IniText(const std::string& file, const std::string& section, const std::string& key)
{
    wchar_t text[256];
    GetPrivateProfileStringW(Wide(section).c_str(), Wide(key).c_str(), L"(missing)", text, 256, Wide(file).c_str());
    return Utf8(text);
}

DWORD RunSilently(const std::string& commandLine, const std::string& temp)
{
    ChildProcess run;
    EXPECT_TRUE(run.Start(commandLine, {"TMP=" + temp, "TEMP=" + temp}));
    DWORD exitCode = 99;
    EXPECT_TRUE(run.WaitForExit(60000, &exitCode)) << "a silent run must not wait for anybody";
    // An uninstaller's copy in the store and the self-removal batches end after it.
    EXPECT_TRUE(WaitForStartedProgramsToEnd(60000)) << StartedProgramsRunning();
    return exitCode;
}

void RemoveNamedTree(const std::string& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf8(found.cFileName);
            if (name != "." && name != "..")
                RemoveNamedTree(path + "\\" + name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    if (!RemoveDirectoryW(Wide(path).c_str()))
        DeleteFileW(Wide(path).c_str());
}

const char kVendorKey[] = "Software\\Quarrix \xD0\x98\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0";  // "Quarrix Имена"
const char kProductKey[] = "Software\\Quarrix \xD0\x98\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD1\x83\xD0\xBA\xD1\x82";

}  // namespace

TEST(UnicodeNames, InstallUpgradeAndUninstallWithNamesOfNoOneCodePage)
{
    ScratchFolder root;
    const std::string base = root.Path() + "\\\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9";  // Дмитрий
    const std::string temp = base + "\\Temp";
    const std::string product = base + "\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B\\"
                                       "\xE6\x97\xA5\xE6\x9C\xAC \xD0\x94\xD0\xB5\xD0\xBC\xD0\xBE";  // Программы\日本 Демо
    const std::string log = base + "\\\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB.log";  // Журнал.log
    ASSERT_TRUE(CreateDirectoryW(Wide(base).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Wide(temp).c_str(), nullptr));
    for (int version : {1, 2})
        ASSERT_TRUE(WriteWholeFile(root / ("names" + std::to_string(version) + ".exe"),
                                   ReadFixtureInstaller("names" + std::to_string(version))));

    // Version 1 into a folder named in Cyrillic and Japanese, from a temporary folder in Cyrillic.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              RunSilently("\"" + (root / "names1.exe") + "\" /S /LOG=\"" + log + "\" /D=" + product, temp));
    const std::string file = "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt";                      // Файл.txt
    const std::string old = "\xD0\xA1\xD1\x82\xD0\xB0\xD1\x80\xD1\x8B\xD0\xB9.txt";        // Старый.txt
    const std::string added = "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84.txt";                  // 新しい.txt
    const std::string documents = "\xE6\x96\x87\xE6\x9B\xB8\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";  // 文書\日本語.txt
    const std::string ini = product + "\\\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8.ini";
    const std::string section = "\xD0\x9E\xD0\xB1\xD1\x89\xD0\xB8\xD0\xB5";  // Общие
    const std::string key = "\xD0\x92\xD0\xB5\xD1\x80\xD1\x81\xD0\xB8\xD1\x8F";  // Версия
    const std::string valueName = "\xD0\x98\xD0\xBC\xD1\x8F";  // Имя
    const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC";      // 日本
    EXPECT_EQ("\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB: version 1.\r\n", Content(product + "\\" + file));
    EXPECT_EQ("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\r\n",
              Content(product + "\\" + documents));
    EXPECT_TRUE(Exists(product + "\\" + old));
    EXPECT_TRUE(Exists(product + "\\\xD0\xAF\xD1\x80\xD0\xBB\xD1\x8B\xD0\xBA\xD0\xB8\\\xD0\xA7\xD0\xB8\xD1\x82\xD0\xB0\xD1\x82\xD1\x8C " +
                       japan + ".lnk"));
    EXPECT_EQ("\xD0\x92\xD0\xB5\xD1\x80 1 " + japan, IniText(ini, section, key));
    EXPECT_EQ("\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 1 " + japan, RegistryText(kProductKey, valueName));
    // The log names every name as it is, and says that it is UTF-8.
    const std::string logged = Content(log);
    EXPECT_EQ(0u, logged.find("\xEF\xBB\xBF")) << logged;
    EXPECT_NE(std::string::npos, logged.find("/D=" + product)) << logged;
    EXPECT_NE(std::string::npos, logged.find(product + "\\" + documents)) << logged;
    EXPECT_EQ("", Tree(temp)) << "the run leaves nothing in its temporary folder";

    // Version 2 upgrades it where it is: one file taken away, one added, the texts replaced.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), RunSilently("\"" + (root / "names2.exe") + "\" /S", temp));
    EXPECT_FALSE(Exists(product + "\\" + old));
    EXPECT_TRUE(Exists(product + "\\" + added));
    EXPECT_EQ("\xD0\x92\xD0\xB5\xD1\x80 2 " + japan, IniText(ini, section, key));
    EXPECT_EQ("\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 2 " + japan, RegistryText(kProductKey, valueName));
    EXPECT_EQ("", Tree(temp));

    // The uninstaller, started from the installation folder, removes everything.
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              RunSilently("\"" + product + "\\Uninstall.exe\" /S /LOG=\"" + log + "\"", temp));
    EXPECT_TRUE(WaitUntil([&] { return !Exists(product) && Tree(temp).empty(); }))
        << Tree(product) << " | " << Tree(temp);
    EXPECT_FALSE(Exists(base + "\\\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B"));
    EXPECT_EQ("(missing)", RegistryText(kProductKey, valueName));
    HKEY vendor = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kVendorKey).c_str(), 0, KEY_READ, &vendor));
    // The store's copy of the uninstaller goes with its self-removal batch, a moment later.
    EXPECT_TRUE(WaitUntil([&] { return Tree(StoreOf("QuarrixUnicodeNames")).empty(); }))
        << Tree(StoreOf("QuarrixUnicodeNames"));
    RegDeleteKeyW(HKEY_CURRENT_USER, Wide(kVendorKey).c_str());
    RemoveNamedTree(base);
}

namespace {

BOOL CALLBACK CollectText(HWND control, LPARAM texts)
{
    reinterpret_cast<std::vector<std::string>*>(texts)->push_back(WindowText(control));
    return TRUE;
}

}  // namespace

// The product's name shows as written in the wizard's caption and page text, read back with
// GetWindowTextW, on a system whose code page has none of its characters.
TEST(UnicodeNames, TheWizardShowsTheProductsNameAsWritten)
{
    InstallerSession run(ReadFixtureInstaller("names1"));
    ASSERT_TRUE(run.Started());
    const std::string name = "\xD0\x97\xD0\xB0\xD0\xBC\xD0\xB5\xD1\x82\xD0\xBA\xD0\xB8 \xE6\x97\xA5\xE6\x9C\xAC";  // Заметки 日本
    HWND wizard = WaitForWindow(run.ProcessId(), (name + " Installer - Welcome").c_str(), 30000);
    ASSERT_NE(wizard, (HWND)NULL);
    std::vector<std::string> texts;
    EnumChildWindows(wizard, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Setup installs " + name + " on this computer.\n\nClick Next to continue."),
              texts.end());
    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    // The question's caption names the product as the wizard's does.
    ASSERT_TRUE(run.Answer((name + " Installer").c_str(), "Yes", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_TRUE(WaitUntil([&] { return run.TempLeftovers().empty(); })) << run.TempLeftovers();
}
