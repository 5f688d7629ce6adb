// Waiting, on a dialog's thread, for the worker thread that the dialog started.
#pragma once

#include <windows.h>

// Waits until the thread has ended and returns its exit code. Messages that other threads send
// to this one are delivered meanwhile, so a worker that shows a message box owned by the
// waiting dialog cannot block the wait for ever.
DWORD WaitForThreadEnd(HANDLE thread);
