/* A self-registering DLL that imports test_sibling.dll, for tests of where DLLs are loaded
   from: each call is recorded with this DLL's path and the path of the sibling that loaded. */
#include "call_record.h"

__declspec(dllimport) void RecordDependentCall(const char* exportName, HMODULE dependent);

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void)
{
    RecordDependentCall("DllRegisterServer", ThisModule());
    return ExportResult("DllRegisterServer");
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void)
{
    RecordDependentCall("DllUnregisterServer", ThisModule());
    return ExportResult("DllUnregisterServer");
}
