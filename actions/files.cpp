#include "actions/install_steps.h"

// Placeholder until the [Files] step is built: installs nothing.
int InstallFiles()
{
    return 1;
}
