// A DLL that a web page might drop into a downloads folder under the name of a system DLL:
// when anything loads it, it leaves a marker file beside itself ("NAME.dll.loaded"). It exports
// nothing, so a program that went on to call into it would fail there.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
    if (length && length < MAX_PATH) {
        lstrcpyA(path + length, ".loaded");
        HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
    }
    return TRUE;
}
