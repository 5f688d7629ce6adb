/*
 * Blends the three low bytes of top and bottom separately for row y of height rows.
 */
#include "wizard/gradient.h"

uint32_t GradientRowColor(uint32_t top, uint32_t bottom, int y, int height)
{
    double share = static_cast<double>(y) / height;
    uint32_t color = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int from = (top >> shift) & 0xFF;
        int to = (bottom >> shift) & 0xFF;
        // From 0x20 to 0xA0 at row 25 of 100: 32 + 128 × 0.25 = 64, truncated toward zero.
        int value = static_cast<int>(from + (to - from) * share);
        color |= static_cast<uint32_t>(value & 0xFF) << shift;
    }
    return color;
}
