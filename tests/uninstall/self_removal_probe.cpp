// A program that ends as the uninstaller does: it starts its self-removal and exits at once.
#include <windows.h>

#include "uninstall/self_removal.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    RemoveSelf();
    return 0;
}
