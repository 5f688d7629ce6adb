/*
 * Shows the pages that come before the wizard, using the wizard's dialog template. RunChoicePage
 * passes the page's ChoicePageActions as the dialog's init parameter. ChoicePageProc stores that
 * pointer at WM_INITDIALOG and forwards open, and every command except Cancel, to it.
 * OpenChoicePage sets up the look the pages share and makes the dialog g_messageOwner, which
 * RunChoicePage clears once the dialog has ended.
 */
#include "wizard/choice_page.h"

#include "common/run_log.h"
#include "resources/resource.h"
#include "startup/error_reporting.h"
#include "startup/globals.h"
#include "translations/translations.h"
#include "wizard/picture_dpi.h"

HBITMAP OpenChoicePage(HWND dialog, const char* titleKey, const char* textKey, const DialogUnits& textPlace)
{
    g_messageOwner = dialog;
    HBITMAP picture = ScalePictureToSystemDpi(GetDlgItem(dialog, IDC_PICTURE));
    SetWizardCaption(dialog, titleKey);
    SetProgramIcons(dialog);
    const int unused[] = {IDC_BACK, IDC_BROWSE, IDC_DEST_FRAME, IDC_DEST_EDIT};
    for (int id : unused)
        ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    SetExpandedCatalogText(GetDlgItem(dialog, IDC_NEXT), "NEXT");
    SetCatalogText(GetDlgItem(dialog, IDC_CANCEL), "CANCEL");
    HWND text = GetDlgItem(dialog, IDC_PAGE_TEXT);
    PlaceControl(dialog, text, textPlace);
    SetExpandedCatalogText(text, textKey);
    // Makes Enter press Next.
    SendMessageW(dialog, DM_SETDEFID, IDC_NEXT, 0);
    return picture;
}

namespace {

// Cancel's question; true when the user confirms it.
bool ConfirmQuit(HWND dialog)
{
    return g_translations.ShowMessage(dialog, "DO_YOU_REALY_WANT_TO_QUIT", "INSTALL_TITLE",
                                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

INT_PTR CALLBACK ChoicePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    const ChoicePageActions* actions = reinterpret_cast<const ChoicePageActions*>(GetWindowLongPtrA(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no actions stored yet and get default
    // handling.
    if (!actions)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        actions->open(dialog);
        // Returning FALSE keeps the system from moving the focus.
        return FALSE;  // the page has set the focus
    case WM_COMMAND:
        // Next reaches the page's command too, so the page ends the dialog with IDC_NEXT itself.
        if (LOWORD(wParam) != IDC_CANCEL) {
            actions->command(dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        break;
    default:
        return FALSE;
    }
    // Cancel, or the close box, which acts as Cancel.
    if (ConfirmQuit(dialog))
        EndDialog(dialog, IDC_CANCEL);
    return TRUE;
}

}  // namespace

INT_PTR RunChoicePage(HINSTANCE instance, const ChoicePageActions& actions, HBITMAP* picture)
{
    g_wizardInstance = instance;
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_WIZARD), NULL, ChoicePageProc,
                                           reinterpret_cast<LPARAM>(&actions));
    // Later messages are not owned by a dialog that is gone.
    g_messageOwner = NULL;
    if (*picture)
        DeleteObject(*picture);
    *picture = NULL;
    // -1 means the dialog could not be made; the picture has been released before the throw.
    if (result == -1)
        throw QVE_UNREPORTED;
    return result;
}
