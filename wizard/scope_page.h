// The choice of an InstallScope = Ask project, made before the wizard's first page: for all
// users (administrator rights) or only for the user who runs the installer. It looks like a
// page of the wizard (the same template, picture and buttons) and ends before the wizard opens,
// so that an elevated copy started for all users shows the whole wizard itself.
#pragma once

#include <windows.h>

#include "project/install_scope.h"

// Shows the page with *scope (SCOPE_PER_MACHINE or SCOPE_PER_USER) selected; the user's choice
// goes to *scope. False when the user cancelled (and confirmed the quit question).
bool ChooseScopeOnPage(HINSTANCE instance, InstallScope* scope);
