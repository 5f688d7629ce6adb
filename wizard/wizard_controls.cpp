/*
 * Places and creates the wizard's run-time controls and fills window texts from the translation
 * catalogue. Places are given in dialog units and turned into pixels through MapDialogRect, so
 * they scale with the dialog's font. CreateWizardControl needs g_wizardInstance set before it
 * runs. Catalogue strings are heap strings, freed by HeapString or by the caller of
 * ExpandedCatalogText.
 */
#include "wizard/wizard_controls.h"

#include <string.h>

#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/placeholders.h"
#include "resources/resource.h"
#include "startup/globals.h"
#include "translations/translations.h"

HINSTANCE g_wizardInstance;

namespace {

// The place's corners are mapped, not just its size: {105, 11, 203, 30} becomes the rectangle from
// (105, 11) to (308, 41) in dialog units before mapping.
RECT ToPixels(HWND dialog, const DialogUnits& place)
{
    RECT rect = {place.x, place.y, place.x + place.width, place.y + place.height};
    MapDialogRect(dialog, &rect);
    return rect;
}

}  // namespace

// When expansion fails, the unexpanded copy is returned instead of freed, so the caller frees
// exactly one string either way.
char* ExpandedCatalogText(const char* key)
{
    char* text = g_translations.GetString(key);
    char* expanded = ExpandPlaceholders(text);
    if (!expanded)
        return text;
    free(text);
    return expanded;
}

void PlaceControl(HWND dialog, HWND control, const DialogUnits& place)
{
    RECT rect = ToPixels(dialog, place);
    MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

HWND CreateWizardControl(HWND dialog, DWORD exStyle, const char* className, const char* textKey,
                         DWORD style, const DialogUnits& place)
{
    // A null key gives an empty text.
    HeapString text(textKey ? g_translations.GetString(textKey) : nullptr);
    RECT rect = ToPixels(dialog, place);
    HWND control = CreateWindowExW(exStyle, WideText(className).Get(), WideText(text.Get() ? text.Get() : "").Get(),
                                   style, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_RUNTIME_CONTROL)),
                                   g_wizardInstance, NULL);
    // A control made at run time would otherwise draw in the system font, not the dialog's.
    if (control)
        SendMessageA(control, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

void FocusControl(HWND dialog, HWND control)
{
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void SetCatalogText(HWND window, const char* key)
{
    HeapString text(g_translations.GetString(key));
    SetWindowTextU(window, text.Get());
}

void SetExpandedCatalogText(HWND window, const char* key)
{
    HeapString text(ExpandedCatalogText(key));
    SetWindowTextU(window, text.Get());
}

void SetWizardCaption(HWND dialog, const char* titleKey)
{
    HeapString title(g_translations.GetString(titleKey));
    HeapString product(ExpandedCatalogText("SETUP_CAPTION"));
    // Either text missing leaves the caption as it was.
    if (!title.Get() || !product.Get())
        return;
    // The product first: without a background window the caption is the taskbar's text.
    const size_t productLength = strlen(product.Get());
    // The product, " - ", the title and the NUL: 3 + 1 = 4 bytes beyond the two lengths.
    HeapString caption(static_cast<char*>(malloc(productLength + strlen(title.Get()) + 4)));
    if (!caption.Get())
        return;
    memcpy(caption.Get(), product.Get(), productLength);
    memcpy(caption.Get() + productLength, " - ", 3);
    strcpy(caption.Get() + productLength + 3, title.Get());
    SetWindowTextU(dialog, caption.Get());
}

void SetProgramIcons(HWND window)
{
    // The icons the background window's class has, from the module the window was made from.
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    SendMessageA(window, WM_SETICON, ICON_BIG,
                 reinterpret_cast<LPARAM>(LoadIconA(instance, MAKEINTRESOURCEA(IDI_LARGE))));
    SendMessageA(window, WM_SETICON, ICON_SMALL,
                 reinterpret_cast<LPARAM>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_SMALL), IMAGE_ICON, 16, 16, 0)));
}

bool MinimiseWithOwner(HWND window)
{
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner)
        return false;
    // Only the owner is minimised here; the system hides the owned wizard along with it.
    ShowWindow(owner, SW_MINIMIZE);
    return true;
}
