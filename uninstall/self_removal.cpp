#include "uninstall/self_removal.h"

// Placeholder until self-removal is built: the program file stays.
void RemoveSelf()
{
}

void RemoveFolderAfterSelf(const char*)
{
}
