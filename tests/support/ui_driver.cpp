/*
 * Starts or follows child processes and drives their windows from outside, as a person would. It
 * finds the visible top-level windows of a process tree, reads titles and control texts as UTF-8,
 * presses buttons by label and types into edit controls. ChildProcess holds one process handle,
 * which Start or Attach fills and the destructor ends and closes. Each wait enumerates windows
 * afresh, every 50 ms, until it succeeds or times out. Messages to another process's windows go
 * through SendMessageTimeout, so a hung program fails a call instead of stalling the test.
 * PressButton only posts the click; WaitUntilIdle or WaitForWindowGone tell when it has been
 * handled.
 */
#include "support/ui_driver.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>

#include <tlhelp32.h>

namespace testing_support {

ChildProcess::~ChildProcess()
{
    // A default-constructed object, or one whose Start or Attach failed, has no handle, so there
    // is nothing to end or close.
    if (!m_process)
        return;
    // Gone before the next test starts a program: until then its single-instance mutex would
    // end that one at once.
    if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT && TerminateProcess(m_process, 1))
        WaitForSingleObject(m_process, 10000);
    CloseHandle(m_process);
}

namespace {

// UTF-8, or text of the system's code page (as the tests' own A calls make names) when it is not
// UTF-8.
std::wstring Wide(const std::string& text)
{
    const int size = static_cast<int>(text.size());
    // A count of zero under MB_ERR_INVALID_CHARS means the bytes are not valid UTF-8, so the
    // system code page is used instead. For example, a lone byte 0xE9 fails as UTF-8 and is read
    // with CP_ACP. Empty text also counts zero, so the size check keeps it as UTF-8.
    const UINT codePage = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0) || size == 0
                              ? CP_UTF8
                              : CP_ACP;
    // Two calls: the first counts the UTF-16 units, and the second converts into a string of
    // exactly that size, with no terminator added.
    const int units = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], units);
    return wide;
}

// The current environment with `overrides` (UTF-8) replacing variables of the same name, as a
// block for CreateProcessW.
std::wstring EnvironmentBlock(const std::vector<std::string>& overrides)
{
    std::map<std::wstring, std::wstring> variables;
    auto nameOf = [](const std::wstring& entry) {
        // The search starts at index 1 so that a leading '=' stays part of the name: the system's
        // entries like "=C:=C:\dir" are keyed "=C:", not an empty name. An entry without '=' is
        // its own name.
        std::wstring name = entry.substr(0, entry.find(L'=', 1));
        // Names are upper-cased because Windows variable names ignore case, so an override
        // "path=..." replaces the inherited "Path=...".
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(towupper(c));
        return name;
    };
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1)
        variables[nameOf(p)] = p;
    FreeEnvironmentStringsW(block);
    // Overrides go in after the inherited entries, so they win on a clash; of two overrides with
    // the same name, the later one wins.
    for (const std::string& entry : overrides)
        variables[nameOf(Wide(entry))] = Wide(entry);

    std::wstring result;
    // std::map walks the upper-cased names in order, which gives the sorted order an environment
    // block is expected to have.
    for (const auto& variable : variables) {
        result += variable.second;
        result += L'\0';
    }
    // This extra NUL ends the block after the last string's own terminator.
    result += L'\0';
    return result;
}

}  // namespace

bool ChildProcess::Start(const std::string& commandLine, const std::vector<std::string>& environment)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into its command-line buffer, so it gets this modifiable copy.
    std::wstring line = Wide(commandLine);
    std::wstring block = EnvironmentBlock(environment);
    // With no overrides, NULL makes the child inherit this environment unchanged.
    // CREATE_UNICODE_ENVIRONMENT is required because the block is UTF-16.
    if (!CreateProcessW(NULL, &line[0], NULL, NULL, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? NULL : &block[0], NULL, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_id = info.dwProcessId;
    return true;
}

bool ChildProcess::Attach(DWORD processId)
{
    // SYNCHRONIZE is needed for WaitForExit's wait, PROCESS_QUERY_INFORMATION for its exit code,
    // and PROCESS_TERMINATE for the destructor. On failure m_id is reset to 0.
    m_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId);
    m_id = m_process ? processId : 0;
    return m_process != NULL;
}

bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD* exitCode)
{
    // A time-out or a failed wait returns false and leaves *exitCode untouched.
    if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(m_process, exitCode);
    return true;
}

namespace {

struct WindowSearch {
    std::vector<DWORD> processIds;  // empty: any process
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisibleWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const bool ours = search->processIds.empty() ||
                      std::find(search->processIds.begin(), search->processIds.end(), owner) != search->processIds.end();
    if (ours && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

// The process and those it started, and theirs: an uninstaller in an installation folder shows
// its windows through the copy in the installation's store that it hands over to.
std::vector<DWORD> ProcessAndDescendants(DWORD processId)
{
    std::vector<DWORD> family{processId};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return family;
    std::vector<PROCESSENTRY32> processes;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        processes.push_back(entry);
    CloseHandle(snapshot);
    // family grows while it is walked by index, so each newly found child is searched in turn. For
    // example, if A starts B and B starts C, B is added on A's pass and C on B's pass.
    for (size_t i = 0; i < family.size(); ++i) {
        for (const PROCESSENTRY32& process : processes) {
            // The first test skips an entry listed as its own parent; the find keeps each ID once,
            // so the walk always ends.
            if (process.th32ParentProcessID == family[i] && process.th32ProcessID != family[i] &&
                std::find(family.begin(), family.end(), process.th32ProcessID) == family.end())
                family.push_back(process.th32ProcessID);
        }
    }
    return family;
}

struct ButtonSearch {
    std::string label;
    HWND found;
};

BOOL CALLBACK FindButtonByLabel(HWND child, LPARAM param)
{
    auto* search = reinterpret_cast<ButtonSearch*>(param);
    char className[32];
    // A class name longer than the buffer is cut and never equals "Button". The compare ignores
    // case, and any control of class Button is a candidate, check boxes included.
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Button") != 0)
        return TRUE;
    std::string text;
    // Every '&' is dropped, so a button showing "&Next >" matches the label "Next >".
    for (char c : WindowText(child))
        if (c != '&')
            text += c;
    if (text != search->label)
        return TRUE;
    search->found = child;
    return FALSE;
}

}  // namespace

std::vector<HWND> VisibleWindowsOf(DWORD processId)
{
    WindowSearch search{processId ? ProcessAndDescendants(processId) : std::vector<DWORD>(), {}};
    EnumWindows(CollectVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(DWORD processId, const char* title, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    // do...while polls at least once, so a time-out of 0 still checks the windows present now. The
    // unsigned tick difference stays correct across the counter's wrap-around.
    do {
        for (HWND window : VisibleWindowsOf(processId)) {
            // The first match in EnumWindows order wins; the title must equal `title` byte for
            // byte in UTF-8.
            if (!title || WindowText(window) == title)
                return window;
        }
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return NULL;
}

HWND WaitForMessageBox(DWORD processId, const char* caption, DWORD timeoutMs)
{
    HWND box = NULL;
    WaitUntil(timeoutMs, [&] {
        for (HWND window : VisibleWindowsOf(processId)) {
            // Message boxes hold their text in control 0xFFFF, so this skips other windows with
            // the same caption. The loop keeps the last match.
            if (WindowText(window) == caption && GetDlgItem(window, 0xFFFF))
                box = window;
        }
        return box != NULL;
    });
    return box;
}

std::string WindowText(HWND window)
{
    wchar_t text[4096];
    // Titles longer than 4095 characters come back cut short.
    const int length = GetWindowTextW(window, text, 4096);
    if (length <= 0)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

std::string MessageBoxText(HWND box)
{
    // Message boxes show their text in the static control 0xFFFF.
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? WindowText(text) : std::string();
}

bool PressButton(HWND dialog, const char* label)
{
    std::string plain;
    // The label loses its '&' characters in the same way FindButtonByLabel strips the button's
    // text, so "&Install" and "Install" find the same button.
    for (const char* c = label; *c; ++c)
        if (*c != '&')
            plain += *c;
    ButtonSearch search{plain, NULL};
    EnumChildWindows(dialog, FindButtonByLabel, reinterpret_cast<LPARAM>(&search));
    if (!search.found || !IsWindowVisible(search.found) || !IsWindowEnabled(search.found))
        return false;
    // The dialog gets the WM_COMMAND with BN_CLICKED that a real click sends. Posting returns at
    // once, so a modal loop that the click opens cannot block the test.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.found), BN_CLICKED),
                 reinterpret_cast<LPARAM>(search.found));
    return true;
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

DWORD ProcessOfWindow(HWND window)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner;
}

bool WaitForWindowText(HWND window, const std::string& text, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (WindowText(window) != text) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

namespace {

// A message to a window of another process; a hung program fails the test instead of hanging it.
LRESULT SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

}  // namespace

bool WaitUntilIdle(HWND window)
{
    DWORD_PTR result = 0;
    // WM_NULL does nothing, but the call returns only once the window's thread has taken the
    // message in its message loop.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
}

std::string ControlText(HWND control)
{
    DWORD_PTR size = 0;
    // The length is asked first to size the buffer; the one extra unit holds the terminator that
    // WM_GETTEXT writes.
    SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 10000, &size);
    std::wstring text(static_cast<size_t>(size) + 1, L'\0');
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG, 10000,
                        &length);
    // A failed or timed-out send leaves length at 0. A length above the first reply, as when the
    // text grew in between, gives an empty string as well.
    if (length == 0 || length > size)
        return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(length), &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

void TypeText(HWND control, const std::string& text)
{
    // Selecting everything first makes the first typed character replace the whole text; with
    // nothing to type, the backspace deletes the selection.
    SendWithTimeout(control, EM_SETSEL, 0, -1);
    if (text.empty())
        SendWithTimeout(control, WM_CHAR, VK_BACK, 0);
    for (char c : text)
        SendWithTimeout(control, WM_CHAR, static_cast<unsigned char>(c), 0);
}

}  // namespace testing_support
