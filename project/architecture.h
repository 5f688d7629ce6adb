// What a product is built for: 32-bit Windows programs (the default) or 64-bit ones, which on
// 64-bit Windows belong in the native Program Files, system folder and registry view. Read from
// [Global] Architecture by the setup program and the builder's check alike; the DLL header rule
// decides which DLLs a 32-bit process cannot load.
#pragma once

#include <stddef.h>

enum Architecture {
    ARCHITECTURE_X86,
    ARCHITECTURE_X64,
};

// The value of [Global] Architecture ("x86" or "x64", written exactly; empty or missing is
// x86). False for any other value, which leaves architecture x86.
bool ParseArchitecture(const char* value, Architecture* architecture);

enum PeMachine {
    PE_NOT_AN_IMAGE,  // too short, no "MZ" or no "PE\0\0" where the header says
    PE_32BIT,         // any other machine: i386, which our process loads itself
    PE_64BIT,         // AMD64 or ARM64: a 32-bit process cannot load it
};

// How much of a file to read for ReadPeMachine: linkers put the file header within the first
// few hundred bytes, behind the DOS stub.
const size_t kPeHeaderBytes = 1024;

// The machine of a PE image from its first bytes (the DOS header and the file header behind it).
PeMachine ReadPeMachine(const unsigned char* bytes, size_t size);
