// The installer's wizard: one dialog whose pages are Welcome, licence, destination, ready and
// Installing (which becomes the finish page).
#pragma once

#include <windows.h>

// Runs the wizard modally, owned by owner (may be null). The finishing steps' QVE_EXCEPTION
// cannot leave the dialog procedure, so it is kept and thrown again here once the dialog has
// closed; QVE_UNREPORTED when the dialog could not be shown.
void RunWizardDialog(HINSTANCE instance, HWND owner);

INT_PTR CALLBACK WizardDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Turns the Installing page into the finish page once the installation succeeded: its own
// title, the success text, Finish enabled and focused.
void ShowFinishPage(HWND dialog);
