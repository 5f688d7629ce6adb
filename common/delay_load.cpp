// Binds the image's delay-loaded system functions on their first call (see
// cmake/delay_imports.cmake for why they are delay-loaded): loads the DLL once, looks the
// function up and writes it into the import table, so later calls go straight to it. The C
// runtime's own helper does the same with hooks, unloading and binding support the program
// has no use for, in four times the space.

#include <windows.h>
#include <delayimp.h>

#include <cstdlib>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Descriptors hold addresses relative to the image, or, in the older form, plain addresses.
template <typename T>
T* At(const ImgDelayDescr* descriptor, DWORD value) {
    if (descriptor->grAttrs & dlattrRva) {
        return reinterpret_cast<T*>(reinterpret_cast<char*>(&__ImageBase) + value);
    }
    return reinterpret_cast<T*>(value);
}

}  // namespace

// Called by the import thunks with the DLL's descriptor and the import table entry to fill.
// The caller's last error is kept: the call that needed binding may be one between a failing
// call and the GetLastError that reads it.
extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC* entry) {
    const DWORD lastError = GetLastError();
    auto* module = At<HMODULE>(descriptor, descriptor->rvaHmod);
    HMODULE library = *module;
    if (!library) {
        library = LoadLibraryA(At<const char>(descriptor, descriptor->rvaDLLName));
        if (!library) {
            std::abort();  // a system DLL the program cannot do without
        }
        // Two threads may load it at once; the count of the second load is simply kept.
        *module = library;
    }
    const auto* names = At<const IMAGE_THUNK_DATA32>(descriptor, descriptor->rvaINT);
    const IMAGE_THUNK_DATA32& name = names[entry - At<FARPROC>(descriptor, descriptor->rvaIAT)];
    const char* lookup =
        IMAGE_SNAP_BY_ORDINAL32(name.u1.Ordinal)
            ? MAKEINTRESOURCEA(IMAGE_ORDINAL32(name.u1.Ordinal))
            : reinterpret_cast<const char*>(At<const IMAGE_IMPORT_BY_NAME>(descriptor, name.u1.AddressOfData)->Name);
    const FARPROC function = GetProcAddress(library, lookup);
    if (!function) {
        std::abort();
    }
    *entry = function;
    SetLastError(lastError);
    return function;
}
