// A DLL that a web page might drop into a downloads folder under the name of a system DLL:
// when anything loads it, it leaves a marker file "NAME.dll.loaded" in the folder that the
// environment variable PLANTED_MARKERS names (beside itself when unset). It exports nothing, so
// a program that went on to call into it would fail there.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char module[MAX_PATH];
    DWORD length = GetModuleFileNameA(instance, module, MAX_PATH);
    if (!length || length >= MAX_PATH)
        return TRUE;
    char* name = module;
    for (char* p = module; *p; ++p)
        if (*p == '\\')
            name = p + 1;
    // kernel32 alone, which is never planted: a planted user32 could not import from itself.
    char marker[2 * MAX_PATH + 16];
    DWORD folder = GetEnvironmentVariableA("PLANTED_MARKERS", marker, MAX_PATH);
    if (folder && folder < MAX_PATH) {
        lstrcatA(marker, "\\");
        lstrcatA(marker, name);
    } else {
        lstrcpyA(marker, module);
    }
    lstrcatA(marker, ".loaded");
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return TRUE;
}
