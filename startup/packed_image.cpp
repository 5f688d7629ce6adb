#include "startup/packed_image.h"

namespace startup {

namespace {

// Where each model's probabilities start (LZMA's usual set, laid out one after another).
enum : uint32_t {
    kIsMatch = 0,            // 12 states x 16 positions
    kIsRep = 192,            // 12 states each
    kIsRepG0 = 204,
    kIsRepG1 = 216,
    kIsRepG2 = 228,
    kIsRep0Long = 240,       // 12 states x 16 positions
    kPositionSlot = 432,     // 4 length classes x 64
    kSpecialPosition = 688,  // the reverse trees of slots 4 to 13, counted from 1
    kAlign = 803,            // one reverse tree of 4 bits
    kLength = 819,           // choice, choice 2, 16 x 8 low, 16 x 8 middle, 256 high
    kRepLength = 1333,
    kLiteral = 1847,         // 0x300 for each literal context
};

const uint32_t kTop = 1u << 24;

struct RangeDecoder {
    const unsigned char* next;
    const unsigned char* end;
    uint32_t range;
    uint32_t code;
    bool overrun;

    UNPACKER_CODE void Normalize()
    {
        if (range < kTop) {
            range <<= 8;
            code <<= 8;
            if (next == end)
                overrun = true;
            else
                code |= *next++;
        }
    }

    UNPACKER_CODE __attribute__((noinline)) unsigned Bit(uint16_t* probability)
    {
        const uint32_t bound = (range >> 11) * *probability;
        unsigned bit;
        if (code < bound) {
            range = bound;
            *probability = static_cast<uint16_t>(*probability + ((2048 - *probability) >> 5));
            bit = 0;
        } else {
            range -= bound;
            code -= bound;
            *probability = static_cast<uint16_t>(*probability - (*probability >> 5));
            bit = 1;
        }
        Normalize();
        return bit;
    }

    UNPACKER_CODE unsigned Tree(uint16_t* probabilities, unsigned bits)
    {
        unsigned node = 1;
        for (unsigned i = 0; i < bits; ++i)
            node = node << 1 | Bit(probabilities + node);
        return node - (1u << bits);
    }

    UNPACKER_CODE unsigned ReverseTree(uint16_t* probabilities, unsigned bits)
    {
        unsigned node = 1;
        unsigned symbol = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned bit = Bit(probabilities + node);
            node = node << 1 | bit;
            symbol |= bit << i;
        }
        return symbol;
    }

    UNPACKER_CODE uint32_t Direct(unsigned bits)
    {
        uint32_t symbol = 0;
        while (bits--) {
            range >>= 1;
            const uint32_t bit = code >= range;
            code -= range & (0u - bit);
            symbol = symbol << 1 | bit;
            Normalize();
        }
        return symbol;
    }

    // A match length less 2.
    UNPACKER_CODE unsigned Length(uint16_t* probabilities, unsigned positionState)
    {
        if (!Bit(probabilities))
            return Tree(probabilities + 2 + positionState * 8, 3);
        if (!Bit(probabilities + 1))
            return 8 + Tree(probabilities + 130 + positionState * 8, 3);
        return 16 + Tree(probabilities + 258, 8);
    }
};

}  // namespace

UNPACKER_CODE uint32_t LzmaProbabilityCount(uint32_t properties)
{
    const uint32_t lc = properties % 9;
    const uint32_t lp = properties / 9 % 5;
    return kLiteral + (0x300u << (lc + lp));
}

UNPACKER_CODE bool DecodeLzmaBuffer(const unsigned char* in, uint32_t inSize, unsigned char* out, uint32_t outSize,
                                    uint32_t properties, uint16_t* probabilities)
{
    if (properties >= 9 * 5 * 5 || inSize < 5 || in[0] != 0)
        return false;
    const unsigned lc = properties % 9;
    const uint32_t literalMask = (1u << (properties / 9 % 5)) - 1;
    const uint32_t positionMask = (1u << (properties / 45)) - 1;
    const uint32_t count = LzmaProbabilityCount(properties);
    for (uint32_t i = 0; i < count; ++i)
        probabilities[i] = 1024;

    // The range coder's first byte is always 0, its code the next four, high byte first.
    const uint32_t code = static_cast<uint32_t>(in[1]) << 24 | in[2] << 16 | in[3] << 8 | in[4];
    RangeDecoder rc = {in + 5, in + inSize, 0xFFFFFFFFu, code, false};
    uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
    unsigned state = 0;
    uint32_t position = 0;
    while (position < outSize) {
        const unsigned positionState = position & positionMask;
        if (!rc.Bit(probabilities + kIsMatch + (state << 4) + positionState)) {
            const unsigned previous = position ? out[position - 1] : 0;
            uint16_t* literal = probabilities + kLiteral +
                                0x300 * (((position & literalMask) << lc) + (previous >> (8 - lc)));
            unsigned symbol = 1;
            if (state >= 7) {
                unsigned match = out[position - rep0 - 1];
                do {
                    const unsigned matchBit = match >> 7 & 1;
                    match <<= 1;
                    const unsigned bit = rc.Bit(literal + ((1 + matchBit) << 8) + symbol);
                    symbol = symbol << 1 | bit;
                    if (bit != matchBit)
                        break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100)
                symbol = symbol << 1 | rc.Bit(literal + symbol);
            out[position++] = static_cast<unsigned char>(symbol);
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }
        unsigned length;
        if (!rc.Bit(probabilities + kIsRep + state)) {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            length = rc.Length(probabilities + kLength, positionState);
            state = state < 7 ? 7 : 10;
            const unsigned slot = rc.Tree(probabilities + kPositionSlot + ((length < 3 ? length : 3) << 6), 6);
            if (slot < 4) {
                rep0 = slot;
            } else {
                const unsigned direct = (slot >> 1) - 1;
                rep0 = (2 | (slot & 1)) << direct;
                if (slot < 14)
                    rep0 += rc.ReverseTree(probabilities + kSpecialPosition + rep0 - slot, direct);
                else
                    rep0 += (rc.Direct(direct - 4) << 4) + rc.ReverseTree(probabilities + kAlign, 4);
            }
        } else {
            if (!rc.Bit(probabilities + kIsRepG0 + state)) {
                if (!rc.Bit(probabilities + kIsRep0Long + (state << 4) + positionState)) {
                    state = state < 7 ? 9 : 11;
                    if (rep0 >= position)
                        return false;
                    out[position] = out[position - rep0 - 1];
                    ++position;
                    continue;
                }
            } else {
                uint32_t distance;
                if (!rc.Bit(probabilities + kIsRepG1 + state)) {
                    distance = rep1;
                } else {
                    if (!rc.Bit(probabilities + kIsRepG2 + state)) {
                        distance = rep2;
                    } else {
                        distance = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = distance;
            }
            length = rc.Length(probabilities + kRepLength, positionState);
            state = state < 7 ? 8 : 11;
        }
        // Also the end marker's distance, which comes only after the last byte.
        if (rep0 >= position || length + 2 > outSize - position)
            return false;
        for (length += 2; length; --length, ++position)
            out[position] = out[position - rep0 - 1];
    }
    return !rc.overrun;
}

UNPACKER_CODE const unsigned char* RestoreCode(unsigned char* code, uint32_t size, const unsigned char* stored,
                                               const unsigned char* end)
{
    uint32_t length;
    if (end - stored < 4 || (__builtin_memcpy(&length, stored, 4), length > static_cast<uint32_t>(end - stored) - 4))
        return nullptr;
    stored += 4;
    const unsigned char* const codeEnd = stored + length;
    const unsigned char* word = codeEnd;
    for (uint32_t at = 0; at < size; ++at) {
        if (stored == codeEnd)
            return nullptr;
        code[at] = *stored++;
        // at: the opcode's last byte; its operand follows.
        const uint32_t left = size - at;
        bool jump = left >= 5 && (code[at] & 0xFE) == 0xE8;
        if (!jump && left >= 6 && code[at] == 0x0F && stored != codeEnd && (*stored & 0xF0) == 0x80) {
            code[++at] = *stored++;
            jump = true;
        }
        if (!jump)
            continue;
        if (end - word < 4)
            return nullptr;
        uint32_t value;
        __builtin_memcpy(&value, word, 4);
        value = __builtin_bswap32(value);
        word += 4;
        if (value >> 24 == 0x80) {
            if (codeEnd - stored < 4)
                return nullptr;
            __builtin_memcpy(code + at + 1, stored, 4);
            stored += 4;
        } else {
            // Relative to the next instruction again, in 25 bits sign-extended.
            value = static_cast<uint32_t>(static_cast<int32_t>((value - (at + 5)) << 7) >> 7);
            __builtin_memcpy(code + at + 1, &value, 4);
        }
        at += 4;
    }
    return stored == codeEnd ? word : nullptr;
}

UNPACKER_CODE bool ApplyRelocations(const unsigned char* gaps, uint32_t size, unsigned char* image, uint32_t delta)
{
    uint32_t address = 0;
    // The addresses' words, from the end backwards: the gaps end where the words begin.
    const unsigned char* words = gaps + size;
    while (gaps != words) {
        uint32_t gap = 0;
        for (unsigned shift = 0;; shift += 7) {
            if (gaps == words || shift > 28)
                return false;
            const unsigned byte = *gaps++;
            gap |= static_cast<uint32_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        if (words - gaps < 4)
            return false;
        words -= 4;
        address += gap;
        uint32_t word;
        __builtin_memcpy(&word, words, 4);
        word = __builtin_bswap32(word) + delta;
        __builtin_memcpy(image + address, &word, 4);
    }
    return true;
}

namespace {

// A word of the unwind tables: their entries are not aligned.
typedef uint32_t UnalignedWord __attribute__((aligned(1), may_alias));

}  // namespace

UNPACKER_CODE bool RestoreUnwindTables(unsigned char* image, uint32_t rva, uint32_t size)
{
    uint32_t functionEnd = 0;
    uint32_t handlerTable = 0;
    for (const uint32_t end = rva + size; rva != end;) {
        if (end - rva < 4)
            return false;
        const uint32_t length = *reinterpret_cast<UnalignedWord*>(image + rva);
        if (length > end - rva - 4)
            return false;
        rva += 4;  // the pointers count from the word behind the length
        UnalignedWord* const entry = reinterpret_cast<UnalignedWord*>(image + rva);
        const uint32_t place = rva;
        rva += length;
        if (length == 0 || entry[0] == 0)
            continue;
        if (length < 17)
            return false;
        entry[0] = place + 1 - entry[0];
        functionEnd += entry[1];
        entry[1] = functionEnd - place - 4;
        functionEnd += entry[2];
        UnalignedWord* const handler = reinterpret_cast<UnalignedWord*>(image + place + 13);
        if (image[place + 12] == 4 && *handler) {
            handlerTable += *handler;
            *handler = handlerTable - place - 13;
        }
    }
    return true;
}

}  // namespace startup
