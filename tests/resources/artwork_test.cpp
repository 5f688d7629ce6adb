// The artwork in setup.exe shows exactly the plain drawing (make_artwork.py --plain: no
// compression, all sixteen colours): the wizard's picture, run-length encoded, in the dialog's
// picture control, filling the control whatever the system DPI; the background window's icons,
// which carry only the colours they use. Dialog and icons come from setup.exe's own resources.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "resources/resource.h"
#include "support/screenshot.h"
#include "support/test_files.h"
#include "wizard/picture_dpi.h"

using testing_support::EnvironmentVariable;

namespace {

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// A file of the plain drawing.
std::string PlainArtwork(const char* name)
{
    return EnvironmentVariable("PLAIN_ARTWORK") + "\\" + name;
}

// The pixels of width x height drawn by paint into a 32-bit top-down DIB filled with
// background first.
template <typename Paint>
std::vector<DWORD> Render(int width, int height, Paint paint, DWORD background = WHITENESS)
{
    DWORD* bits = nullptr;
    HBITMAP target = testing_support::CreateTopDownBitmap(width, height, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    PatBlt(dc, 0, 0, width, height, background);
    paint(dc);
    GdiFlush();
    std::vector<DWORD> pixels(bits, bits + width * height);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    for (DWORD& pixel : pixels)
        pixel &= 0xFFFFFF;
    return pixels;
}

// How many pixels of two renderings of the same size differ.
int DifferingPixels(const std::vector<DWORD>& shown, const std::vector<DWORD>& expected)
{
    int differing = 0;
    for (size_t i = 0; i < shown.size() && i < expected.size(); ++i)
        differing += shown[i] != expected[i];
    return differing;
}

// The plain picture loaded at width x height, scaled as the program scales its resource.
std::vector<DWORD> PlainPicture(int width, int height)
{
    HBITMAP plain = static_cast<HBITMAP>(LoadImageA(nullptr, PlainArtwork("wizard.bmp").c_str(), IMAGE_BITMAP, width,
                                                    height, LR_LOADFROMFILE));
    EXPECT_NE(plain, (HBITMAP)NULL);
    std::vector<DWORD> pixels = Render(width, height, [&](HDC dc) {
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, plain);
        BitBlt(dc, 0, 0, width, height, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    });
    DeleteObject(plain);
    return pixels;
}

class WizardPicture : public testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryExA(EnvironmentVariable("SETUP_EXE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, (HMODULE)NULL);
        m_dialog = CreateDialogParamA(m_module, MAKEINTRESOURCEA(IDD_WIZARD), nullptr, QuietDialog, 0);
        ASSERT_NE(m_dialog, (HWND)NULL);
        m_picture = GetDlgItem(m_dialog, IDC_PICTURE);
        ASSERT_NE(m_picture, (HWND)NULL);
        // As the wizard does when its dialog opens.
        m_scaled = ScalePictureToSystemDpi(m_picture);
    }
    void TearDown() override
    {
        if (m_dialog)
            DestroyWindow(m_dialog);
        if (m_scaled)
            DeleteObject(m_scaled);
        if (m_module)
            FreeLibrary(m_module);
    }

    HMODULE m_module = nullptr;
    HWND m_dialog = nullptr;
    HWND m_picture = nullptr;
    HBITMAP m_scaled = nullptr;
};

int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

TEST_F(WizardPicture, RunsAtTheDpiTheTestAsksFor)
{
    std::string expected = EnvironmentVariable("EXPECTED_DPI");
    EXPECT_EQ(SystemDpi(), expected.empty() ? 96 : atoi(expected.c_str()));
}

TEST_F(WizardPicture, ShowsThePlainDrawingScaledToTheSystemDpi)
{
    const int dpi = SystemDpi();
    RECT client;
    GetClientRect(m_picture, &client);
    EXPECT_EQ(client.right, MulDiv(122, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(262, dpi, 96));

    std::vector<DWORD> shown = Render(client.right, client.bottom, [&](HDC dc) {
        SendMessageA(m_picture, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    });
    std::vector<DWORD> expected = PlainPicture(client.right, client.bottom);
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_EQ(DifferingPixels(shown, expected), 0) << "of " << shown.size() << " pixels at " << dpi << " dpi";
}

// The picture covers the place the template gives it, and stays clear of the page text and
// the destination frame beside it and of the buttons below it.
TEST_F(WizardPicture, FillsItsFrameAndCutsNothing)
{
    RECT frame = {10, 11, 10 + 79, 11 + 159};
    MapDialogRect(m_dialog, &frame);
    RECT picture;
    GetWindowRect(m_picture, &picture);
    MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&picture), 2);
    EXPECT_LE(picture.left, frame.left);
    EXPECT_LE(picture.top, frame.top);
    EXPECT_GE(picture.right, frame.right);
    EXPECT_GE(picture.bottom, frame.bottom);

    RECT dialog;
    GetClientRect(m_dialog, &dialog);
    for (int id : {IDC_PAGE_TEXT, IDC_DEST_FRAME, IDC_BACK, IDC_NEXT, IDC_CANCEL}) {
        RECT control, overlap;
        GetWindowRect(GetDlgItem(m_dialog, id), &control);
        MapWindowPoints(nullptr, m_dialog, reinterpret_cast<POINT*>(&control), 2);
        EXPECT_FALSE(IntersectRect(&overlap, &control, &picture)) << "control " << id;
        EXPECT_LE(control.right, dialog.right) << "control " << id;
        EXPECT_LE(control.bottom, dialog.bottom) << "control " << id;
    }
}

// Each icon as the background window's class gets it, drawn over white and over black: the
// same colours as the plain drawing where it is opaque, the background where it is not.
TEST(BackgroundWindowIcons, ShowThePlainDrawing)
{
    HMODULE program = LoadLibraryExA(EnvironmentVariable("SETUP_EXE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, (HMODULE)NULL);
    const struct {
        int id;
        int size;
        const char* plainFile;
    } icons[] = {{IDI_LARGE, 32, "setup_large.ico"}, {IDI_SMALL, 16, "setup_small.ico"}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.plainFile);
        HICON carried = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(icon.id), IMAGE_ICON, icon.size, icon.size, 0));
        HICON plain = static_cast<HICON>(LoadImageA(nullptr, PlainArtwork(icon.plainFile).c_str(), IMAGE_ICON, icon.size,
                                                    icon.size, LR_LOADFROMFILE));
        ASSERT_NE(carried, (HICON)NULL);
        ASSERT_NE(plain, (HICON)NULL);
        for (DWORD background : {WHITENESS, BLACKNESS}) {
            auto draw = [&](HICON drawn) {
                return Render(icon.size, icon.size, [&](HDC dc) {
                    DrawIconEx(dc, 0, 0, drawn, icon.size, icon.size, 0, nullptr, DI_NORMAL);
                }, background);
            };
            std::vector<DWORD> expected = draw(plain);
            std::vector<DWORD> empty = Render(icon.size, icon.size, [](HDC) {}, background);
            EXPECT_NE(expected, empty) << "the plain icon draws nothing";
            EXPECT_EQ(DifferingPixels(draw(carried), expected), 0)
                << (background == WHITENESS ? "over white" : "over black");
        }
        DestroyIcon(carried);
        DestroyIcon(plain);
    }
    FreeLibrary(program);
}

}  // namespace
