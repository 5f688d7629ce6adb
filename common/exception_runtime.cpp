// The setup program's own C++ exception support, linked into the program image in place of
// libgcc's unwinder and libstdc++'s exception code (together about 34 KB of an image that every
// installer carries). The program throws only enumeration values and int, by value, and
// catches them by their exact type or with "catch (...)"; that is all this supports.
//
// It works from the tables gcc writes for i386: the call frame information in .eh_frame (how
// to find each caller's registers) and each function's handler table in .gcc_except_table
// (which calls have a landing pad, and which types it catches). Throwing runs the usual two
// phases: the first walks up the stack until a frame catches the value, ending the program
// if none does; the second walks again and enters each landing pad in turn, the handler's
// last. A landing pad that only cleans up (destructors) calls _Unwind_Resume at its end,
// which goes on with the second phase from there.
//
// Exceptions stay inside the program's own code: a frame without unwind tables (a Windows
// function calling back into the program, the start-up code) ends the search, and the
// program ends as it would with the standard runtime.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Address = std::uint32_t;

// DWARF numbers of the i386 registers.
enum Register { kEax, kEcx, kEdx, kEbx, kEsp, kEbp, kEsi, kEdi, kEip, kRegisterCount };

// A frame's registers: the values its code sees at the call it is stopped at.
struct Registers {
    Address r[kRegisterCount];
};

// What the compiler writes for a type: a table pointer, then the mangled name.
struct TypeInfo {
    const void* table;
    const char* name;
};

struct alignas(8) ExceptionHeader {
    ExceptionHeader* nextCaught;  // the thread's handlers, innermost first
    int handlerCount;             // handlers active for it; negative while rethrown
    const TypeInfo* type;
    void(__attribute__((thiscall)) * destructor)(void*);
};

[[noreturn]] void Terminate() {
    std::abort();
}

void* ThrownObject(ExceptionHeader* header) {
    return header + 1;
}

ExceptionHeader* HeaderOf(void* object) {
    return static_cast<ExceptionHeader*>(object) - 1;
}

// --- Memory: the heap, or a few reserved blocks when it is exhausted ("out of memory" is
// itself thrown).

constexpr std::size_t kReserveBlockSize = 64;
constexpr int kReserveBlocks = 4;
alignas(8) unsigned char g_reserve[kReserveBlocks][kReserveBlockSize];
volatile LONG g_reserveTaken[kReserveBlocks];

void* AllocateBlock(std::size_t size) {
    const DWORD lastError = GetLastError();
    void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
    SetLastError(lastError);
    if (block) {
        return block;
    }
    if (size <= kReserveBlockSize) {
        for (int i = 0; i < kReserveBlocks; ++i) {
            if (InterlockedExchange(&g_reserveTaken[i], 1) == 0) {
                std::memset(g_reserve[i], 0, kReserveBlockSize);
                return g_reserve[i];
            }
        }
    }
    Terminate();
}

void FreeBlock(void* block) {
    for (int i = 0; i < kReserveBlocks; ++i) {
        if (block == g_reserve[i]) {
            InterlockedExchange(&g_reserveTaken[i], 0);
            return;
        }
    }
    const DWORD lastError = GetLastError();
    HeapFree(GetProcessHeap(), 0, block);
    SetLastError(lastError);
}

// --- The thread's caught exceptions, kept in a TLS slot. The TLS calls would clear the last
// error, which code inside a catch block may still read.

volatile LONG g_caughtSlot = LONG(TLS_OUT_OF_INDEXES);

DWORD CaughtSlot() {
    LONG slot = g_caughtSlot;
    if (slot == LONG(TLS_OUT_OF_INDEXES)) {
        const LONG fresh = LONG(TlsAlloc());
        if (fresh == LONG(TLS_OUT_OF_INDEXES)) {
            Terminate();
        }
        slot = InterlockedCompareExchange(&g_caughtSlot, fresh, LONG(TLS_OUT_OF_INDEXES));
        if (slot == LONG(TLS_OUT_OF_INDEXES)) {
            slot = fresh;
        } else {
            TlsFree(DWORD(fresh));
        }
    }
    return DWORD(slot);
}

ExceptionHeader* InnermostCaught() {
    const DWORD lastError = GetLastError();
    auto* header = static_cast<ExceptionHeader*>(TlsGetValue(CaughtSlot()));
    SetLastError(lastError);
    return header;
}

void SetInnermostCaught(ExceptionHeader* header) {
    const DWORD lastError = GetLastError();
    TlsSetValue(CaughtSlot(), header);
    SetLastError(lastError);
}

// --- Reading the tables.

enum : unsigned char {
    kEncodingAbsolute = 0x00,
    kEncodingUleb128 = 0x01,
    kEncodingUdata2 = 0x02,
    kEncodingUdata4 = 0x03,
    kEncodingSleb128 = 0x09,
    kEncodingSdata2 = 0x0a,
    kEncodingSdata4 = 0x0b,
    kEncodingFormat = 0x0f,
    kEncodingPcRelative = 0x10,
    kEncodingApplication = 0x70,
    kEncodingIndirect = 0x80,
    kEncodingOmit = 0xff,
};

struct Reader {
    const unsigned char* p;

    unsigned Byte() { return *p++; }

    Address Word() {
        Address value;
        std::memcpy(&value, p, 4);
        p += 4;
        return value;
    }

    Address Uleb128() {
        Address value = 0;
        unsigned shift = 0;
        unsigned byte;
        do {
            byte = *p++;
            if (shift < 32) {
                value |= Address(byte & 0x7f) << shift;
            }
            shift += 7;
        } while (byte & 0x80);
        return value;
    }

    std::int32_t Sleb128() {
        Address value = 0;
        unsigned shift = 0;
        unsigned byte;
        do {
            byte = *p++;
            if (shift < 32) {
                value |= Address(byte & 0x7f) << shift;
            }
            shift += 7;
        } while (byte & 0x80);
        if (shift < 32 && (byte & 0x40)) {
            value |= ~Address(0) << shift;
        }
        return std::int32_t(value);
    }

    // A pointer or offset written in one of the encodings gcc uses on i386.
    Address Encoded(unsigned encoding) {
        if (encoding == kEncodingOmit) {
            return 0;
        }
        const Address at = Address(reinterpret_cast<std::uintptr_t>(p));
        Address value;
        switch (encoding & kEncodingFormat) {
        case kEncodingAbsolute:
        case kEncodingUdata4:
        case kEncodingSdata4:
            value = Word();
            break;
        case kEncodingUdata2:
            value = Address(p[0] | p[1] << 8);
            p += 2;
            break;
        case kEncodingSdata2:
            value = Address(std::int32_t(std::int16_t(p[0] | p[1] << 8)));
            p += 2;
            break;
        case kEncodingUleb128:
            value = Uleb128();
            break;
        case kEncodingSleb128:
            value = Address(Sleb128());
            break;
        default:
            Terminate();
        }
        // 0 stays the null pointer, whatever the encoding: an entry without a handler table, or
        // the type of "catch (...)".
        if (value == 0) {
            return 0;
        }
        switch (encoding & kEncodingApplication) {
        case 0:
            break;
        case kEncodingPcRelative:
            value += at;
            break;
        default:
            Terminate();
        }
        if (encoding & kEncodingIndirect) {
            value = *reinterpret_cast<const Address*>(std::uintptr_t(value));
        }
        return value;
    }
};

unsigned EncodedSize(unsigned encoding) {
    switch (encoding & kEncodingFormat) {
    case kEncodingAbsolute:
    case kEncodingUdata4:
    case kEncodingSdata4:
        return 4;
    case kEncodingUdata2:
    case kEncodingSdata2:
        return 2;
    default:
        Terminate();
    }
}

}  // namespace

// Bounds of the unwind tables, set by the image's linker script.
extern "C" const unsigned char setup_eh_frame_start[];
extern "C" const unsigned char setup_eh_frame_end[];

namespace {

// A function's entry in the unwind tables.
struct Frame {
    Address functionStart;
    Address handlerTable;  // 0: nothing to do in this function
    unsigned codeAlignment;
    std::int32_t dataAlignment;
    unsigned returnColumn;
    unsigned pointerEncoding;
    const unsigned char* commonInstructions;
    const unsigned char* commonEnd;
    const unsigned char* instructions;
    const unsigned char* end;
};

// Reads the common part (CIE) an entry refers to; false if it is not one this reads.
bool ReadCommonPart(const unsigned char* cie, Frame* frame, unsigned* handlerEncoding,
                    bool* hasAugmentationData) {
    Reader r{cie};
    const Address length = r.Word();
    const unsigned char* end = r.p + length;
    if (r.Word() != 0) {
        return false;
    }
    const unsigned version = r.Byte();
    const char* augmentation = reinterpret_cast<const char*>(r.p);
    r.p += std::strlen(augmentation) + 1;
    frame->codeAlignment = r.Uleb128();
    frame->dataAlignment = r.Sleb128();
    frame->returnColumn = version == 1 ? r.Byte() : r.Uleb128();
    frame->pointerEncoding = kEncodingAbsolute;
    *handlerEncoding = kEncodingOmit;
    *hasAugmentationData = augmentation[0] == 'z';
    if (*hasAugmentationData) {
        const Address dataLength = r.Uleb128();
        const unsigned char* instructions = r.p + dataLength;
        for (const char* a = augmentation + 1; *a; ++a) {
            if (*a == 'P') {
                r.Encoded(r.Byte());  // the personality routine: this file is it
            } else if (*a == 'L') {
                *handlerEncoding = r.Byte();
            } else if (*a == 'R') {
                frame->pointerEncoding = r.Byte();
            } else if (*a != 'S') {
                return false;
            }
        }
        r.p = instructions;
    } else if (augmentation[0] != '\0') {
        return false;
    }
    if (frame->returnColumn >= kRegisterCount) {
        return false;
    }
    frame->commonInstructions = r.p;
    frame->commonEnd = end;
    return true;
}

// Finds the unwind table entry of the function that holds pc.
bool FindFrame(Address pc, Frame* frame) {
    const unsigned char* p = setup_eh_frame_start;
    while (p + 4 <= setup_eh_frame_end) {
        Reader r{p};
        const Address length = r.Word();
        if (length == 0) {
            p = r.p;  // an end mark: programs with the C runtime's start-up have one more
            continue;
        }
        if (length == 0xffffffff) {
            Terminate();  // 64-bit tables are not written for i386
        }
        const unsigned char* next = r.p + length;
        const unsigned char* commonPointerField = r.p;
        const Address commonOffset = r.Word();
        if (commonOffset != 0) {
            unsigned handlerEncoding;
            bool hasAugmentationData;
            if (!ReadCommonPart(commonPointerField - commonOffset, frame, &handlerEncoding,
                                &hasAugmentationData)) {
                Terminate();
            }
            const Address start = r.Encoded(frame->pointerEncoding);
            const Address range = r.Encoded(frame->pointerEncoding & kEncodingFormat);
            if (pc - start < range) {
                frame->functionStart = start;
                frame->handlerTable = 0;
                if (hasAugmentationData) {
                    const Address dataLength = r.Uleb128();
                    const unsigned char* instructions = r.p + dataLength;
                    if (handlerEncoding != kEncodingOmit) {
                        frame->handlerTable = r.Encoded(handlerEncoding);
                    }
                    r.p = instructions;
                }
                frame->instructions = r.p;
                frame->end = next;
                return true;
            }
        }
        p = next;
    }
    return false;
}

// --- Running the call frame instructions up to a place in the function.

enum class Rule : unsigned char { kSame, kAtCfaOffset, kIsCfaOffset, kInRegister, kUndefined, kAtExpression };

struct RegisterRule {
    Rule rule;
    std::int32_t value;
    const unsigned char* expression;  // kAtExpression: the address, computed from the CFA
};

struct Row {
    RegisterRule registers[kRegisterCount];
    unsigned cfaRegister;
    std::int32_t cfaOffset;
    const unsigned char* cfaExpression;  // instead of register and offset, in realigned frames
    Address argumentsSize;               // bytes of outgoing arguments pushed at the call
};

constexpr int kMaxRememberedRows = 8;

enum : unsigned char {
    kCfaNop = 0x00,
    kCfaSetLoc = 0x01,
    kCfaAdvanceLoc1 = 0x02,
    kCfaAdvanceLoc2 = 0x03,
    kCfaAdvanceLoc4 = 0x04,
    kCfaOffsetExtended = 0x05,
    kCfaRestoreExtended = 0x06,
    kCfaUndefined = 0x07,
    kCfaSameValue = 0x08,
    kCfaRegister = 0x09,
    kCfaRememberState = 0x0a,
    kCfaRestoreState = 0x0b,
    kCfaDefCfa = 0x0c,
    kCfaDefCfaRegister = 0x0d,
    kCfaDefCfaOffset = 0x0e,
    kCfaDefCfaExpression = 0x0f,
    kCfaExpression = 0x10,
    kCfaOffsetExtendedSf = 0x11,
    kCfaDefCfaSf = 0x12,
    kCfaDefCfaOffsetSf = 0x13,
    kCfaValOffset = 0x14,
    kCfaValOffsetSf = 0x15,
    kCfaGnuArgsSize = 0x2e,
    kCfaGnuNegativeOffsetExtended = 0x2f,
    kCfaAdvanceLoc = 0x40,
    kCfaOffset = 0x80,
    kCfaRestore = 0xc0,
};

void SetRule(Row* row, unsigned reg, Rule rule, std::int32_t value, const unsigned char* expression = nullptr) {
    if (reg < kRegisterCount) {  // other registers (x87, SSE) keep nothing the program needs
        row->registers[reg] = {rule, value, expression};
    }
}

// Skips a DWARF expression (length, then the operations); returns where it starts.
const unsigned char* SkipExpression(Reader* r) {
    const unsigned char* expression = r->p;
    const Address length = r->Uleb128();
    r->p += length;
    return expression;
}

void RestoreRule(Row* row, const Row& initial, unsigned reg) {
    if (reg < kRegisterCount) {
        row->registers[reg] = initial.registers[reg];
    }
}

// Runs instructions while their location is at or before pc.
void RunInstructions(const unsigned char* p, const unsigned char* end, const Frame& frame,
                     Address pc, const Row& initial, Row* row) {
    Row remembered[kMaxRememberedRows];
    int rememberedCount = 0;
    Address location = frame.functionStart;
    Reader r{p};
    while (r.p < end && location <= pc) {
        const unsigned op = r.Byte();
        const unsigned operand = op & 0x3f;
        switch (op & 0xc0) {
        case kCfaAdvanceLoc:
            location += operand * frame.codeAlignment;
            continue;
        case kCfaOffset:
            SetRule(row, operand, Rule::kAtCfaOffset, std::int32_t(r.Uleb128()) * frame.dataAlignment);
            continue;
        case kCfaRestore:
            RestoreRule(row, initial, operand);
            continue;
        }
        switch (op) {
        case kCfaNop:
            break;
        case kCfaSetLoc:
            location = r.Encoded(frame.pointerEncoding);
            break;
        case kCfaAdvanceLoc1:
            location += r.Byte() * frame.codeAlignment;
            break;
        case kCfaAdvanceLoc2:
            location += Address(r.p[0] | r.p[1] << 8) * frame.codeAlignment;
            r.p += 2;
            break;
        case kCfaAdvanceLoc4:
            location += r.Word() * frame.codeAlignment;
            break;
        case kCfaOffsetExtended: {
            const unsigned reg = r.Uleb128();
            SetRule(row, reg, Rule::kAtCfaOffset, std::int32_t(r.Uleb128()) * frame.dataAlignment);
            break;
        }
        case kCfaOffsetExtendedSf: {
            const unsigned reg = r.Uleb128();
            SetRule(row, reg, Rule::kAtCfaOffset, r.Sleb128() * frame.dataAlignment);
            break;
        }
        case kCfaGnuNegativeOffsetExtended: {
            const unsigned reg = r.Uleb128();
            SetRule(row, reg, Rule::kAtCfaOffset, -std::int32_t(r.Uleb128()) * frame.dataAlignment);
            break;
        }
        case kCfaValOffset: {
            const unsigned reg = r.Uleb128();
            SetRule(row, reg, Rule::kIsCfaOffset, std::int32_t(r.Uleb128()) * frame.dataAlignment);
            break;
        }
        case kCfaValOffsetSf: {
            const unsigned reg = r.Uleb128();
            SetRule(row, reg, Rule::kIsCfaOffset, r.Sleb128() * frame.dataAlignment);
            break;
        }
        case kCfaRestoreExtended:
            RestoreRule(row, initial, r.Uleb128());
            break;
        case kCfaUndefined:
            SetRule(row, r.Uleb128(), Rule::kUndefined, 0);
            break;
        case kCfaSameValue:
            SetRule(row, r.Uleb128(), Rule::kSame, 0);
            break;
        case kCfaRegister: {
            const unsigned reg = r.Uleb128();
            const unsigned source = r.Uleb128();
            if (source >= kRegisterCount) {
                Terminate();
            }
            SetRule(row, reg, Rule::kInRegister, std::int32_t(source));
            break;
        }
        case kCfaRememberState:
            if (rememberedCount == kMaxRememberedRows) {
                Terminate();
            }
            remembered[rememberedCount++] = *row;
            break;
        case kCfaRestoreState:
            if (rememberedCount == 0) {
                Terminate();
            }
            *row = remembered[--rememberedCount];
            break;
        case kCfaDefCfa:
            row->cfaRegister = r.Uleb128();
            row->cfaOffset = std::int32_t(r.Uleb128());
            row->cfaExpression = nullptr;
            break;
        case kCfaDefCfaSf:
            row->cfaRegister = r.Uleb128();
            row->cfaOffset = r.Sleb128() * frame.dataAlignment;
            row->cfaExpression = nullptr;
            break;
        case kCfaDefCfaRegister:
            row->cfaRegister = r.Uleb128();
            row->cfaExpression = nullptr;
            break;
        case kCfaDefCfaExpression:
            row->cfaExpression = SkipExpression(&r);
            break;
        case kCfaExpression: {
            const unsigned reg = r.Uleb128();
            SetRule(row, reg, Rule::kAtExpression, 0, SkipExpression(&r));
            break;
        }
        case kCfaDefCfaOffset:
            row->cfaOffset = std::int32_t(r.Uleb128());
            break;
        case kCfaDefCfaOffsetSf:
            row->cfaOffset = r.Sleb128() * frame.dataAlignment;
            break;
        case kCfaGnuArgsSize:
            row->argumentsSize = r.Uleb128();
            break;
        default:
            Terminate();
        }
    }
}

// The frame's row at pc: where its caller's registers are.
Row RowAt(const Frame& frame, Address pc) {
    Row initial = {};
    RunInstructions(frame.commonInstructions, frame.commonEnd, frame, ~Address(0), initial, &initial);
    Row row = initial;
    RunInstructions(frame.instructions, frame.end, frame, pc, initial, &row);
    if (row.cfaRegister >= kRegisterCount) {
        Terminate();
    }
    return row;
}

// Evaluates the kind of DWARF expression gcc writes for frames that realign the stack: a
// register plus an offset, loads, and a little arithmetic. The CFA, when given, is pushed first.
Address Evaluate(const unsigned char* expression, const Registers& regs, const Address* cfa) {
    enum : unsigned char {
        kOpDeref = 0x06,
        kOpConst1u = 0x08,
        kOpConstu = 0x10,
        kOpConsts = 0x11,
        kOpMinus = 0x1c,
        kOpPlus = 0x22,
        kOpPlusUconst = 0x23,
        kOpLit0 = 0x30,
        kOpLit31 = 0x4f,
        kOpBreg0 = 0x70,
    };
    constexpr int kStackSize = 8;
    Address stack[kStackSize];
    int depth = 0;
    if (cfa) {
        stack[depth++] = *cfa;
    }
    Reader r{expression};
    const Address length = r.Uleb128();
    const unsigned char* end = r.p + length;
    while (r.p < end) {
        const unsigned op = r.Byte();
        Address pushed;
        if (op >= kOpBreg0 && op < kOpBreg0 + kRegisterCount) {
            pushed = regs.r[op - kOpBreg0] + Address(r.Sleb128());
        } else if (op >= kOpLit0 && op <= kOpLit31) {
            pushed = op - kOpLit0;
        } else if (op == kOpConst1u) {
            pushed = r.Byte();
        } else if (op == kOpConstu) {
            pushed = r.Uleb128();
        } else if (op == kOpConsts) {
            pushed = Address(r.Sleb128());
        } else {
            if (depth == 0) {
                Terminate();
            }
            Address& top = stack[depth - 1];
            if (op == kOpDeref) {
                top = *reinterpret_cast<const Address*>(std::uintptr_t(top));
            } else if (op == kOpPlusUconst) {
                top += r.Uleb128();
            } else if ((op == kOpPlus || op == kOpMinus) && depth >= 2) {
                const Address second = stack[depth - 2];
                stack[depth - 2] = op == kOpPlus ? second + top : second - top;
                --depth;
            } else {
                Terminate();
            }
            continue;
        }
        if (depth == kStackSize) {
            Terminate();
        }
        stack[depth++] = pushed;
    }
    if (depth == 0) {
        Terminate();
    }
    return stack[depth - 1];
}

// Moves regs from a frame to its caller's; false at the end of the stack.
bool StepToCaller(const Frame& frame, const Row& row, Registers* regs) {
    const Address cfa = row.cfaExpression ? Evaluate(row.cfaExpression, *regs, nullptr)
                                          : regs->r[row.cfaRegister] + Address(row.cfaOffset);
    Registers caller = *regs;
    for (unsigned i = 0; i < kRegisterCount; ++i) {
        const RegisterRule& rule = row.registers[i];
        switch (rule.rule) {
        case Rule::kSame:
            break;
        case Rule::kAtCfaOffset:
            caller.r[i] = *reinterpret_cast<const Address*>(std::uintptr_t(cfa + Address(rule.value)));
            break;
        case Rule::kIsCfaOffset:
            caller.r[i] = cfa + Address(rule.value);
            break;
        case Rule::kInRegister:
            caller.r[i] = regs->r[rule.value];
            break;
        case Rule::kUndefined:
            caller.r[i] = 0;
            break;
        case Rule::kAtExpression:
            caller.r[i] = *reinterpret_cast<const Address*>(std::uintptr_t(Evaluate(rule.expression, *regs, &cfa)));
            break;
        }
    }
    caller.r[kEsp] = cfa;
    caller.r[kEip] = caller.r[frame.returnColumn];
    *regs = caller;
    return caller.r[kEip] != 0;
}

// --- The handler tables.

bool SameType(const TypeInfo* a, const TypeInfo* b) {
    // A name starting with '*' belongs to one object file only and compares by address.
    return a == b || (a->name[0] != '*' && b->name[0] != '*' && std::strcmp(a->name, b->name) == 0);
}

enum class Outcome { kNothing, kCleanup, kHandler, kTerminate };

struct Landing {
    Outcome outcome;
    Address pad;
    std::int32_t selector;
};

// What the function does with an exception of the given type raised at the call before ip.
Landing LookUpCall(const Frame& frame, Address ip, const TypeInfo* type) {
    Reader r{reinterpret_cast<const unsigned char*>(std::uintptr_t(frame.handlerTable))};
    const unsigned padBaseEncoding = r.Byte();
    const Address padBase =
        padBaseEncoding == kEncodingOmit ? frame.functionStart : r.Encoded(padBaseEncoding);
    const unsigned typeEncoding = r.Byte();
    const unsigned char* typeTableEnd = nullptr;
    if (typeEncoding != kEncodingOmit) {
        const Address offset = r.Uleb128();
        typeTableEnd = r.p + offset;
    }
    const unsigned callEncoding = r.Byte();
    const Address callTableLength = r.Uleb128();
    const unsigned char* actions = r.p + callTableLength;
    while (r.p < actions) {
        const Address start = r.Encoded(callEncoding);
        const Address length = r.Encoded(callEncoding);
        const Address pad = r.Encoded(callEncoding);
        const Address action = r.Uleb128();
        if (ip < frame.functionStart + start) {
            break;
        }
        if (ip - (frame.functionStart + start) >= length) {
            continue;
        }
        if (pad == 0) {
            return {Outcome::kNothing, 0, 0};
        }
        if (action == 0) {
            return {Outcome::kCleanup, padBase + pad, 0};
        }
        bool cleanup = false;
        Reader a{actions + action - 1};
        for (;;) {
            const std::int32_t filter = a.Sleb128();
            const unsigned char* displacementField = a.p;
            const std::int32_t displacement = a.Sleb128();
            if (filter > 0) {
                if (!typeTableEnd) {
                    Terminate();
                }
                Reader t{typeTableEnd - Address(filter) * EncodedSize(typeEncoding)};
                const auto* caught = reinterpret_cast<const TypeInfo*>(std::uintptr_t(t.Encoded(typeEncoding)));
                if (!caught || SameType(caught, type)) {  // no type: catch (...)
                    return {Outcome::kHandler, padBase + pad, filter};
                }
            } else if (filter == 0) {
                cleanup = true;
            } else {
                return {Outcome::kTerminate, 0, 0};  // exception specifications are not used
            }
            if (displacement == 0) {
                break;
            }
            a.p = displacementField + displacement;
        }
        return cleanup ? Landing{Outcome::kCleanup, padBase + pad, 0} : Landing{Outcome::kNothing, 0, 0};
    }
    // A call missing from the table must not throw (noexcept): the program ends.
    return {Outcome::kTerminate, 0, 0};
}

// What the frame regs stand in does with the exception, and the row to step past it.
Landing LookUpFrame(const Registers& regs, const TypeInfo* type, Frame* frame, Row* row) {
    const Address ip = regs.r[kEip] - 1;  // inside the call instruction
    if (!FindFrame(ip, frame)) {
        Terminate();  // a frame the program has no tables for: nobody catches
    }
    *row = RowAt(*frame, ip);
    if (frame->handlerTable == 0) {
        return {Outcome::kNothing, 0, 0};
    }
    const Landing landing = LookUpCall(*frame, ip, type);
    if (landing.outcome == Outcome::kTerminate) {
        Terminate();
    }
    return landing;
}

}  // namespace

// Restores a frame's registers and jumps to its landing pad (below, in assembly).
extern "C" [[noreturn]] void SetupEnterLandingPad(const Registers* regs);

namespace {

// The second phase: enters the first landing pad at or above regs's frame. Every landing pad
// either ends in the handler or calls _Unwind_Resume, which comes back here.
[[noreturn]] void EnterNextLandingPad(ExceptionHeader* header, Registers regs) {
    for (;;) {
        Frame frame;
        Row row;
        const Landing landing = LookUpFrame(regs, header->type, &frame, &row);
        if (landing.outcome != Outcome::kNothing) {
            Registers target = regs;
            target.r[kEsp] += row.argumentsSize;  // the landing pad runs with the arguments popped
            target.r[kEax] = Address(reinterpret_cast<std::uintptr_t>(header));
            target.r[kEdx] = Address(landing.selector);
            target.r[kEip] = landing.pad;
            SetupEnterLandingPad(&target);
        }
        if (!StepToCaller(frame, row, &regs)) {
            Terminate();
        }
    }
}

// Both phases, from the frame that threw.
[[noreturn]] void Raise(ExceptionHeader* header, const Registers& thrower) {
    Registers regs = thrower;
    for (;;) {
        Frame frame;
        Row row;
        if (LookUpFrame(regs, header->type, &frame, &row).outcome == Outcome::kHandler) {
            break;
        }
        if (!StepToCaller(frame, row, &regs)) {
            Terminate();
        }
    }
    EnterNextLandingPad(header, thrower);
}

}  // namespace

// The entry points the compiler calls. __cxa_throw, __cxa_rethrow and _Unwind_Resume are
// written in assembly below: each saves its caller's registers, as they are right after the
// call returns, and passes them to the matching function here.

extern "C" [[noreturn]] void SetupThrow(Registers* caller) {
    const Address* arguments = reinterpret_cast<const Address*>(std::uintptr_t(caller->r[kEsp]));
    ExceptionHeader* header = HeaderOf(reinterpret_cast<void*>(std::uintptr_t(arguments[0])));
    header->type = reinterpret_cast<const TypeInfo*>(std::uintptr_t(arguments[1]));
    header->destructor =
        reinterpret_cast<void(__attribute__((thiscall)) *)(void*)>(std::uintptr_t(arguments[2]));
    Raise(header, *caller);
}

extern "C" [[noreturn]] void SetupRethrow(Registers* caller) {
    ExceptionHeader* header = InnermostCaught();
    if (!header) {
        Terminate();  // "throw;" outside a handler
    }
    // Negative: the handler being left must not destroy it (__cxa_end_catch).
    header->handlerCount = -header->handlerCount;
    Raise(header, *caller);
}

extern "C" [[noreturn]] void SetupResume(Registers* caller) {
    const Address* arguments = reinterpret_cast<const Address*>(std::uintptr_t(caller->r[kEsp]));
    EnterNextLandingPad(reinterpret_cast<ExceptionHeader*>(std::uintptr_t(arguments[0])), *caller);
}

// Saves the registers in the order of Registers (eax first, eip last) below the return
// address: eip is the return address, esp the caller's after the return.
asm(R"(
    .macro SAVE_CALLER_AND_CALL target
    pushl (%esp)
    pushl %edi
    pushl %esi
    pushl %ebp
    leal 20(%esp), %eax
    pushl %eax
    pushl %ebx
    pushl %edx
    pushl %ecx
    pushl %eax
    pushl %esp
    call \target
    .endm

    .text
    .globl ___cxa_throw
___cxa_throw:
    SAVE_CALLER_AND_CALL _SetupThrow
    .globl ___cxa_rethrow
___cxa_rethrow:
    SAVE_CALLER_AND_CALL _SetupRethrow
    .globl __Unwind_Resume
__Unwind_Resume:
    SAVE_CALLER_AND_CALL _SetupResume

    .globl _SetupEnterLandingPad
_SetupEnterLandingPad:
    movl 4(%esp), %ecx
    movl 12(%ecx), %ebx
    movl 20(%ecx), %ebp
    movl 24(%ecx), %esi
    movl 28(%ecx), %edi
    movl 0(%ecx), %eax
    movl 8(%ecx), %edx
    movl 16(%ecx), %esp
    jmp *32(%ecx)
)");

extern "C" {

void* __cxa_allocate_exception(std::size_t size) {
    return ThrownObject(static_cast<ExceptionHeader*>(AllocateBlock(sizeof(ExceptionHeader) + size)));
}

void __cxa_free_exception(void* object) {
    FreeBlock(HeaderOf(object));
}

void* __cxa_begin_catch(void* exception) {
    auto* header = static_cast<ExceptionHeader*>(exception);
    const int count = header->handlerCount;
    header->handlerCount = count < 0 ? -count + 1 : count + 1;
    ExceptionHeader* innermost = InnermostCaught();
    if (header != innermost) {
        header->nextCaught = innermost;
        SetInnermostCaught(header);
    }
    return ThrownObject(header);
}

void __cxa_end_catch() {
    ExceptionHeader* header = InnermostCaught();
    if (!header) {
        return;
    }
    int count = header->handlerCount;
    if (count < 0) {
        // Rethrown: it lives on, but no longer belongs to this handler.
        if (++count == 0) {
            SetInnermostCaught(header->nextCaught);
        }
    } else if (--count == 0) {
        SetInnermostCaught(header->nextCaught);
        if (header->destructor) {
            header->destructor(ThrownObject(header));
        }
        FreeBlock(header);
        return;
    }
    header->handlerCount = count;
}

// Named in every unwind table entry the compiler writes; the unwinding above does its work.
[[noreturn]] void __gxx_personality_v0() {
    Terminate();
}

[[noreturn]] void __gcc_personality_v0() {
    Terminate();
}

[[noreturn]] void __cxa_call_terminate(void*) {
    Terminate();
}

// The tables the compiler's type descriptions of enumerations and int point into; nothing
// calls through them.
extern const void* const EnumTypeTable[4] asm("__ZTVN10__cxxabiv116__enum_type_infoE");
const void* const EnumTypeTable[4] = {};
extern const void* const FundamentalTypeTable[4] asm("__ZTVN10__cxxabiv123__fundamental_type_infoE");
const void* const FundamentalTypeTable[4] = {};

// The type description of int (thrown by the installation steps), which the compiler expects
// from the runtime.
extern const TypeInfo IntTypeInfo asm("__ZTIi");
const TypeInfo IntTypeInfo = {FundamentalTypeTable + 2, "i"};

}  // extern "C"

namespace std {
[[noreturn]] void terminate() noexcept {
    Terminate();
}
}  // namespace std
