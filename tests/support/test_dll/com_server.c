/* A self-registering DLL that only records its calls. Built twice: with both exports, and
   without DllUnregisterServer (REGISTER_ONLY), as old self-registering DLLs sometimes are. */
#include "call_record.h"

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
    AppendCallRecord("DllRegisterServer", g_module, NULL);
    return ExportResult("DllRegisterServer");
}

#ifndef REGISTER_ONLY
__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void)
{
    AppendCallRecord("DllUnregisterServer", g_module, NULL);
    return ExportResult("DllUnregisterServer");
}
#endif
