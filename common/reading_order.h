// The reading order of the run's language. A language written from right to left (Arabic,
// Hebrew, ...) gets what Windows gives it: every window mirrored, so that controls, captions and
// scroll bars run from the right, and message boxes with right-aligned text read from the right.
#pragma once

#include <windows.h>

// From now on every window the process makes is mirrored (WS_EX_LAYOUTRTL), or none is.
void SetRightToLeftLayout(bool rightToLeft);
// What SetRightToLeftLayout set last; false before.
bool IsRightToLeftRun();
// Added to a message box's style: MB_RTLREADING | MB_RIGHT in a right-to-left run, else 0.
UINT ReadingOrderStyle();
