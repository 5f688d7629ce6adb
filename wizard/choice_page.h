// What the pages shown before the wizard have in common (the choice of language, the choice of
// users): the wizard's template with its picture, caption, Next and Cancel, and one text; they
// end before the wizard opens.
#pragma once

#include <windows.h>

#include "wizard/wizard_controls.h"

// Opens such a page on the wizard's template: the caption with titleKey's text, Next and Cancel,
// textKey's text (expanded) at textPlace, the other controls of the template hidden. Returns the
// picture scaled to the system DPI, which the caller deletes once the dialog is gone (null when
// none was needed).
HBITMAP OpenChoicePage(HWND dialog, const char* titleKey, const char* textKey, const DialogUnits& textPlace);

// Runs a page with its dialog procedure, which keeps what OpenChoicePage returned in *picture;
// the picture is deleted once the dialog is gone. IDC_NEXT or IDC_CANCEL; throws QVE_UNREPORTED
// when the dialog cannot be made.
INT_PTR RunChoicePage(HINSTANCE instance, DLGPROC procedure, HBITMAP* picture);

// Cancel's question (DO_YOU_REALY_WANT_TO_QUIT); true when the user confirms it.
bool ConfirmQuit(HWND dialog);
