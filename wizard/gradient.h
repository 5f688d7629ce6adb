// The background's vertical colour gradient, one colour per pixel row.
#pragma once

#include <stdint.h>

// The colour (0x00BBGGRR) of row y of a gradient height rows high from top to bottom: each
// byte moves from the top byte towards the bottom byte by y / height, cut toward zero. Row 0
// is exactly top; the last row stops one step short of bottom.
uint32_t GradientRowColor(uint32_t top, uint32_t bottom, int y, int height);
