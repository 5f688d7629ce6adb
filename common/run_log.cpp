#include "common/run_log.h"

#include "common/reading_order.h"
#include "common/run_log_line.h"
#include "common/unicode_text.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"

bool g_silentRun;

namespace {

FileHandle g_runLog;
// Where the lines go instead of a file (SendRunLogTo); null for the file.
RunLogSink g_runLogSink;
// Serialises the lines of the threads of the run. A lock of this process alone: a named one
// could be taken and held by any program of the session, and every run with a log would hang
// on it. The programs of a split chain, which may write to one log at the same time, need
// none: a file opened for appending only takes each line whole at its end (Windows appends a
// write whole; Wine opens such a file for O_APPEND).
CRITICAL_SECTION g_runLogLock;
bool g_runLogLockReady;

void PrepareRunLogLock()
{
    if (!g_runLogLockReady)
        InitializeCriticalSection(&g_runLogLock);
    g_runLogLockReady = true;
}

// The longest message (a catalogue text with a few paths) and its caption fit on one line.
const size_t kRunLogLineSize = 6144;

int SilentAnswer(UINT style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:  // OK/Cancel, Yes/No/Cancel, Retry/Cancel, Cancel/Try again/Continue
        return IDCANCEL;
    }
}

const char* ButtonName(int button)
{
    switch (button) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    default:
        return "another button";
    }
}

}  // namespace

int OpenRunLog(const char* path)
{
    CloseRunLog();
    PrepareRunLogLock();
    g_runLog.Reset(CreateFileU(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!g_runLog.IsOpen())
        return 0;
    // A new log says that it is UTF-8, so that every name in it reads back as it was; the
    // programs of a split chain append to the one that the first began.
    DWORD written = 0;
    if (GetFileSize(g_runLog.Get(), NULL) == 0)
        WriteFile(g_runLog.Get(), kUtf8Bom, kUtf8BomLength, &written, NULL);
    return 1;
}

void SendRunLogTo(RunLogSink sink)
{
    CloseRunLog();
    PrepareRunLogLock();
    g_runLogSink = sink;
}

void CloseRunLog()
{
    g_runLog.Reset();
    g_runLogSink = nullptr;
}

void WriteRunLogLine(const char* line, size_t length)
{
    if (!g_runLog.IsOpen())
        return;
    EnterCriticalSection(&g_runLogLock);
    DWORD written = 0;
    WriteFile(g_runLog.Get(), line, static_cast<DWORD>(length), &written, NULL);
    LeaveCriticalSection(&g_runLogLock);
}

void LogRunEvent(const char* part1, const char* part2, const char* part3, const char* part4)
{
    if (!g_runLog.IsOpen() && !g_runLogSink)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth, now.wDay,
              now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    const char* const parts[] = {stamp, part1, part2, part3, part4};
    // The lock also guards the line, which is too big for a thread's stack frame.
    EnterCriticalSection(&g_runLogLock);
    static char line[kRunLogLineSize];
    const size_t length = FormatRunLogLine(line, sizeof line, parts, 5);
    if (g_runLogSink)
        g_runLogSink(line, length);
    else
        WriteRunLogLine(line, length);
    LeaveCriticalSection(&g_runLogLock);
}

HWND g_messageOwner;

const char* g_messageCaption;

int RunMessageBox(HWND owner, const char* text, const char* caption, UINT style)
{
    if (g_messageCaption)
        caption = g_messageCaption;
    const bool question = (style & MB_TYPEMASK) != MB_OK;
    if (g_silentRun) {
        LogRunEvent("Message not shown (silent run): ", caption, ": ", text);
        const int answer = SilentAnswer(style);
        if (question)
            LogRunEvent("Answered without asking: ", ButtonName(answer));
        return answer;
    }
    LogRunEvent("Message shown: ", caption, ": ", text);
    const int answer = MessageBoxU(owner ? owner : g_messageOwner, text, caption, style | ReadingOrderStyle());
    if (question)
        LogRunEvent("Answer: ", ButtonName(answer));
    return answer;
}

namespace {

const char* g_skipLabel;
HHOOK g_skipHook;

// Relabels the box's Cancel button as it opens.
LRESULT CALLBACK LabelSkipButton(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE)
        SetDlgItemTextU(reinterpret_cast<HWND>(wParam), IDCANCEL, g_skipLabel);
    return CallNextHookEx(g_skipHook, code, wParam, lParam);
}

}  // namespace

int RunRetrySkipBox(HWND owner, const char* text, const char* caption, const char* skipLabel)
{
    g_skipLabel = skipLabel;
    g_skipHook = g_silentRun ? NULL : SetWindowsHookExW(WH_CBT, LabelSkipButton, NULL, GetCurrentThreadId());
    const int answer = RunMessageBox(owner, text, caption, MB_RETRYCANCEL | MB_ICONWARNING);
    if (g_skipHook)
        UnhookWindowsHookEx(g_skipHook);
    g_skipHook = NULL;
    return answer;
}
