// An installer that carries its product's icon, wizard picture and version texts: Windows reads
// them from the file, the wizard shows the picture, and the installer and the uninstaller it
// writes still run. The fixture's picture is red above and blue below; its icon is green at
// 32 x 32 and yellow at 16 x 16.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "e2e/installer_session.h"
#include "resources/resource.h"
#include "support/screenshot.h"
#include "support/taskbar_icon.h"

using namespace testing_support;

namespace {

// Exact pixel values expected when the picture is read straight from the file; the on-screen check
// below compares against the same values through NearColour instead, with a tolerance.
const COLORREF kRed = RGB(0xc8, 0x28, 0x28), kBlue = RGB(0x28, 0x28, 0xc8);

// The colour at the middle of the icon's colour image.
COLORREF IconCentre(HICON icon)
{
    // GetIconInfo hands back bitmaps that the caller owns, which is why both of them are deleted
    // before returning. If the call fails, CLR_INVALID comes back, so the EXPECT_EQ fails and
    // shows a value.
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info))
        return CLR_INVALID;
    BITMAP bitmap = {};
    GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    // GetPixel reads only from a device context, so the colour bitmap is selected into a memory DC
    // and the old object is put back before the DC is deleted. For a 32 x 32 icon the sampled
    // pixel is (16, 16).
    HGDIOBJ old = SelectObject(dc, info.hbmColor);
    const COLORREF colour = GetPixel(dc, bitmap.bmWidth / 2, bitmap.bmHeight / 2);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return colour;
}

std::string VersionText(const std::string& file, const char* name)
{
    DWORD ignored = 0;
    // The size is 0 when the file has no version resource. That leaves the string empty, and the
    // function returns "(no version resource)" without calling GetFileVersionInfoA.
    std::string data(GetFileVersionInfoSizeA(file.c_str(), &ignored), '\0');
    if (data.empty() || !GetFileVersionInfoA(file.c_str(), 0, static_cast<DWORD>(data.size()), &data[0]))
        return "(no version resource)";
    char* text = nullptr;
    UINT length = 0;
    // The lookup names a single language and code-page block. A string stored only under another
    // block comes back as "(missing)".
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(&data[0], path.c_str(), reinterpret_cast<void**>(&text), &length))
        return "(missing)";
    // text points into data, so it is copied into the returned string while data is still alive.
    return text;
}

bool NearColour(COLORREF a, COLORREF b)
{
    // Each channel may differ by less than 24. For example, a red channel of 0xc8 (200) against
    // 210 differs by 10 and passes, while against 230 it differs by 30 and fails.
    return abs(GetRValue(a) - GetRValue(b)) < 24 && abs(GetGValue(a) - GetGValue(b)) < 24 &&
           abs(GetBValue(a) - GetBValue(b)) < 24;
}

}  // namespace

TEST(BrandedInstaller, WindowsReadsItsIconPictureAndVersion)
{
    const std::string installer = FixtureInstallerPath("branded");
    // Loaded as a data file, the installer's resources can be read without its code being run.
    HMODULE file = LoadLibraryExA(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, file);

    // Each size is requested explicitly. Because the two sizes are expected to have different
    // centre colours, the test shows that the 32 x 32 and 16 x 16 images are separate.
    HICON large = static_cast<HICON>(LoadImageA(file, MAKEINTRESOURCEA(IDI_LARGE), IMAGE_ICON, 32, 32, 0));
    HICON small = static_cast<HICON>(LoadImageA(file, MAKEINTRESOURCEA(IDI_SMALL), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(nullptr, large);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(RGB(0, 0xc0, 0), IconCentre(large));
    EXPECT_EQ(RGB(0xff, 0xff, 0), IconCentre(small));
    DestroyIcon(large);
    DestroyIcon(small);

    HBITMAP picture = static_cast<HBITMAP>(
        LoadImageA(file, MAKEINTRESOURCEA(IDB_WIZARD), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, picture);
    BITMAP bitmap = {};
    GetObjectA(picture, sizeof bitmap, &bitmap);
    // The sample points (60, 20) and (60, 240) fall in the upper and lower parts of this 122 x 262
    // picture.
    EXPECT_EQ(122, bitmap.bmWidth);
    EXPECT_EQ(262, bitmap.bmHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    EXPECT_EQ(kRed, GetPixel(dc, 60, 20));
    EXPECT_EQ(kBlue, GetPixel(dc, 60, 240));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    // The module is freed only after every image loaded from it has been destroyed.
    FreeLibrary(file);

    EXPECT_EQ("Quarrix Test", VersionText(installer, "ProductName"));
    EXPECT_EQ("2.1", VersionText(installer, "ProductVersion"));
    EXPECT_EQ("Quarrix Test Software", VersionText(installer, "CompanyName"));
    EXPECT_EQ("Quarrix Test Setup", VersionText(installer, "FileDescription"));
    EXPECT_EQ("Copyright 2026 Quarrix Test Software", VersionText(installer, "LegalCopyright"));
    DWORD ignored = 0;
    // The fixed block is read from a fresh copy of the version data, found at the root path "\\".
    std::string data(GetFileVersionInfoSizeA(installer.c_str(), &ignored), '\0');
    ASSERT_TRUE(GetFileVersionInfoA(installer.c_str(), 0, static_cast<DWORD>(data.size()), &data[0]));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&fixed), &length));
    // The most significant double word holds the major version in its high word and the minor in
    // its low word, so 0x00020001 is 2.1. This agrees with the ProductVersion text.
    EXPECT_EQ(0x00020001u, fixed->dwFileVersionMS);
    EXPECT_EQ(0u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00020001u, fixed->dwProductVersionMS);
}

TEST(BrandedInstaller, TheWizardShowsItsPicture)
{
    InstallerSession run(ReadFixtureInstaller("branded"));
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL);
    SaveScreenshot(wizard, "wizard-branded");
    HWND picture = GetDlgItem(wizard, IDC_PICTURE);
    ASSERT_NE(picture, (HWND)NULL);
    // Sampling at a quarter and three quarters of the painted height lands inside the red and blue
    // halves even if the control scales the picture.
    const ScreenImage image = ScreenImage::OfPaintedWindow(picture, ScreenImage::CLIENT_AREA);
    ASSERT_FALSE(image.Empty());
    const int x = image.Width() / 2;
    EXPECT_TRUE(NearColour(kRed, image.At(x, image.Height() / 4))) << std::hex << image.At(x, image.Height() / 4);
    EXPECT_TRUE(NearColour(kBlue, image.At(x, image.Height() * 3 / 4)))
        << std::hex << image.At(x, image.Height() * 3 / 4);

    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    // Cancel asks for confirmation under the setup caption, and answering Yes ends the run with
    // ERROR_INSTALL_USEREXIT.
    ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
    EXPECT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
}

TEST(BrandedInstaller, InstallsAndItsUninstallerRemovesIt)
{
    InstallerSession run(ReadFixtureInstaller("branded"), "", "/S");
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    // The uninstaller's version text shows that it was written from the branded program image
    // rather than from the plain setup program.
    const std::string uninstaller = run.Destination() + "\\Uninstall.exe";
    ASSERT_TRUE(PathExists(run.Destination() + "\\docs\\guide.txt"));
    // The uninstaller is the branded program image too.
    EXPECT_EQ("Quarrix Test Software", VersionText(uninstaller, "CompanyName"));

    ChildProcess uninstall;
    ASSERT_TRUE(uninstall.Start("\"" + uninstaller + "\" /S"));
    DWORD exitCode = 99;
    ASSERT_TRUE(uninstall.WaitForExit(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    // The destination is polled because it may still exist for a while after the uninstaller's
    // exit.
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.Destination()); })) << ListFiles(run.Destination());
}

// The product's icon, not the setup program's, in the title bar and on the taskbar button of the
// wizard and of the uninstaller's window.
TEST(BrandedInstaller, TheWizardAndTheUninstallerShowTheProductsIcon)
{
    // Both images are compared: matching the branded fixture and differing from SETUP_EXE together
    // show that the product's icons are the ones used.
    const std::string branded = FixtureInstallerPath("branded");
    const std::string setup = EnvironmentVariable("SETUP_EXE");
    {
        InstallerSession run(ReadFixtureInstaller("branded"));
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_NE(wizard, (HWND)NULL);
        EXPECT_EQ("", ProgramIconsMismatch(wizard, branded));
        EXPECT_NE("", ProgramIconsMismatch(wizard, setup)) << "the setup program's own icons are shown";
        ASSERT_TRUE(PressButton(wizard, "Cancel"));
        ASSERT_TRUE(run.Answer(kSetupCaption, "Yes", nullptr));
        EXPECT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    }
    InstallerSession run(ReadFixtureInstaller("branded"), "", "/S");
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
    // TMP and TEMP point into a scratch folder for the uninstaller's run.
    ScratchFolder temp;
    ChildProcess uninstall;
    ASSERT_TRUE(uninstall.Start("\"" + run.Destination() + "\\Uninstall.exe\"",
                                {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    HWND question = WaitForMessageBox(uninstall.Id(), UninstallerCaption(run.Destination()).c_str(), kPageTimeoutMs);
    ASSERT_NE(question, (HWND)NULL);
    ASSERT_TRUE(PressButton(question, "Yes"));
    HWND status = WaitForUninstallerWindow(uninstall.Id());
    ASSERT_NE(status, (HWND)NULL);
    EXPECT_EQ("", ProgramIconsMismatch(status, branded));
    EXPECT_NE("", ProgramIconsMismatch(status, setup)) << "the setup program's own icons are shown";
    // The OK button is pressed only once it has become visible.
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(GetDlgItem(status, IDOK)) != FALSE; }));
    ASSERT_TRUE(PressButton(status, "OK"));
    DWORD exitCode = 99;
    ASSERT_TRUE(uninstall.WaitForExit(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(run.Destination()); })) << ListTree(run.Destination());
}

TEST(BrandedInstaller, WithoutBrandingTheProgramImageIsTheSetupProgramItself)
{
    std::string setup;
    ASSERT_TRUE(ReadWholeFile(EnvironmentVariable("SETUP_EXE"), &setup));
    // Without branding, the stored program image is byte for byte the setup program; with branding
    // it differs.
    EXPECT_EQ(setup, ReadInstaller(FixtureInstallerPath("plain")).programImage);
    EXPECT_NE(setup, ReadInstaller(FixtureInstallerPath("branded")).programImage);
}
