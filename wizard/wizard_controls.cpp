#include "wizard/wizard_controls.h"

#include "common/win_owners.h"
#include "project/placeholders.h"
#include "resources/resource.h"
#include "startup/globals.h"
#include "translations/translations.h"

HINSTANCE g_wizardInstance;

RECT GetControlRect(HWND dialog, int id)
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(GetDlgItem(dialog, id), &placement);
    return placement.rcNormalPosition;
}

HWND CreateWizardControl(HWND dialog, DWORD exStyle, const char* className, const char* textKey,
                         DWORD style, int x, int y, int width, int height)
{
    HeapString text(textKey ? g_translations.GetString(textKey) : nullptr);
    HWND control = CreateWindowExA(exStyle, className, text.Get() ? text.Get() : "", style, x, y,
                                   width, height, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_RUNTIME_CONTROL)),
                                   g_wizardInstance, NULL);
    if (control)
        SendMessageA(control, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

void SetCatalogText(HWND window, const char* key)
{
    HeapString text(g_translations.GetString(key));
    SetWindowTextA(window, text.Get());
}

void SetExpandedCatalogText(HWND window, const char* key, const char* fallback)
{
    HeapString text(g_translations.GetString(key, fallback));
    HeapString expanded(ExpandPlaceholders(text.Get()));
    SetWindowTextA(window, expanded.Get() ? expanded.Get() : text.Get());
}
