// The sample's background artwork loads and draws the way the setup program loads and draws
// it: the bitmap through LoadImageA from a file, the placeable metafile through
// SetMetaFileBitsEx after its 22-byte header, played over a whole window.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/screenshot.h"

namespace {

std::string ArtPath(const char* name) {
    const char* sample = std::getenv("QUARRIX_SAMPLE_DIR");
    return std::string(sample ? sample : ".") + "\\art\\" + name;
}

TEST(SampleArtwork, BitmapLoadsAsADibSection) {
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, ArtPath("background.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                                                     LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bitmap);
    DIBSECTION section;
    ASSERT_EQ(int(sizeof section), GetObjectA(bitmap, sizeof section, &section));
    EXPECT_EQ(320, section.dsBm.bmWidth);
    EXPECT_EQ(200, section.dsBm.bmHeight);
    EXPECT_EQ(24, section.dsBm.bmBitsPixel);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(RGB(20, 60, 70), GetPixel(dc, 0, 0));       // the frame
    EXPECT_EQ(RGB(20, 60, 70), GetPixel(dc, 319, 199));
    EXPECT_NE(RGB(20, 60, 70), GetPixel(dc, 160, 100));   // the panel
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(SampleArtwork, MetafilePlaysOverTheWholeWindow) {
    std::ifstream in(ArtPath("logo.wmf"), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 22u);
    ASSERT_EQ(0x9AC6CDD7u, *reinterpret_cast<const DWORD*>(file.data()));  // placeable
    HMETAFILE metafile = SetMetaFileBitsEx(static_cast<UINT>(file.size() - 22),
                                           reinterpret_cast<const BYTE*>(file.data() + 22));
    ASSERT_NE(nullptr, metafile);

    // A 500 x 500 "window": the logo's 1000 x 1000 units shrink to half.
    HBITMAP target = testing_support::CreateTopDownBitmap(500, 500, nullptr);
    ASSERT_NE(nullptr, target);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all = {0, 0, 500, 500};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, 500, 500, nullptr);
    EXPECT_TRUE(PlayMetaFile(dc, metafile));
    RestoreDC(dc, -1);

    EXPECT_EQ(RGB(40, 160, 220), GetPixel(dc, 50, 50));    // inside the first ring, at (100, 100)
    EXPECT_EQ(RGB(220, 70, 90), GetPixel(dc, 55, 62));     // where the third ring covers the first
    EXPECT_EQ(RGB(250, 250, 250), GetPixel(dc, 75, 100));  // the bar
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 400, 400));       // nothing drawn there
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    DeleteMetaFile(metafile);
}

}  // namespace
