// Included before everything else in the image's C++ code: declares every function of Windows
// and of msvcrt nothrow. No exception ever leaves one of them: the image's exception support
// (common/exception_runtime.cpp) ends the program at the first frame without unwind tables,
// which every frame of Windows' code is, so an exception thrown in a window procedure or a
// callback never comes back out of the system function that called it. Told so, the compiler
// keeps neither unwind tables nor landing pads for code that only calls Windows: with
// -fno-asynchronous-unwind-tables it writes tables for the functions an exception can pass
// through, and for no others.
//
// The headers take these names from here where they define their own only when missing; the
// DLLs named in the image's _USER32_ ... definitions (CMakeLists.txt) are declared as plain
// functions, the others as imports, as the headers do without these. wingdi.h and
// combaseapi.h define theirs whatever was defined before, so GDI's and COM's functions keep
// their tables (a few functions that paint or make shortcuts).
#pragma once

#define DECLSPEC_IMPORT __declspec(dllimport) __attribute__((nothrow))
#define _CRTIMP __attribute__((dllimport, nothrow))
#define WINUSERAPI __attribute__((nothrow))
#define WINABLEAPI __attribute__((nothrow))
#define WINADVAPI __attribute__((nothrow))
#define WINSHELLAPI __attribute__((nothrow))
#define SHSTDAPI EXTERN_C __attribute__((nothrow)) HRESULT STDAPICALLTYPE
#define SHSTDAPI_(type) EXTERN_C __attribute__((nothrow)) type STDAPICALLTYPE
#define WINCOMMDLGAPI __attribute__((nothrow))
