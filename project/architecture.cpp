/*
 * Reads the architecture setting, and tells from a file's first bytes whether a PE image is 64-bit
 * by following the DOS header's offset to the signature and machine field.
 */
#include "project/architecture.h"

#include <string.h>

namespace {

const unsigned short kMachineAmd64 = 0x8664;
const unsigned short kMachineArm64 = 0xAA64;
const size_t kNewHeaderOffsetField = 0x3C;

unsigned long ReadLittleEndian(const unsigned char* bytes, int count)
{
    unsigned long value = 0;
    // Walks from the last byte down, so the first byte ends lowest: bytes 64 86 give 0x8664.
    while (count-- > 0)
        value = (value << 8) | bytes[count];
    return value;
}

}  // namespace

bool ParseArchitecture(const char* value, Architecture* architecture)
{
    *architecture = ARCHITECTURE_X86;
    // strcmp is case-sensitive, so "X64" or "x64 " falls through to false.
    if (value == nullptr || value[0] == '\0' || strcmp(value, "x86") == 0)
        return true;
    if (strcmp(value, "x64") == 0) {
        *architecture = ARCHITECTURE_X64;
        return true;
    }
    return false;
}

PeMachine ReadPeMachine(const unsigned char* bytes, size_t size)
{
    // The size check also keeps the four offset bytes at 0x3C readable.
    if (size < kNewHeaderOffsetField + 4 || bytes[0] != 'M' || bytes[1] != 'Z')
        return PE_NOT_AN_IMAGE;
    const unsigned long offset = ReadLittleEndian(bytes + kNewHeaderOffsetField, 4);
    // The signature, then the file header's first field: the machine.
    if (offset > size || size - offset < 6 || memcmp(bytes + offset, "PE\0\0", 4) != 0)
        return PE_NOT_AN_IMAGE;
    const unsigned long machine = ReadLittleEndian(bytes + offset + 4, 2);
    return machine == kMachineAmd64 || machine == kMachineArm64 ? PE_64BIT : PE_32BIT;
}
