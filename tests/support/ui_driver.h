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
    // NAME=VALUE settings that replace the inherited ones.
    bool Start(const std::string& commandLine, const std::vector<std::string>& environment = {});
    // True when the process ended within the time; its exit code goes to exitCode.
    bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);
    DWORD Id() const { return m_id; }

private:
    HANDLE m_process = NULL;
    DWORD m_id = 0;
};

// Visible top-level windows of a process.
std::vector<HWND> VisibleWindowsOf(DWORD processId);
// Waits for a visible top-level window of the process whose title is `title` (any title when
// null); null on time-out.
HWND WaitForWindow(DWORD processId, const char* title, DWORD timeoutMs);
std::string WindowText(HWND window);
// The text of a message box (its static text control).
std::string MessageBoxText(HWND box);
// Presses the child button whose label is `label` ("&" accelerators ignored); false if none.
bool PressButton(HWND dialog, const char* label);
// Waits for the window to be destroyed; false on time-out.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);

// A message box that a MessageBoxAnswerer answered.
struct AnsweredMessage {
    std::string caption;
    std::string text;
};

// While it lives, a helper thread answers every message box that this process shows, so that
// code under test can call MessageBoxA on the test's own thread: it notes the box's caption
// and text, presses the button labelled `button` (or closes a box that has none) and waits for
// the box to close.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(const char* button = "OK");
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // The boxes answered so far, in order.
    std::vector<AnsweredMessage> Answered();

private:
    static DWORD WINAPI Run(void* self);
    void AnswerOpenBoxes();

    std::string m_button;
    volatile LONG m_stop = 0;
    CRITICAL_SECTION m_lock;
    std::vector<AnsweredMessage> m_answered;
    HANDLE m_thread = NULL;
};

}  // namespace testing_support
