/* The DLL that test_dependent.dll imports: it loads only when the loader looks in the
   dependent DLL's folder (or wherever a test placed a copy). */
#include "call_record.h"

/* Records a call of the dependent DLL's export, naming both DLLs' paths. */
__declspec(dllexport) void RecordDependentCall(const char* exportName, HMODULE dependent)
{
    AppendCallRecord(exportName, dependent, ThisModule());
}
