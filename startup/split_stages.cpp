#include "startup/roles.h"

// Copying and joining the parts of a split installation come with the joining dialog; until
// then the executable part of a split installation ends quietly.
void RunFirstSplitStage(HINSTANCE, int, const char*, HANDLE, const char*)
{
}

void RunJoiningStage(HINSTANCE, int, const char*, HANDLE, const char*)
{
}
