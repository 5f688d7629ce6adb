/* A self-registering DLL that only records its calls. Built twice: with both exports, and
   without DllUnregisterServer (REGISTER_ONLY), as old self-registering DLLs sometimes are. */
#include "call_record.h"

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void)
{
    AppendCallRecord("DllRegisterServer", ThisModule(), NULL);
    return ExportResult("DllRegisterServer");
}

#ifndef REGISTER_ONLY
__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void)
{
    AppendCallRecord("DllUnregisterServer", ThisModule(), NULL);
    return ExportResult("DllUnregisterServer");
}
#endif
