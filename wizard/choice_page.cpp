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
    const int unused[] = {IDC_BACK, IDC_BROWSE, IDC_DEST_FRAME, IDC_DEST_EDIT};
    for (int id : unused)
        ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
    SetExpandedCatalogText(GetDlgItem(dialog, IDC_NEXT), "NEXT");
    SetCatalogText(GetDlgItem(dialog, IDC_CANCEL), "CANCEL");
    HWND text = GetDlgItem(dialog, IDC_PAGE_TEXT);
    PlaceControl(dialog, text, textPlace);
    SetExpandedCatalogText(text, textKey);
    SendMessageW(dialog, DM_SETDEFID, IDC_NEXT, 0);
    return picture;
}

INT_PTR RunChoicePage(HINSTANCE instance, DLGPROC procedure, HBITMAP* picture)
{
    g_wizardInstance = instance;
    const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_WIZARD), NULL, procedure, 0);
    g_messageOwner = NULL;
    if (*picture)
        DeleteObject(*picture);
    *picture = NULL;
    if (result == -1)
        throw QVE_UNREPORTED;
    return result;
}

bool ConfirmQuit(HWND dialog)
{
    return g_translations.ShowMessage(dialog, "DO_YOU_REALY_WANT_TO_QUIT", "INSTALL_TITLE",
                                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}
