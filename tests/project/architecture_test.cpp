// [Global] Architecture and the machine a DLL's header names.
#include "project/architecture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Null and empty count as known and give x86. Only the exact lowercase "x86" and "x64" are known;
// other spellings, case, or a trailing space return false.
TEST(Architecture, ReadsTheWrittenValue)
{
    const struct {
        const char* value;
        bool known;
        Architecture architecture;
    } cases[] = {
        {nullptr, true, ARCHITECTURE_X86}, {"", true, ARCHITECTURE_X86},
        {"x86", true, ARCHITECTURE_X86},   {"x64", true, ARCHITECTURE_X64},
        {"X64", false, ARCHITECTURE_X86},  {"x64 ", false, ARCHITECTURE_X86},
        {"amd64", false, ARCHITECTURE_X86}, {"64", false, ARCHITECTURE_X86},
    };
    for (const auto& c : cases) {
        // Starting from X64 shows that ParseArchitecture writes x86 itself, even for an unknown
        // value.
        Architecture architecture = ARCHITECTURE_X64;
        EXPECT_EQ(c.known, ParseArchitecture(c.value, &architecture)) << (c.value ? c.value : "(null)");
        EXPECT_EQ(c.architecture, architecture) << (c.value ? c.value : "(null)");
    }
}

// A DOS header whose e_lfanew points at offset, the signature there and the machine behind it.
std::vector<unsigned char> Image(unsigned long offset, unsigned short machine, const char* signature = "PE")
{
    // Holds offset + 24 zeroed bytes, which is room for the signature at offset and the two-byte
    // machine field at offset + 4.
    std::vector<unsigned char> bytes(offset + 24, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // e_lfanew at 0x3C is written low byte first, so an offset of 0x80 is stored as 80 00 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[0x3C + i] = static_cast<unsigned char>(offset >> (8 * i));
    bytes[offset] = static_cast<unsigned char>(signature[0]);
    bytes[offset + 1] = static_cast<unsigned char>(signature[1]);
    // The machine is also stored low byte first: 0x8664 becomes 64 86.
    bytes[offset + 4] = static_cast<unsigned char>(machine);
    bytes[offset + 5] = static_cast<unsigned char>(machine >> 8);
    return bytes;
}

TEST(Architecture, ReadsTheMachineOfAnImage)
{
    std::vector<unsigned char> noMz = Image(0x80, 0x8664);
    noMz[0] = 'N';
    std::vector<unsigned char> cut = Image(0x80, 0x8664);
    // Cutting to 0x85 bytes keeps the signature at 0x80 but only the first byte of the machine
    // field at 0x84.
    cut.resize(0x85);
    std::vector<unsigned char> farOffset = Image(0x80, 0x8664);
    // This turns e_lfanew from 0x80 into 0x7F80, far past the 0x98 bytes of the buffer.
    farOffset[0x3D] = 0x7F;  // e_lfanew far behind the bytes read
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        PeMachine machine;
    } cases[] = {
        {"i386", Image(0x80, 0x014C), PE_32BIT},
        {"AMD64", Image(0x80, 0x8664), PE_64BIT},
        {"ARM64", Image(0xE8, 0xAA64), PE_64BIT},
        {"header right behind the DOS header", Image(0x40, 0x8664), PE_64BIT},
        {"no MZ", noMz, PE_NOT_AN_IMAGE},
        {"no PE signature", Image(0x80, 0x8664, "NE"), PE_NOT_AN_IMAGE},
        {"cut inside the machine field", cut, PE_NOT_AN_IMAGE},
        {"header offset outside the bytes", farOffset, PE_NOT_AN_IMAGE},
        {"too short for a DOS header", std::vector<unsigned char>{'M', 'Z', 0, 0}, PE_NOT_AN_IMAGE},
    };
    // Each vector is passed with its true size, so every read past that size must end in
    // PE_NOT_AN_IMAGE, not a machine.
    for (const auto& c : cases)
        EXPECT_EQ(c.machine, ReadPeMachine(c.bytes.data(), c.bytes.size())) << c.name;
}

}  // namespace
