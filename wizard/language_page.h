// The choice of language of a project that ships several ([Languages], [Global]
// ShowLanguagePage = TRUE), made before every other page: a list of the languages, each by its
// own name, in the words of the language the run chose by itself. It looks like a page of the
// wizard and ends before the wizard opens, so that the wizard and all that follows speak the
// chosen language.
#pragma once

#include <windows.h>

// Shows the page listing names (count of them) with *chosen selected; the user's choice goes to
// *chosen. False when the user cancelled (and confirmed the quit question).
bool ChooseLanguageOnPage(HINSTANCE instance, const char* const* names, int count, int* chosen);
