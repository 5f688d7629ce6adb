// Drives the real program the way a person would: starts it, waits for its windows, reads
// them and presses their buttons.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// A started program; killed on destruction if it is still running.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // commandLine: the program path (quoted as needed) and its arguments. environment: extra
    // NAME=VALUE settings that replace the inherited ones. All in UTF-8, as the program reads them.
    bool Start(const std::string& commandLine, const std::vector<std::string>& environment = {});
    // Follows a process that the program started in its turn (found by its window).
    bool Attach(DWORD processId);
    // True when the process ended within the time; its exit code goes to exitCode.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    DWORD Id() const { return m_id; }

private:
    HANDLE m_process = NULL;
    DWORD m_id = 0;
};

// Visible top-level windows of a process and of the processes it started (of every process when
// processId is 0).
std::vector<HWND> VisibleWindowsOf(DWORD processId);
// Waits for a visible top-level window of the process (any process when processId is 0) whose
// title is `title` (any title when null); null on time-out.
HWND WaitForWindow(DWORD processId, const char* title, DWORD timeoutMs);
// The window's text, read with GetWindowTextW, in UTF-8.
std::string WindowText(HWND window);
// The same for a message box (a window holding the box's text control) with this caption, so
// that a dialog of the same caption is passed over.
HWND WaitForMessageBox(DWORD processId, const char* caption, DWORD timeoutMs);
// The text of a message box (its static text control).
std::string MessageBoxText(HWND box);
// Presses the child button whose label is `label` ("&" accelerators ignored on both sides); false if there is
// none that a person could press (hidden or disabled).
bool PressButton(HWND dialog, const char* label);
// Waits for the window to be destroyed; false on time-out.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);
// The process that owns a window.
DWORD ProcessOfWindow(HWND window);

// Polls until done() holds or the time is up; the result of the last poll.
template <typename Condition>
bool WaitUntil(DWORD timeoutMs, Condition done)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}
// Waits until the window's text is `text`; false on time-out.
bool WaitForWindowText(HWND window, const std::string& text, DWORD timeoutMs);
// Waits until the thread of the window has finished what it was handling and is back in its
// message loop: a message sent to the window is taken only there. False on time-out.
bool WaitUntilIdle(HWND window);
// The text of a control of another process (edit controls included), asked with WM_GETTEXT, in
// UTF-8.
std::string ControlText(HWND control);
// Types text into an edit control as a person would, replacing everything in it; an empty text
// deletes everything. A read-only control keeps its text.
void TypeText(HWND control, const std::string& text);

}  // namespace testing_support
