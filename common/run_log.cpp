#include "common/run_log.h"

#include "common/run_log_line.h"
#include "common/unicode_text.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"

bool g_silentRun;

namespace {

FileHandle g_runLog;
// Serialises the lines of the threads of a run and of the programs of a split chain, which
// may write to one log at the same time: appending alone is not whole under every system.
ObjectHandle g_runLogLock;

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
    g_runLogLock.Reset(CreateMutexA(NULL, FALSE, "VurevizarUvozover_log"));
    if (!g_runLogLock.IsOpen())
        return 0;
    g_runLog.Reset(CreateFileU(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!g_runLog.IsOpen()) {
        g_runLogLock.Reset();
        return 0;
    }
    // A new log says that it is UTF-8, so that every name in it reads back as it was; the
    // programs of a split chain append to the one that the first began.
    WaitForSingleObject(g_runLogLock.Get(), INFINITE);
    DWORD written = 0;
    if (GetFileSize(g_runLog.Get(), NULL) == 0)
        WriteFile(g_runLog.Get(), kUtf8Bom, kUtf8BomLength, &written, NULL);
    ReleaseMutex(g_runLogLock.Get());
    return 1;
}

void CloseRunLog()
{
    g_runLog.Reset();
    g_runLogLock.Reset();
}

void LogRunEvent(const char* part1, const char* part2, const char* part3, const char* part4)
{
    if (!g_runLog.IsOpen())
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    wsprintfA(stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u  ", now.wYear, now.wMonth, now.wDay,
              now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    const char* const parts[] = {stamp, part1, part2, part3, part4};
    // An abandoned lock (a program that ended while writing) is taken over all the same. The
    // lock also guards the line, which is too big for a thread's stack frame.
    WaitForSingleObject(g_runLogLock.Get(), INFINITE);
    static char line[kRunLogLineSize];
    const size_t length = FormatRunLogLine(line, sizeof line, parts, 5);
    DWORD written = 0;
    WriteFile(g_runLog.Get(), line, static_cast<DWORD>(length), &written, NULL);
    ReleaseMutex(g_runLogLock.Get());
}

HWND g_messageOwner;

int RunMessageBox(HWND owner, const char* text, const char* caption, UINT style)
{
    const bool question = (style & MB_TYPEMASK) != MB_OK;
    if (g_silentRun) {
        LogRunEvent("Message not shown (silent run): ", caption, ": ", text);
        const int answer = SilentAnswer(style);
        if (question)
            LogRunEvent("Answered without asking: ", ButtonName(answer));
        return answer;
    }
    LogRunEvent("Message shown: ", caption, ": ", text);
    const int answer = MessageBoxU(owner ? owner : g_messageOwner, text, caption, style);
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
