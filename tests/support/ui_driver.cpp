#include "support/ui_driver.h"

#include <cstring>
#include <map>

namespace testing_support {

ChildProcess::~ChildProcess()
{
    if (!m_process)
        return;
    // Gone before the next test starts a program: until then its single-instance mutex would
    // end that one at once.
    if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT && TerminateProcess(m_process, 1))
        WaitForSingleObject(m_process, 10000);
    CloseHandle(m_process);
}

namespace {

// The current environment with `overrides` replacing variables of the same name, as a block
// for CreateProcessA.
std::string EnvironmentBlock(const std::vector<std::string>& overrides)
{
    std::map<std::string, std::string> variables;
    auto nameOf = [](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('=', 1));
        for (char& c : name)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return name;
    };
    char* block = GetEnvironmentStringsA();
    for (const char* p = block; *p; p += std::strlen(p) + 1)
        variables[nameOf(p)] = p;
    FreeEnvironmentStringsA(block);
    for (const std::string& entry : overrides)
        variables[nameOf(entry)] = entry;

    std::string result;
    for (const auto& variable : variables) {
        result += variable.second;
        result += '\0';
    }
    result += '\0';
    return result;
}

}  // namespace

bool ChildProcess::Start(const std::string& commandLine, const std::vector<std::string>& environment)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::string line = commandLine;
    std::string block = EnvironmentBlock(environment);
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0,
                        environment.empty() ? NULL : &block[0], NULL, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_id = info.dwProcessId;
    return true;
}

bool ChildProcess::Attach(DWORD processId)
{
    m_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId);
    m_id = m_process ? processId : 0;
    return m_process != NULL;
}

bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD* exitCode)
{
    if (WaitForSingleObject(m_process, timeoutMs) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(m_process, exitCode);
    return true;
}

namespace {

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisibleWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if ((owner == search->processId || !search->processId) && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

struct ButtonSearch {
    const char* label;
    HWND found;
};

BOOL CALLBACK FindButtonByLabel(HWND child, LPARAM param)
{
    auto* search = reinterpret_cast<ButtonSearch*>(param);
    char className[32];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Button") != 0)
        return TRUE;
    std::string text;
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
    WindowSearch search{processId, {}};
    EnumWindows(CollectVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForWindow(DWORD processId, const char* title, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        for (HWND window : VisibleWindowsOf(processId)) {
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
            if (WindowText(window) == caption && GetDlgItem(window, 0xFFFF))
                box = window;
        }
        return box != NULL;
    });
    return box;
}

std::string WindowText(HWND window)
{
    char text[4096];
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 ? length : 0);
}

std::string MessageBoxText(HWND box)
{
    // Message boxes show their text in the static control 0xFFFF.
    HWND text = GetDlgItem(box, 0xFFFF);
    return text ? WindowText(text) : std::string();
}

bool PressButton(HWND dialog, const char* label)
{
    ButtonSearch search{label, NULL};
    EnumChildWindows(dialog, FindButtonByLabel, reinterpret_cast<LPARAM>(&search));
    if (!search.found || !IsWindowVisible(search.found) || !IsWindowEnabled(search.found))
        return false;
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
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) != 0;
}

std::string ControlText(HWND control)
{
    LRESULT size = SendWithTimeout(control, WM_GETTEXTLENGTH, 0, 0);
    std::string text(size > 0 ? static_cast<size_t>(size) + 1 : 1, '\0');
    LRESULT length = SendWithTimeout(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

void TypeText(HWND control, const std::string& text)
{
    SendWithTimeout(control, EM_SETSEL, 0, -1);
    if (text.empty())
        SendWithTimeout(control, WM_CHAR, VK_BACK, 0);
    for (char c : text)
        SendWithTimeout(control, WM_CHAR, static_cast<unsigned char>(c), 0);
}

}  // namespace testing_support
