// Answers the message boxes that code under test shows in this process, the way a person
// would, and records what each one looked like.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// A message box as it appeared on screen.
struct SeenMessageBox {
    std::string caption;
    std::string text;
    std::string icon;     // "error", "warning", "question", "information", or "" for none
    std::string buttons;  // the labels of its buttons in order, blank-separated: "Yes No"
};

// While it lives, a thread of its own watches for message boxes of this process and presses,
// in each, the button named by the next answer. A box beyond the answers is pressed "No" if it
// has that button, else "OK", so that the code under test never hangs; Seen() shows it.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(std::vector<std::string> answers = {});
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // The boxes answered so far. Boxes are recorded before they are answered, so every box
    // that the code under test has returned from is in the list.
    std::vector<SeenMessageBox> Seen() const;

private:
    static DWORD WINAPI Watch(void* self);
    void Answer(HWND box);

    std::vector<std::string> m_answers;
    std::vector<SeenMessageBox> m_seen;
    mutable CRITICAL_SECTION m_lock;
    volatile LONG m_stop = 0;
    HANDLE m_thread = NULL;
};

// The boxes' captions and texts as "caption: text" lines, for readable expectations.
std::string Describe(const std::vector<SeenMessageBox>& boxes);

}  // namespace testing_support
