// Helpers for the wizard's controls, shared by its pages and the Installing page.
#pragma once

#include <windows.h>

// The program instance the wizard creates its run-time controls with; set by RunWizard.
extern HINSTANCE g_wizardInstance;

// A place on the wizard in dialog units, like the template's: it grows with the dialog's font,
// so nothing placed this way overlaps or clips at any DPI.
struct DialogUnits {
    int x;
    int y;
    int width;
    int height;
};

// Moves a control of the dialog to the place.
void PlaceControl(HWND dialog, HWND control, const DialogUnits& place);

// A child control made while the wizard runs: control ID 1234 and the dialog's font, at the
// place. textKey is a catalogue key whose text (not expanded) the control starts with; null for
// none.
HWND CreateWizardControl(HWND dialog, DWORD exStyle, const char* className, const char* textKey,
                         DWORD style, const DialogUnits& place);

// Gives the control the keyboard focus the way Tab would (an edit field's text is selected);
// done before a focused control is hidden or disabled, which would leave no focus at all.
void FocusControl(HWND dialog, HWND control);

// The key's text expanded, or as it stands when it cannot be; a heap string the caller frees.
char* ExpandedCatalogText(const char* key);
// Sets the window's text to the catalogue's text for key.
void SetCatalogText(HWND window, const char* key);
// The same after placeholder expansion; a text whose expansion fails is shown as it stands.
void SetExpandedCatalogText(HWND window, const char* key);
// The wizard's caption: the product's setup name, then the page's title (key, as it stands).
void SetWizardCaption(HWND dialog, const char* titleKey);
// The installer's icon (the project's branding icon, else the program's own) in the window's
// title bar and on its taskbar button.
void SetProgramIcons(HWND window);
// Minimise for a window that has an owner (the wizard over the background window): the owner
// is minimised, and the window with it; a window of its own keeps its own minimise. True when
// the owner took it.
bool MinimiseWithOwner(HWND window);
