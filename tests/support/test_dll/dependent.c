/* A self-registering DLL that imports test_sibling.dll, for tests of where DLLs are loaded
   from: each call is recorded with this DLL's path and the path of the sibling that loaded. */
#include "call_record.h"

__declspec(dllimport) void RecordDependentCall(const char* exportName, HMODULE dependent);

static HMODULE g_module;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void)
{
    RecordDependentCall("DllRegisterServer", g_module);
    return ExportResult("DllRegisterServer");
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void)
{
    RecordDependentCall("DllUnregisterServer", g_module);
    return ExportResult("DllUnregisterServer");
}
