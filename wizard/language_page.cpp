#include "wizard/language_page.h"

#include "common/run_log.h"
#include "common/wide_calls.h"
#include "resources/resource.h"
#include "wizard/choice_page.h"

namespace {

// In dialog units like the wizard's own places: the text, and the list below it.
const DialogUnits kLanguageText = {105, 11, 203, 30};
const DialogUnits kLanguageList = {105, 44, 203, 100};

struct LanguagePage {
    const char* const* names;
    int count;
    int* chosen;
    HWND list;
    HBITMAP picture;  // the picture at the system DPI, deleted once the dialog is gone
};

LanguagePage* g_page;

void OpenLanguagePage(HWND dialog)
{
    g_page->picture = OpenChoicePage(dialog, "CHOOSE_LANGUAGE", "LANGUAGE_PAGE_TEXT", kLanguageText);
    // Last in the tab order, after Cancel, as the wizard's own fields are.
    g_page->list = CreateWizardControl(dialog, WS_EX_CLIENTEDGE, "LISTBOX", nullptr,
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY |
                                           LBS_NOINTEGRALHEIGHT,
                                       kLanguageList);
    // Each language's own name in its own script, whatever the system's code page.
    for (int i = 0; i < g_page->count; ++i) {
        const WideText name(g_page->names[i]);
        SendMessageW(g_page->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.Get() ? name.Get() : L""));
    }
    SendMessageW(g_page->list, LB_SETCURSEL, static_cast<WPARAM>(*g_page->chosen), 0);
    FocusControl(dialog, g_page->list);
}

void OnCommand(HWND dialog, int control, int notification)
{
    // A double click on a language chooses it, as Next does.
    if (control == IDC_RUNTIME_CONTROL && notification != LBN_DBLCLK)
        return;
    switch (control) {
    case IDC_RUNTIME_CONTROL:
    case IDC_NEXT: {
        const LRESULT selected = SendMessageW(g_page->list, LB_GETCURSEL, 0, 0);
        if (selected >= 0 && selected < g_page->count)
            *g_page->chosen = static_cast<int>(selected);
        EndDialog(dialog, IDC_NEXT);
        break;
    }
    }
}

const ChoicePageActions kLanguagePageActions = {OpenLanguagePage, OnCommand};

}  // namespace

bool ChooseLanguageOnPage(HINSTANCE instance, const char* const* names, int count, int* chosen)
{
    LanguagePage page = {names, count, chosen, NULL, NULL};
    g_page = &page;
    const INT_PTR result = RunChoicePage(instance, kLanguagePageActions, &page.picture);
    g_page = nullptr;
    if (result != IDC_NEXT)
        LogRunEvent("The choice of language was cancelled");
    return result == IDC_NEXT;
}
