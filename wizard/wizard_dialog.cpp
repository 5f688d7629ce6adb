#include "wizard/wizard_dialog.h"

#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

#include "common/path_helpers.h"
#include "common/system_library.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "resources/resource.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "startup/installer_run.h"
#include "startup/unattended.h"
#include "translations/translations.h"
#include "uninstall/uninstall_logger.h"
#include "wizard/destination_path.h"
#include "wizard/install_sequence.h"
#include "wizard/picture_dpi.h"
#include "wizard/wizard_controls.h"

namespace {

enum WizardPage {
    PAGE_WELCOME,
    PAGE_LICENCE,
    PAGE_DESTINATION,
    PAGE_READY,
    PAGE_INSTALLING,
};

struct PageLayout {
    const char* titleKey;     // shown as it stands
    bool showBack;
    bool showDestination;     // the field, Browse and their frame
    const char* nextKey;      // expanded
    const char* textKey;      // expanded
};

const PageLayout kPages[] = {
    {"WELCOME", false, false, "NEXT", "WELCOME_PAGE_TEXT"},
    {"EULA", true, false, "ACCEPT", "EULA_PAGE_TEXT"},
    {"CHOOSE_DESITNATION_LOCATION", true, true, "NEXT", "CHOOSEDESTINATION_PAGE_TEXT"},
    {"START_INSTALLATION", true, false, "NEXT", "STARTINSTALLATION_PAGE_TEXT"},
    {"INSTALLING", true, false, "NEXT", "INSTALLING_PAGE_TEXT"},
};

int g_currentPage;
HWND g_licenceBox;
// The picture scaled to the system DPI, deleted once the dialog is gone; null at 96 DPI.
HBITMAP g_scaledPicture;

// A failure of the finishing steps, held until DialogBoxParamA has returned: unwinding through
// the system's frames between this procedure and that call would end the process.
bool g_failed;
QVE_EXCEPTION g_failure;

void ShowControl(HWND dialog, int id, bool shown)
{
    ShowWindow(GetDlgItem(dialog, id), shown ? SW_SHOW : SW_HIDE);
}

void DestroyLicenceBox()
{
    if (!g_licenceBox)
        return;
    ShowWindow(g_licenceBox, SW_HIDE);
    DestroyWindow(g_licenceBox);
    g_licenceBox = NULL;
}

// A read-only box over the lower part of the page text, reaching 60 pixels below it.
void CreateLicenceBox(HWND dialog)
{
    DestroyLicenceBox();
    RECT text = GetControlRect(dialog, IDC_PAGE_TEXT);
    g_licenceBox = CreateWizardControl(
        dialog, WS_EX_STATICEDGE, "EDIT", nullptr,
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, text.left,
        text.top + 80, text.right - text.left, text.bottom - text.top - 20);
    if (!g_licenceText) {
        SetExpandedCatalogText(g_licenceBox, "EULA_BOX_TEXT");
        return;
    }
    // A licence file may be longer than the 32K characters an edit control takes by default.
    SendMessageA(g_licenceBox, EM_LIMITTEXT, 0, 0);
    SetWindowTextA(g_licenceBox, g_licenceText);
}

void ShowPage(HWND dialog)
{
    const PageLayout& page = kPages[g_currentPage];
    SetCatalogText(dialog, page.titleKey);
    ShowControl(dialog, IDC_BACK, page.showBack);
    ShowControl(dialog, IDC_BROWSE, page.showDestination);
    ShowControl(dialog, IDC_DEST_FRAME, page.showDestination);
    ShowControl(dialog, IDC_DEST_EDIT, page.showDestination);
    SetExpandedCatalogText(GetDlgItem(dialog, IDC_NEXT), page.nextKey);
    SetExpandedCatalogText(GetDlgItem(dialog, IDC_PAGE_TEXT), page.textKey);
    ShowControl(dialog, IDC_PAGE_TEXT, true);

    switch (g_currentPage) {
    case PAGE_WELCOME:
        DestroyLicenceBox();
        break;
    case PAGE_LICENCE:
        CreateLicenceBox(dialog);
        break;
    case PAGE_DESTINATION:
        DestroyLicenceBox();
        if (!g_allowChangeInstallDir) {
            EnableWindow(GetDlgItem(dialog, IDC_BROWSE), FALSE);
            SendDlgItemMessageA(dialog, IDC_DEST_EDIT, EM_SETREADONLY, TRUE, 0);
        }
        break;
    case PAGE_INSTALLING:
        EnableWindow(GetDlgItem(dialog, IDC_BACK), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_NEXT), FALSE);
        StartInstallation(dialog);
        break;
    }
}

void OpenWizard(HWND dialog)
{
    InitCommonControlClasses(ICC_PROGRESS_CLASS);
    g_scaledPicture = ScalePictureToSystemDpi(GetDlgItem(dialog, IDC_PICTURE), g_wizardInstance, IDB_WIZARD);
    g_currentPage = PAGE_WELCOME;

    SetCatalogText(dialog, "WELCOME");
    SetCatalogText(GetDlgItem(dialog, IDC_BACK), "BACK");
    ShowControl(dialog, IDC_BACK, false);
    SetCatalogText(GetDlgItem(dialog, IDC_NEXT), "NEXT");
    ShowControl(dialog, IDC_NEXT, true);
    SetCatalogText(GetDlgItem(dialog, IDC_BROWSE), "BROWSE");
    ShowControl(dialog, IDC_BROWSE, false);
    SetCatalogText(GetDlgItem(dialog, IDC_DEST_FRAME), "DESTINATION_FOLDER");
    ShowControl(dialog, IDC_DEST_FRAME, false);
    SetCatalogText(GetDlgItem(dialog, IDC_CANCEL), "CANCEL");
    ShowControl(dialog, IDC_CANCEL, true);

    // The destination is read back into a MAX_PATH buffer: a longer text would be cut into
    // another folder's path.
    SendDlgItemMessageA(dialog, IDC_DEST_EDIT, EM_LIMITTEXT, MAX_PATH - 1, 0);
    SetDlgItemTextA(dialog, IDC_DEST_EDIT, g_destinationDir);
    ShowControl(dialog, IDC_DEST_EDIT, false);

    SetExpandedCatalogText(GetDlgItem(dialog, IDC_PAGE_TEXT), "WELCOME_PAGE_TEXT");
    ShowControl(dialog, IDC_PAGE_TEXT, true);
}

// Reads the field into g_destinationDir; false (after telling the user) unless it names a
// folder that exists or can be created, by a full path.
bool AcceptDestination(HWND dialog)
{
    GetDlgItemTextA(dialog, IDC_DEST_EDIT, g_destinationDir, MAX_PATH);
    if (!IsFullPath(g_destinationDir) || !CanCreateFolderPath(g_destinationDir)) {
        g_translations.ShowMessage(dialog, "PLEASE_ENTER_PATH_TO_INSTALL_DIR", "INSTALL_TITLE",
                                   MB_ICONINFORMATION);
        return false;
    }
    SetMainDir(g_destinationDir);
    return true;
}

void Browse(HWND dialog)
{
    HeapString instruction(g_translations.GetString("SELECT_DIRECTORY"));
    char displayName[MAX_PATH];
    BROWSEINFOA info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = displayName;
    info.lpszTitle = instruction.Get();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    if (!chosen)
        return;

    GetDlgItemTextA(dialog, IDC_DEST_EDIT, g_destinationDir, MAX_PATH);
    BOOL found = SHGetPathFromIDListA(chosen, displayName);
    CoTaskMemFree(chosen);
    if (!found)
        return;
    char joined[MAX_PATH];
    JoinBrowsedFolder(displayName, g_destinationDir, joined, sizeof joined);
    if (!joined[0])
        return;
    strcpy(g_destinationDir, joined);
    SetDlgItemTextA(dialog, IDC_DEST_EDIT, g_destinationDir);
}

void Cancel(HWND dialog)
{
    if (g_installThread) {
        AskToCancelInstallation(dialog);
        return;
    }
    if (g_translations.ShowMessage(dialog, "DO_YOU_REALY_WANT_TO_QUIT", "INSTALL_TITLE",
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    g_runOutcome = ERROR_INSTALL_USEREXIT;
    g_uninstallLogger.UndoLog(nullptr, 0);
    EndDialog(dialog, IDC_CANCEL);
    PostQuitMessage(0);
}

// The page after (step 1) or before (step -1) the current one; the licence page only when the
// project shows it.
void StepPage(int step)
{
    g_currentPage += step;
    if (g_currentPage == PAGE_LICENCE && !g_showEulaPage)
        g_currentPage += step;
}

void OnCommand(HWND dialog, int control)
{
    switch (control) {
    case IDC_CANCEL:
        Cancel(dialog);
        break;
    case IDC_BROWSE:
        Browse(dialog);
        ShowPage(dialog);
        break;
    case IDC_NEXT:
        if (g_currentPage == PAGE_INSTALLING) {
            // Only the finish state enables Next here; while the thread runs nothing finishes.
            if (!g_installThread)
                FinishInstallation(dialog);
            break;
        }
        if (g_currentPage == PAGE_DESTINATION && !AcceptDestination(dialog))
            break;
        StepPage(1);
        ShowPage(dialog);
        break;
    case IDC_BACK:
        if (g_currentPage == PAGE_INSTALLING)
            break;
        if (g_currentPage > PAGE_WELCOME)
            StepPage(-1);
        ShowPage(dialog);
        break;
    }
}

INT_PTR HandleWizardMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OpenWizard(dialog);
        return TRUE;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam));
        return TRUE;
    case WM_INSTALL_PROGRESS:
        return OnInstallProgress(dialog, wParam, lParam);
    case WM_INSTALL_DONE:
        return OnInstallDone(dialog, wParam);
    }
    return FALSE;
}

void KeepFailure(HWND dialog, QVE_EXCEPTION failure)
{
    g_failed = true;
    g_failure = failure;
    EndDialog(dialog, 0);
}

}  // namespace

INT_PTR CALLBACK WizardDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return HandleWizardMessage(dialog, message, wParam, lParam);
    } catch (QVE_EXCEPTION failure) {
        KeepFailure(dialog, failure);
    } catch (...) {
        KeepFailure(dialog, QVE_UNREPORTED);
    }
    return TRUE;
}

void RunWizardDialog(HINSTANCE instance, HWND owner)
{
    g_wizardInstance = instance;
    g_failed = false;
    INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_WIZARD), owner,
                                     WizardDialogProc, 0);
    g_licenceBox = NULL;  // destroyed with the dialog
    if (g_scaledPicture)
        DeleteObject(g_scaledPicture);
    g_scaledPicture = NULL;
    if (g_failed)
        throw g_failure;
    // Nothing would ever end the message loop after a wizard that never opened.
    if (result == -1)
        throw QVE_UNREPORTED;
}
