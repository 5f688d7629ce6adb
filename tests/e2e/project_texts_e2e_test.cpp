// A product whose own texts differ by language (%TEXT:KEY%): installed in German through the
// wizard, its shortcut's folder and name, an INI value and the uninstall entry's DisplayName are
// the German ones, read back from the file system and the registry, and its uninstaller takes
// them away; a silent run in the default language makes the English ones; a reinstall in the
// other language leaves only that language's.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_helpers.h"
#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/recorded_installation.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

const char kAppId[] = "Quarrix Words";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarrix Words";

// The texts of the fixture's two catalogues.
struct LanguageTexts {
    const char* group;
    const char* shortcut;
    const char* about;
    const char* greeting;
    const char* displayName;
};
const LanguageTexts kEnglish = {"Quarrix Words", "Read Me", "Read this first", "Hello, and welcome",
                                "Quarrix Words (English)"};
const LanguageTexts kGerman = {"Quarrix W\xC3\xB6rter", "Lies mich", "Lies das zuerst", "Hallo, und willkommen",
                               "Quarrix W\xC3\xB6rter \xE2\x80\x94 \xD0\xA1\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0"};

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Utf8(const wchar_t* wide)
{
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The start menu folder of a language's shortcut, and the shortcut.
std::string Group(const LanguageTexts& texts)
{
    return ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\" + texts.group;
}
std::string Shortcut(const LanguageTexts& texts)
{
    return Group(texts) + "\\" + texts.shortcut + ".lnk";
}

// A shortcut's description as the shell reads it; "(unreadable)" when the shortcut cannot be
// loaded.
std::string ShortcutDescription(const std::string& path)
{
    std::string description = "(unreadable)";
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return description;
    IPersistFile* file = nullptr;
    wchar_t text[MAX_PATH] = L"";
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(Wide(path).c_str(), STGM_READ)) && SUCCEEDED(link->GetDescription(text, MAX_PATH)))
            description = Utf8(text);
        file->Release();
    }
    link->Release();
    return description;
}

// The uninstall entry's DisplayName as Add/Remove Programs reads it; "(missing)" without one.
std::string DisplayName()
{
    wchar_t data[256] = L"";
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, Wide(kUninstallKey).c_str(), L"DisplayName", RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS)
        return "(missing)";
    return Utf8(data);
}

std::string Greeting(const std::string& product)
{
    wchar_t text[256] = L"";
    GetPrivateProfileStringW(L"Texts", L"Greeting", L"(missing)", text, 256, Wide(product + "\\words.ini").c_str());
    return Utf8(text);
}

// What an installation in the language made, and nothing of the other language's.
void ExpectInstalledIn(const LanguageTexts& texts, const LanguageTexts& other, const std::string& product)
{
    EXPECT_TRUE(Exists(Shortcut(texts))) << Shortcut(texts);
    EXPECT_EQ(ShortcutDescription(Shortcut(texts)), texts.about);
    EXPECT_FALSE(Exists(Group(other))) << Group(other);
    EXPECT_EQ(DisplayName(), texts.displayName);
    EXPECT_EQ(Greeting(product), texts.greeting);
}

// Nothing of either language is left once the product is uninstalled.
void ExpectNothingLeft()
{
    for (const LanguageTexts* texts : {&kEnglish, &kGerman})
        EXPECT_FALSE(Exists(Group(*texts))) << Group(*texts);
    EXPECT_EQ(DisplayName(), "(missing)");
}

class ProjectTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        Clean();
    }
    void TearDown() override
    {
        Clean();
        CoUninitialize();
    }

    static void Clean()
    {
        ForgetInstallation(kAppId);
        for (const LanguageTexts* texts : {&kEnglish, &kGerman}) {
            DeleteFileW(Wide(Shortcut(*texts)).c_str());
            RemoveDirectoryW(Wide(Group(*texts)).c_str());
        }
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kUninstallKey);
    }
};

}  // namespace

TEST_F(ProjectTexts, GermanThroughTheWizardMakesTheGermanNamesAndTheUninstallerRemovesThem)
{
    InstallerSession run(ReadFixtureInstaller("texts"), "", "/LANG=de");
    HWND wizard = run.WaitForWizard("Quarrix Words Installation - Willkommen");
    ASSERT_NE(wizard, (HWND)NULL);
    ASSERT_TRUE(Press(wizard, "Weiter >", "Quarrix Words Installation - Zielordner w\xC3\xA4hlen"));
    ASSERT_TRUE(Press(wizard, "Weiter >", "Quarrix Words Installation - Bereit zur Installation"));
    ASSERT_TRUE(Press(wizard, "Installieren", "Quarrix Words Installation - Installation abgeschlossen"));
    ASSERT_TRUE(WaitUntil([&] { return Text(wizard, IDC_NEXT) == "&Fertig stellen"; })) << Text(wizard, IDC_NEXT);
    ASSERT_TRUE(PressButton(wizard, "Fertig stellen"));
    ASSERT_TRUE(run.Ended());

    const std::string product = run.Destination();
    ExpectInstalledIn(kGerman, kEnglish, product);
    // The uninstaller, in German too, removes the names the installation made.
    EXPECT_TRUE(UninstallWithItsUninstaller(product));
    ExpectNothingLeft();
    EXPECT_EQ(run.TempLeftovers(), "");
}

TEST_F(ProjectTexts, ASilentRunMakesTheDefaultLanguagesNamesAndAReinstallInGermanReplacesThem)
{
    ScratchFolder logs;
    InstallerSession english(ReadFixtureInstaller("texts"), "", "/S");
    ASSERT_TRUE(english.Ended());
    const std::string product = english.Destination();
    ExpectInstalledIn(kEnglish, kGerman, product);

    // The same version again in German, into the same folder: the English names go with the
    // earlier installation, and only the German ones are there to uninstall.
    InstallerSession german(ReadFixtureInstaller("texts"), "", "/S /LANG=de");
    ASSERT_TRUE(german.Ended());
    ExpectInstalledIn(kGerman, kEnglish, product);
    EXPECT_EQ(UninstallSilently(product, logs / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectNothingLeft();
    EXPECT_EQ(english.TempLeftovers(), "");
    EXPECT_EQ(german.TempLeftovers(), "");
}
