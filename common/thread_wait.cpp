/*
 * Polls the thread's exit code at least every 200 ms, and lets PeekMessage deliver messages sent
 * to this thread whenever one arrives.
 */
#include "common/thread_wait.h"

DWORD WaitForThreadEnd(HANDLE thread)
{
    DWORD exitCode = 0;
    while (GetExitCodeThread(thread, &exitCode) && exitCode == STILL_ACTIVE) {
        if (MsgWaitForMultipleObjects(1, &thread, FALSE, 200, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
            MSG message;
            PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    return exitCode;
}
