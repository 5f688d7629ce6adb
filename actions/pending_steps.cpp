#include "actions/install_steps.h"

// Placeholders until the shortcut, INI, registry, DLL and Execute steps are built: each does
// nothing and succeeds.
int CreateShortcuts()
{
    return 1;
}

int WriteIniEntries()
{
    return 1;
}

void RecordRegistryUninstallKeys()
{
}

int WriteRegistryValues(int kind)
{
    return kind == 0 || kind == 1;
}

int RegisterDllFiles()
{
    return 1;
}

int RunPrograms()
{
    return 1;
}
