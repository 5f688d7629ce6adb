#include "uninstall/uninstall_engine.h"

#include "uninstall/uninstall_logger.h"

// Placeholders until the engine is built: nothing is undone.
int CUninstallLogger::UndoLog(const char* const*, int)
{
    return 1;
}

int DeleteFolderTree(const char*, const char* const*, int)
{
    return 2;
}
