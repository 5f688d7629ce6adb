// Helpers for the wizard's controls, shared by its pages and the Installing page.
#pragma once

#include <windows.h>

// The program instance the wizard creates its run-time controls with; set by RunWizard.
extern HINSTANCE g_wizardInstance;

// A template control's rectangle in the dialog's client area, in pixels.
RECT GetControlRect(HWND dialog, int id);

// A child control made while the wizard runs: control ID 1234 and the dialog's font. textKey is
// a catalogue key whose text (not expanded) the control starts with; null for none.
HWND CreateWizardControl(HWND dialog, DWORD exStyle, const char* className, const char* textKey,
                         DWORD style, int x, int y, int width, int height);

// Sets the window's text to the catalogue's text for key.
void SetCatalogText(HWND window, const char* key);
// The same after placeholder expansion; a text whose expansion fails is shown as it stands.
// fallback: the text when the catalogue lacks the key (null: the key itself).
void SetExpandedCatalogText(HWND window, const char* key, const char* fallback = nullptr);
