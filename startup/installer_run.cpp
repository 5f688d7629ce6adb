#include "startup/roles.h"

// The installer's course (extraction of the project and catalogue, wizard, message loop) is
// built on the archive reader, the project file and the wizard; until they are in place an
// installer ends quietly.
void RunInstaller(HINSTANCE, int, const char*, HANDLE, const char*)
{
}
