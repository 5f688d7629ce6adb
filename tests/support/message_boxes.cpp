/*
 * Runs a thread that polls this process's visible windows for message boxes. For each box it
 * records the caption, text, icon kind and button labels, then presses the answer listed for that
 * box's position. If no answer is listed or its button is not found, it presses No, or else OK.
 * The constructor starts the thread, and the destructor stops it and waits for it. Seen copies the
 * records under the lock that Answer holds while appending.
 */
#include "support/message_boxes.h"

#include "support/ui_driver.h"

namespace testing_support {

namespace {

struct IconSearch {
    std::string kind;
};

BOOL CALLBACK FindIcon(HWND child, LPARAM param)
{
    char className[32];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") != 0 || !IsWindowVisible(child) ||
        (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    HICON icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    const struct {
        LPCSTR id;
        const char* kind;
    } icons[] = {{IDI_HAND, "error"}, {IDI_EXCLAMATION, "warning"}, {IDI_QUESTION, "question"},
                 {IDI_ASTERISK, "information"}};
    for (const auto& known : icons) {
        // System icons loaded by id are shared handles, so a match by handle identifies the box's
        // icon; kind stays empty if none matches.
        if (icon && icon == LoadIconA(NULL, known.id))
            reinterpret_cast<IconSearch*>(param)->kind = known.kind;
    }
    return TRUE;
}

BOOL CALLBACK CollectButton(HWND child, LPARAM param)
{
    char className[32];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Button") != 0 || !IsWindowVisible(child))
        return TRUE;
    auto* labels = reinterpret_cast<std::string*>(param);
    // Labels are joined by single spaces with '&' markers stripped; "&Yes" and "&No" give "Yes
    // No".
    if (!labels->empty())
        *labels += ' ';
    for (char c : WindowText(child))
        if (c != '&')
            *labels += c;
    return TRUE;
}

HWND FindMessageBox()
{
    for (HWND window : VisibleWindowsOf(GetCurrentProcessId())) {
        char className[32];
        GetClassNameA(window, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0 && GetDlgItem(window, 0xFFFF))
            return window;
    }
    return NULL;
}

}  // namespace

MessageBoxAnswerer::MessageBoxAnswerer(std::vector<std::string> answers)
    : m_answers(std::move(answers))
{
    InitializeCriticalSection(&m_lock);
    m_thread = CreateThread(NULL, 0, Watch, this, 0, NULL);
}

MessageBoxAnswerer::~MessageBoxAnswerer()
{
    // The wait lets any Answer in progress finish before the lock it uses is deleted.
    InterlockedExchange(&m_stop, 1);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    DeleteCriticalSection(&m_lock);
}

std::vector<SeenMessageBox> MessageBoxAnswerer::Seen() const
{
    EnterCriticalSection(&m_lock);
    std::vector<SeenMessageBox> seen = m_seen;
    LeaveCriticalSection(&m_lock);
    return seen;
}

DWORD WINAPI MessageBoxAnswerer::Watch(void* self)
{
    auto* answerer = static_cast<MessageBoxAnswerer*>(self);
    while (!answerer->m_stop) {
        if (HWND box = FindMessageBox())
            answerer->Answer(box);
        else
            Sleep(20);
    }
    return 0;
}

void MessageBoxAnswerer::Answer(HWND box)
{
    SeenMessageBox seen;
    seen.caption = WindowText(box);
    seen.text = MessageBoxText(box);
    IconSearch icon;
    EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&icon));
    seen.icon = icon.kind;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&seen.buttons));

    EnterCriticalSection(&m_lock);
    // The box's position among all boxes seen selects its entry in m_answers.
    size_t index = m_seen.size();
    m_seen.push_back(seen);
    LeaveCriticalSection(&m_lock);

    std::string answer = index < m_answers.size() ? m_answers[index] : "";
    if (answer.empty() || !PressButton(box, answer.c_str())) {
        if (!PressButton(box, "No"))
            PressButton(box, "OK");
    }
    // Waiting until the box is gone keeps the next poll from finding and recording the same box
    // twice.
    WaitForWindowGone(box, 10000);
}

std::string Describe(const std::vector<SeenMessageBox>& boxes)
{
    std::string lines;
    for (const SeenMessageBox& box : boxes)
        lines += box.caption + ": " + box.text + "\n";
    return lines;
}

}  // namespace testing_support
