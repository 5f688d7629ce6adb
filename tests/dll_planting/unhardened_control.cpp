// The control of the DLL-planting tests: a program that takes no care and loads DLLs by plain
// name. Started beside planted DLLs it loads them, which shows that the planting and the markers
// would catch the setup program doing the same.
#include <windows.h>

#include <initializer_list>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int loaded = 0;
    for (const char* name : {"winmm.dll", "comctl32.dll", "uxtheme.dll", "version.dll"})
        loaded += LoadLibraryA(name) != nullptr;
    return loaded == 4 ? 0 : 1;
}
