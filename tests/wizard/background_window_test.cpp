// The background window's painting, into a memory bitmap instead of the screen, and its
// metafile loader.
#include "wizard/background_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "startup/installer_run.h"
#include "support/screenshot.h"
#include "support/test_files.h"

using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

namespace {

// A 32-bit bitmap selected into a memory device context.
class MemoryCanvas {
public:
    // The bitmap that was selected into the DC first is kept, so it can be selected back before
    // the canvas bitmap is deleted.
    MemoryCanvas(int width, int height) : m_dc(CreateCompatibleDC(NULL))
    {
        m_bitmap = testing_support::CreateTopDownBitmap(width, height, nullptr);
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    // The order matters: the canvas bitmap is selected out of the DC before it is deleted, and the
    // DC is deleted last.
    ~MemoryCanvas()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC Dc() const { return m_dc; }
    // GetPixel returns a COLORREF, with red in the low byte.
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
};

// The colour of pixel x, y of the test bitmap: it tells where in the bitmap a pixel came from.
COLORREF BitmapColor(int x, int y)
{
    // Red is x mod 256 and green is y mod 256. Blue counts whole 256-column steps, so x = 300
    // gives RGB(44, y, 0x81), and every pixel of a bitmap up to 1024 wide gets its own colour.
    return RGB(x % 256, y % 256, 0x80 + x / 256);
}

// The installer run's background settings, reset after each test.
class BackgroundPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In COLORREF byte order 0xFF0000 is full blue, so every test's gradient runs from blue at
        // the top to black at the bottom.
        g_topColor = 0xFF0000;  // blue
        g_bottomColor = 0x000000;
    }
    void TearDown() override { ReleaseImages(); }

    // Called by TearDown and between loop cases. The placement pointer is cleared as well, because
    // it points into m_placement.
    void ReleaseImages()
    {
        if (g_backgroundBitmap)
            DeleteObject(g_backgroundBitmap);
        g_backgroundBitmap = NULL;
        g_bitmapWidth = g_bitmapHeight = 0;
        g_bitmapPlacement = nullptr;
        if (g_backgroundMetafile)
            DeleteMetaFile(g_backgroundMetafile);
        g_backgroundMetafile = NULL;
    }

    void UseBitmap(int width, int height, const char* placement)
    {
        DWORD* bits = nullptr;
        g_backgroundBitmap = testing_support::CreateTopDownBitmap(width, height, &bits);
        ASSERT_NE(g_backgroundBitmap, (HBITMAP)NULL);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                COLORREF color = BitmapColor(x, y);
                // A 32-bit DIB pixel stores red in its third byte, the opposite of COLORREF, so
                // the channels are moved into place.
                bits[y * width + x] = GetRValue(color) << 16 | GetGValue(color) << 8 | GetBValue(color);
            }
        g_bitmapWidth = width;
        g_bitmapHeight = height;
        m_placement = placement ? placement : "";
        // The placement text is copied into the member so that the global's non-const pointer
        // refers to storage that lives as long as the fixture. A null placement stays null, which
        // lets the no-placement case be tested.
        g_bitmapPlacement = placement ? &m_placement[0] : nullptr;
    }

    // The gradient's own colour at row y of an area height rows high.
    static COLORREF Gradient(int y, int height)
    {
        // The cast truncates: row 150 of 300 gives 255 - 127.5 = 127.5, which is shown as blue
        // 127.
        return RGB(0, 0, static_cast<int>(255 - 255.0 * y / height));
    }

private:
    std::string m_placement;
};

}  // namespace

TEST_F(BackgroundPaint, TheGradientFillsEveryRow)
{
    MemoryCanvas canvas(40, 300);
    PaintBackground(canvas.Dc(), 40, 300);
    // Both edge columns are checked, so that a gradient painted narrower than the area would fail.
    for (int y : {0, 1, 100, 150, 299}) {
        EXPECT_EQ(canvas.At(0, y), Gradient(y, 300)) << y;
        EXPECT_EQ(canvas.At(39, y), Gradient(y, 300)) << y;
    }
    EXPECT_EQ(canvas.At(5, 0), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(5, 299), RGB(0, 0, 0));  // 0.85 cut to 0

    g_topColor = g_bottomColor = 0x336699;
    PaintBackground(canvas.Dc(), 40, 300);
    // With equal top and bottom colours, every row is 0x336699 read as a COLORREF, that is, red
    // 0x99.
    EXPECT_EQ(canvas.At(0, 0), RGB(0x99, 0x66, 0x33));
    EXPECT_EQ(canvas.At(39, 299), RGB(0x99, 0x66, 0x33));
}

TEST_F(BackgroundPaint, TileRepeatsTheBitmapFromTheTopLeftCorner)
{
    UseBitmap(100, 100, "TILE");
    MemoryCanvas canvas(1024, 740);
    PaintBackground(canvas.Dc(), 1024, 740);
    // Tiles start at 0, 0, so canvas pixel 550, 333 comes from bitmap pixel 50, 33.
    for (POINT p : {POINT{0, 0}, POINT{99, 99}, POINT{100, 0}, POINT{550, 333}, POINT{1000, 700},
                    POINT{1023, 739}})
        EXPECT_EQ(canvas.At(p.x, p.y), BitmapColor(p.x % 100, p.y % 100)) << p.x << "," << p.y;
}

TEST_F(BackgroundPaint, CenterPutsTheBitmapInTheMiddle)
{
    UseBitmap(100, 60, "CENTER");
    MemoryCanvas canvas(301, 200);
    PaintBackground(canvas.Dc(), 301, 200);
    // (301 - 100) / 2 = 100, (200 - 60) / 2 = 70
    EXPECT_EQ(canvas.At(100, 70), BitmapColor(0, 0));
    // The last bitmap pixel lands at 100 + 99, 70 + 59. The next four checks look one pixel beyond
    // each edge, where the gradient shows.
    EXPECT_EQ(canvas.At(199, 129), BitmapColor(99, 59));
    EXPECT_EQ(canvas.At(99, 70), Gradient(70, 200));
    EXPECT_EQ(canvas.At(200, 129), Gradient(129, 200));
    EXPECT_EQ(canvas.At(150, 69), Gradient(69, 200));
    EXPECT_EQ(canvas.At(150, 130), Gradient(130, 200));
}

TEST_F(BackgroundPaint, CenterCutsABitmapWiderThanTheAreaOnBothSides)
{
    UseBitmap(300, 50, "CENTER");
    MemoryCanvas narrow(200, 100);
    PaintBackground(narrow.Dc(), 200, 100);
    // (200 - 300) / 2 = -50: the middle 200 columns show.
    EXPECT_EQ(narrow.At(0, 25), BitmapColor(50, 0));
    // Column 199 plus the 50 cut columns gives bitmap column 249. Rows start at (100 - 50) / 2 =
    // 25, so row 74 is bitmap row 49.
    EXPECT_EQ(narrow.At(199, 74), BitmapColor(249, 49));
    EXPECT_EQ(narrow.At(0, 24), Gradient(24, 100));
}

TEST_F(BackgroundPaint, StretchScalesTheWholeBitmapToTheArea)
{
    UseBitmap(50, 40, "STRETCH");
    MemoryCanvas canvas(200, 160);
    PaintBackground(canvas.Dc(), 200, 160);
    EXPECT_EQ(canvas.At(0, 0), BitmapColor(0, 0));
    EXPECT_EQ(canvas.At(199, 159), BitmapColor(49, 39));
    // Both axes scale by 4 (200 / 50 and 160 / 40), so pixel 101, 82 comes from 101 / 4 = 25 and
    // 82 / 4 = 20.
    EXPECT_EQ(canvas.At(101, 82), BitmapColor(25, 20));
}

TEST_F(BackgroundPaint, APlacementWithoutTextStretchesAndAnUnknownOneDrawsNothing)
{
    // Placements are matched exactly and by case, so only a null placement draws, and it stretches
    // the 10 x 10 bitmap to 20 x 20.
    const struct {
        const char* placement;
        bool drawn;
    } cases[] = {
        {nullptr, true},
        {"center", false},
        {"Stretch", false},
        {"", false},
        {"TILES", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placement ? c.placement : "(none)");
        UseBitmap(10, 10, c.placement);
        MemoryCanvas canvas(20, 20);
        PaintBackground(canvas.Dc(), 20, 20);
        EXPECT_EQ(canvas.At(0, 0), c.drawn ? BitmapColor(0, 0) : Gradient(0, 20));
        EXPECT_EQ(canvas.At(19, 19), c.drawn ? BitmapColor(9, 9) : Gradient(19, 20));
        // The globals are released before the next UseBitmap, because each case overwrites them.
        ReleaseImages();
    }
}

namespace {

// A metafile whose window is 100 x 100 units, with a green square over its lower right quarter.
HMETAFILE GreenQuarterMetafile()
{
    // The metafile is recorded in memory. Its 100 x 100 window is what playback maps onto the
    // whole area.
    HDC recorder = CreateMetaFileA(NULL);
    SetWindowOrgEx(recorder, 0, 0, NULL);
    SetWindowExtEx(recorder, 100, 100, NULL);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ previous = SelectObject(recorder, green);
    // PatBlt with the selected green brush fills units 50 to 99 on both axes.
    PatBlt(recorder, 50, 50, 50, 50, PATCOPY);
    SelectObject(recorder, previous);
    DeleteObject(green);
    return CloseMetaFile(recorder);
}

std::string MetafileBits(HMETAFILE metafile)
{
    // The first call, with size 0, returns the byte count, and the second copies that many bytes.
    std::string bits(GetMetaFileBitsEx(metafile, 0, NULL), '\0');
    GetMetaFileBitsEx(metafile, static_cast<UINT>(bits.size()), &bits[0]);
    return bits;
}

std::string PlaceableHeader(short left, short top, short right, short bottom)
{
    // The first four bytes are the placeable metafile signature. The checksum bytes at the end
    // stay zero, and the test still expects the load to succeed.
    unsigned char header[22] = {0xD7, 0xCD, 0xC6, 0x9A};
    short box[4] = {left, top, right, bottom};
    // The four shorts of the bounding box start at offset 6, after the signature and two zero
    // bytes.
    std::memcpy(header + 6, box, sizeof box);
    header[14] = 0xA0;  // 1440 units per inch
    header[15] = 0x05;
    return std::string(reinterpret_cast<char*>(header), sizeof header);
}

}  // namespace

TEST_F(BackgroundPaint, TheMetafileIsStretchedOverTheWholeArea)
{
    g_backgroundMetafile = GreenQuarterMetafile();
    ASSERT_NE(g_backgroundMetafile, (HMETAFILE)NULL);
    MemoryCanvas canvas(300, 200);
    PaintBackground(canvas.Dc(), 300, 200);
    // 300 x 200 pixels over 100 units is 3 pixels per unit across and 2 down, so the green square
    // starts at 150, 100.
    EXPECT_EQ(canvas.At(150, 100), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(299, 199), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(148, 100), Gradient(100, 200));
    EXPECT_EQ(canvas.At(150, 98), Gradient(98, 200));
}

TEST(LoadBackgroundMetafile, ReadsPlainAndPlaceableMetafiles)
{
    ScratchFolder folder;
    HMETAFILE original = GreenQuarterMetafile();
    const std::string bits = MetafileBits(original);
    DeleteMetaFile(original);

    const std::string plain = folder / "plain.wmf";
    ASSERT_TRUE(WriteWholeFile(plain, bits));
    // Bounds start out non-empty, so the test can see that a plain metafile empties them.
    RECT bounds = {1, 2, 3, 4};
    HMETAFILE loaded = LoadBackgroundMetafile(plain.c_str(), &bounds);
    ASSERT_NE(loaded, (HMETAFILE)NULL);
    EXPECT_EQ(MetafileBits(loaded), bits);
    EXPECT_TRUE(IsRectEmpty(&bounds));
    DeleteMetaFile(loaded);

    const std::string placeable = folder / "placeable.wmf";
    // Negative and inverted bounds are passed through as they are, with no reordering.
    ASSERT_TRUE(WriteWholeFile(placeable, PlaceableHeader(-10, 20, 1000, -2000) + bits));
    loaded = LoadBackgroundMetafile(placeable.c_str(), &bounds);
    ASSERT_NE(loaded, (HMETAFILE)NULL);
    EXPECT_EQ(MetafileBits(loaded), bits) << "the metafile starts after the 22-byte header";
    EXPECT_EQ(bounds.left, -10);
    EXPECT_EQ(bounds.top, 20);
    EXPECT_EQ(bounds.right, 1000);
    EXPECT_EQ(bounds.bottom, -2000);
    DeleteMetaFile(loaded);

    // Bounds may be null when the caller does not need them.
    loaded = LoadBackgroundMetafile(placeable.c_str(), nullptr);
    EXPECT_NE(loaded, (HMETAFILE)NULL);
    DeleteMetaFile(loaded);
}

TEST(LoadBackgroundMetafile, GivesNothingForWhatHoldsNoMetafile)
{
    ScratchFolder folder;
    HMETAFILE original = GreenQuarterMetafile();
    const std::string bits = MetafileBits(original);
    DeleteMetaFile(original);

    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"short.wmf", bits.substr(0, 21)},
        {"empty.wmf", ""},
        {"header-only.wmf", PlaceableHeader(0, 0, 100, 100)},
    };
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        ASSERT_TRUE(WriteWholeFile(path, c.content));
        RECT bounds = {1, 2, 3, 4};
        // Each case fails, and the bounds are emptied even on failure.
        EXPECT_EQ(LoadBackgroundMetafile(path.c_str(), &bounds), (HMETAFILE)NULL) << c.name;
        EXPECT_TRUE(IsRectEmpty(&bounds)) << c.name;
    }
    // A file that does not exist gives NULL, and null bounds are accepted here too.
    EXPECT_EQ(LoadBackgroundMetafile((folder / "missing.wmf").c_str(), nullptr), (HMETAFILE)NULL);
}
