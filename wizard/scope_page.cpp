#include "wizard/scope_page.h"

#include "common/folder_security.h"
#include "common/run_log.h"
#include "resources/resource.h"
#include "wizard/choice_page.h"

namespace {

// The page text above the two options, in dialog units like the wizard's own places.
const DialogUnits kScopeText = {105, 11, 203, 60};
const DialogUnits kAllUsersOption = {105, 78, 203, 12};
const DialogUnits kCurrentUserOption = {105, 94, 203, 12};

struct ScopePage {
    InstallScope* scope;
    HWND allUsers;
    HWND currentUser;
    HBITMAP picture;  // the picture at the system DPI, deleted once the dialog is gone
};

ScopePage* g_page;

// BCM_SETSHIELD, which the headers declare only for programs that need Windows Vista; older
// systems ignore it.
const UINT kSetShield = 0x160C;

// Windows draws its shield on the button that leads to the administrator prompt.
void ShowShield(HWND dialog)
{
    const bool prompts = SendMessageA(g_page->allUsers, BM_GETCHECK, 0, 0) == BST_CHECKED && !IsRunElevated();
    SendDlgItemMessageA(dialog, IDC_NEXT, kSetShield, 0, prompts);
}

void OpenScopePage(HWND dialog)
{
    g_page->picture = OpenChoicePage(dialog, "CHOOSE_INSTALL_SCOPE", "INSTALL_SCOPE_PAGE_TEXT", kScopeText);
    // Last in the tab order, after Cancel: the group of the two ends where the dialog's first
    // control starts its own, so the arrows move between them only.
    const DWORD option = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
    g_page->allUsers = CreateWizardControl(dialog, 0, "BUTTON", "INSTALL_FOR_ALL_USERS",
                                           option | WS_GROUP | WS_TABSTOP, kAllUsersOption);
    g_page->currentUser = CreateWizardControl(dialog, 0, "BUTTON", "INSTALL_FOR_CURRENT_USER", option,
                                              kCurrentUserOption);
    HWND chosen = *g_page->scope == SCOPE_PER_USER ? g_page->currentUser : g_page->allUsers;
    SendMessageA(chosen, BM_SETCHECK, BST_CHECKED, 0);
    ShowShield(dialog);
    FocusControl(dialog, chosen);
}

void OnCommand(HWND dialog, int control, int)
{
    switch (control) {
    case IDC_RUNTIME_CONTROL:
        ShowShield(dialog);
        break;
    case IDC_NEXT: {
        const bool allUsers = SendMessageA(g_page->allUsers, BM_GETCHECK, 0, 0) == BST_CHECKED;
        *g_page->scope = allUsers ? SCOPE_PER_MACHINE : SCOPE_PER_USER;
        EndDialog(dialog, IDC_NEXT);
        break;
    }
    }
}

const ChoicePageActions kScopePageActions = {OpenScopePage, OnCommand};

}  // namespace

bool ChooseScopeOnPage(HINSTANCE instance, InstallScope* scope)
{
    ScopePage page = {scope, NULL, NULL, NULL};
    g_page = &page;
    const INT_PTR result = RunChoicePage(instance, kScopePageActions, &page.picture);
    g_page = nullptr;
    LogRunEvent(result != IDC_NEXT ? "The choice of users was cancelled"
                : *scope == SCOPE_PER_USER ? "Chosen: only for the current user"
                                           : "Chosen: for all users");
    return result == IDC_NEXT;
}
