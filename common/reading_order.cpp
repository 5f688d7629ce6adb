/*
 * Holds the run's reading order in one flag, set by SetRightToLeftLayout and read by the two
 * queries below.
 */
#include "common/reading_order.h"

namespace {

bool g_rightToLeft;

}  // namespace

void SetRightToLeftLayout(bool rightToLeft)
{
    g_rightToLeft = rightToLeft;
    // Windows made before this call keep the layout they had.
    SetProcessDefaultLayout(rightToLeft ? LAYOUT_RTL : 0);
}

bool IsRightToLeftRun()
{
    return g_rightToLeft;
}

UINT ReadingOrderStyle()
{
    return g_rightToLeft ? MB_RTLREADING | MB_RIGHT : 0;
}
