#include "wizard/gradient.h"

#include <gtest/gtest.h>

TEST(GradientRowColor, MovesEachByteFromTopTowardsBottom)
{
    const struct {
        uint32_t top;
        uint32_t bottom;
        int y;
        int height;
        uint32_t color;
    } cases[] = {
        {0xFF0000, 0x000000, 0, 1000, 0xFF0000},     // row 0 is the top colour
        {0xFF0000, 0x000000, 500, 1000, 0x7F0000},   // 127.5 cut toward zero
        {0xFF0000, 0x000000, 999, 1000, 0x000000},   // 0.255 cut to 0
        {0xFF0000, 0x000000, 3, 4, 0x3F0000},        // 63.75
        {0x000000, 0xFFFFFF, 1, 2, 0x7F7F7F},        // rising bytes
        {0x000000, 0x0000FF, 99, 100, 0x0000FC},     // the last row stops short of the bottom
        {0x0000FF, 0x000000, 1, 3, 0x0000AA},        // 255 - 85
        {0x703810, 0x100800, 0, 1040, 0x703810},
        {0x703810, 0x100800, 520, 1040, 0x402008},   // each byte halfway
        {0x123456, 0x123456, 77, 100, 0x123456},     // equal colours: one colour
        {0xFF00FF00, 0x00000000, 0, 10, 0x0000FF00}, // the fourth byte is no colour
    };
    for (const auto& c : cases)
        EXPECT_EQ(GradientRowColor(c.top, c.bottom, c.y, c.height), c.color)
            << std::hex << c.top << " to " << c.bottom << " row " << std::dec << c.y << " of " << c.height;
}

TEST(GradientRowColor, RowByRowOfAWindowNeverLeavesTheRange)
{
    const int height = 741;
    for (int y = 0; y < height; ++y) {
        uint32_t color = GradientRowColor(0x20E040, 0xE02080, y, height);
        ASSERT_GE(color & 0xFF, 0x40u);
        ASSERT_LE(color & 0xFF, 0x80u);
        ASSERT_LE(color >> 8 & 0xFF, 0xE0u);
        ASSERT_GE(color >> 8 & 0xFF, 0x20u);
        ASSERT_GE(color >> 16 & 0xFF, 0x20u);
        ASSERT_LE(color >> 16 & 0xFF, 0xE0u);
    }
}
