#include "uninstall/uninstaller_mode.h"

// The confirmation, the status dialog and the reversal of Uninstall.log come with the
// uninstall engine; until then the uninstaller declines to run.
int RunUninstaller(HINSTANCE)
{
    return 0;
}
