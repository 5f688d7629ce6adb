/* Appends one line per call to the file named by the environment variable TEST_DLL_CALLS
   (nothing when it is unset): the export's name and the given paths, joined by "|". */
#pragma once

#include <windows.h>

void AppendCallRecord(const char* exportName, HMODULE module, HMODULE sibling);
/* The DLL that this copy of call_record.c is built into; its DllMain notes it. */
HMODULE ThisModule(void);
/* The result an export returns: when TEST_DLL_FAIL names the export E_FAIL (S_FALSE when
   TEST_DLL_FAIL_WITH_S_FALSE is set too), else S_OK. */
HRESULT ExportResult(const char* exportName);
