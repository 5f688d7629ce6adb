// What the pages shown before the wizard have in common (the choice of language, the choice of
// users): the wizard's template with its picture, caption, Next and Cancel, and one text; they
// end before the wizard opens.
#pragma once

#include <windows.h>

#include "wizard/wizard_controls.h"

// Opens such a page on the wizard's template: the caption with titleKey's text and the
// program's icons, Next and Cancel, textKey's text (expanded) at textPlace, the other controls of
// the template hidden. Returns the picture scaled to the system DPI, which the caller deletes
// once the dialog is gone (null when none was needed).
HBITMAP OpenChoicePage(HWND dialog, const char* titleKey, const char* textKey, const DialogUnits& textPlace);

// What a page does of its own: open makes it (OpenChoicePage, its controls, the focus) and keeps
// what OpenChoicePage returned in *picture; command acts on its controls and on Next, which
// ends the dialog with IDC_NEXT. Cancel and the close box are the pages' shared part: they ask
// the quit question (DO_YOU_REALY_WANT_TO_QUIT) and end the dialog with IDC_CANCEL when the user
// confirms it. Nothing they call throws.
struct ChoicePageActions {
    void (*open)(HWND dialog);
    void (*command)(HWND dialog, int control, int notification);
};

// Runs a page; the picture is deleted once the dialog is gone. IDC_NEXT or IDC_CANCEL; throws
// QVE_UNREPORTED when the dialog cannot be made.
INT_PTR RunChoicePage(HINSTANCE instance, const ChoicePageActions& actions, HBITMAP* picture);
