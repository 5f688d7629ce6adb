// The setup program's entry point: puts the packed parts of its image back in place
// (startup/packed_image.h) and starts the program. It runs before anything else, with only
// its own section and the import tables in place: it calls nothing but kernel32 through the
// import table and the functions of the .unpack section.
#include <windows.h>

#include "startup/packed_image.h"

extern "C" __attribute__((noreturn)) void StartProgram();

// Filled in by the packer; an image that was not packed says so with a stream of 0 bytes. It
// closes the part of .data that stays as linked (cmake/image_linker_script.cmake).
// Aligned as its words need, not as the compiler places larger objects: what stays of .data
// ends with it, and that takes whole 512-byte blocks of the file.
__attribute__((used, aligned(4), section(".data_packed_image"))) startup::PackedImage g_packedImage = {PACKED_IMAGE_MARK, 0, 0, 0, 0, 0, 0, {}, 0, 0};

namespace {

UNPACKER_CODE void CopyBytes(unsigned char* to, const unsigned char* from, uint32_t size)
{
    __asm__ __volatile__("rep movsb" : "+D"(to), "+S"(from), "+c"(size) : : "memory");
}

UNPACKER_CODE bool Unpack(const startup::PackedImage& packed)
{
    unsigned char* const base = reinterpret_cast<unsigned char*>(GetModuleHandleA(NULL));
    const uint32_t probabilities = startup::LzmaProbabilityCount(packed.properties);
    unsigned char* const work = static_cast<unsigned char*>(
        VirtualAlloc(NULL, probabilities * 2 + packed.expandedSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!work)
        return false;
    unsigned char* const expanded = work + probabilities * 2;
    if (packed.rangeCount > startup::kPackedRangeLimit ||
        !startup::DecodeLzmaBuffer(base + packed.streamRva, packed.streamSize, expanded, packed.expandedSize,
                                   packed.properties, reinterpret_cast<uint16_t*>(work)))
        return false;

    // Each range writable while it is filled and relocated, then as the headers say again: no
    // page is ever writable and executable at once.
    DWORD protection[startup::kPackedRangeLimit];
    uint32_t at = 0;
    for (uint32_t i = 0; i < packed.rangeCount; ++i) {
        const uint32_t size = packed.ranges[i].size;
        if (size > packed.expandedSize - at ||
            !VirtualProtect(base + packed.ranges[i].rva, size, PAGE_READWRITE, &protection[i]))
            return false;
        if (i + 1 < packed.rangeCount) {
            CopyBytes(base + packed.ranges[i].rva, expanded + at, size);
            at += size;
        } else {
            // The code, last, from its stored form.
            const unsigned char* const stored = startup::RestoreCode(base + packed.ranges[i].rva, size, expanded + at,
                                                                     expanded + packed.expandedSize);
            if (!stored)
                return false;
            at = static_cast<uint32_t>(stored - expanded);
        }
    }
    if (!startup::RestoreUnwindTables(base, packed.unwindTablesRva, packed.unwindTablesSize))
        return false;
    if (!startup::ApplyRelocations(expanded + at, packed.expandedSize - at, base,
                                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) - packed.preferredBase))
        return false;
    for (uint32_t i = 0; i < packed.rangeCount; ++i) {
        DWORD previous;
        if (!VirtualProtect(base + packed.ranges[i].rva, packed.ranges[i].size, protection[i], &previous))
            return false;
    }
    FlushInstructionCache(GetCurrentProcess(), NULL, 0);
    VirtualFree(work, 0, MEM_RELEASE);
    return true;
}

}  // namespace

// The name the linker takes as a GUI program's entry point; link-time optimisation sees no call
// to it, hence "used". Windows calls it with the stack aligned to 4 bytes only.
extern "C" UNPACKER_CODE __attribute__((used, force_align_arg_pointer, noreturn)) void WinMainCRTStartup()
{
    // Read as the file holds it, not as it was compiled: the packer changes it after the link.
    startup::PackedImage* packed = &g_packedImage;
    __asm__("" : "+r"(packed));
    // A damaged image cannot even show a message: it ends as a failed installation does.
    if (packed->streamSize && !Unpack(*packed))
        ExitProcess(ERROR_INSTALL_FAILURE);
    StartProgram();
}
