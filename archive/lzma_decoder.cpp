#include "archive/lzma_decoder.h"

#include <stdlib.h>
#include <string.h>

namespace archive {

namespace {

// Where each model's probabilities begin in the one array; posStates are at most 16 (pb <= 4).
enum : unsigned {
    kStates = 12,
    kIsMatch = 0,
    kIsRep = kIsMatch + (kStates << 4),
    kIsRepG0 = kIsRep + kStates,
    kIsRepG1 = kIsRepG0 + kStates,
    kIsRepG2 = kIsRepG1 + kStates,
    kIsRep0Long = kIsRepG2 + kStates,
    kPosSlot = kIsRep0Long + (kStates << 4),
    kPosSpecial = kPosSlot + (4 << 6),
    kAlign = kPosSpecial + 115,
    kLenCoder = kAlign + 16,
    // choice, choice 2, 16 x 8 low, 16 x 8 middle, 256 high
    kLenSize = 2 + 128 + 128 + 256,
    kRepLenCoder = kLenCoder + kLenSize,
    kLiterals = kRepLenCoder + kLenSize,
};

const size_t kInputSize = 0x10000;
// The most input one symbol can take: a match with the longest distance. Each symbol starts
// with at least this much at hand, so the bits are decoded without asking for more.
const size_t kSymbolInput = 20;
const unsigned kTopValue = 1u << 24;
const unsigned kProbabilityBits = 11;
const unsigned kMoveBits = 5;

}  // namespace

LzmaDecoder::LzmaDecoder()
    : m_read(nullptr), m_context(nullptr), m_input(nullptr), m_next(nullptr), m_inputEnd(nullptr),
      m_inputDone(false), m_range(0), m_code(0), m_probabilities(nullptr), m_lc(0), m_lp(0), m_pb(0),
      m_dictionary(nullptr), m_dictionarySize(0), m_dictionaryPos(0), m_dictionaryFull(false), m_total(0),
      m_state(0), m_reps(), m_pending(0), m_finished(false), m_failed(false)
{
}

LzmaDecoder::~LzmaDecoder()
{
    Release();
}

void LzmaDecoder::Release()
{
    free(m_input);
    free(m_probabilities);
    free(m_dictionary);
    m_input = nullptr;
    m_probabilities = nullptr;
    m_dictionary = nullptr;
}

const unsigned char* LzmaDecoder::Refill(const unsigned char* next)
{
    const size_t left = m_inputEnd - next;
    memmove(m_input, next, left);
    size_t filled = left;
    while (filled < kInputSize && !m_inputDone) {
        const size_t read = m_read(m_context, m_input + filled, kInputSize - filled);
        m_inputDone = read == 0;
        filled += read;
    }
    // Zeros behind the end of the input: a stream cut short reads them, and is caught by
    // having read past the end.
    memset(m_input + filled, 0, kSymbolInput);
    m_inputEnd = m_input + filled;
    return m_input;
}

bool LzmaDecoder::Start(LzmaRead read, void* context)
{
    Release();
    m_read = read;
    m_context = context;
    m_inputDone = m_failed = m_finished = m_dictionaryFull = false;
    m_dictionaryPos = m_total = m_state = m_pending = 0;
    m_reps[0] = m_reps[1] = m_reps[2] = m_reps[3] = 0;

    // No memory is no fault of the stream: Failed() stays false.
    m_input = static_cast<unsigned char*>(malloc(kInputSize + kSymbolInput));
    if (!m_input)
        return false;
    m_inputEnd = m_input;
    const unsigned char* props = Refill(m_input);
    // The properties, then the range coder's opening zero byte and its first four code bytes.
    m_next = props + kLzmaPropsSize + 5;
    unsigned d = props[0];
    m_lc = d % 9;
    d /= 9;
    m_lp = d % 5;
    m_pb = d / 5;
    m_dictionarySize = props[1] | props[2] << 8 | props[3] << 16 | uint32_t(props[4]) << 24;
    if (m_dictionarySize < 4096)
        m_dictionarySize = 4096;
    if (m_next > m_inputEnd || m_pb > 4 || m_lc + m_lp > 4 || m_dictionarySize > kLzmaMaxDictionary) {
        m_failed = true;
        return false;
    }
    const unsigned count = kLiterals + (0x300u << (m_lc + m_lp));
    m_probabilities = static_cast<uint16_t*>(malloc(count * sizeof(uint16_t)));
    m_dictionary = static_cast<unsigned char*>(malloc(m_dictionarySize));
    if (!m_probabilities || !m_dictionary)
        return false;
    for (unsigned i = 0; i < count; ++i)
        m_probabilities[i] = 1u << (kProbabilityBits - 1);

    m_range = 0xFFFFFFFFu;
    m_code = props[6] << 24 | props[7] << 16 | props[8] << 8 | props[9];
    if (props[5] != 0 || m_code == m_range)
        m_failed = true;
    return !m_failed;
}

void LzmaDecoder::DecodeTo(uint32_t limit)
{
    // The decoder's state in locals for the loop, so that the busiest stay in registers.
    uint32_t range = m_range, code = m_code;
    const unsigned char* next = m_next;
    const unsigned char* inputEnd = m_inputEnd;
    uint16_t* const p = m_probabilities;
    unsigned char* const dictionary = m_dictionary;
    const uint32_t size = m_dictionarySize;
    uint32_t pos = m_dictionaryPos, total = m_total, state = m_state, pending = m_pending;
    uint32_t rep0 = m_reps[0], rep1 = m_reps[1], rep2 = m_reps[2], rep3 = m_reps[3];
    const unsigned pbMask = (1u << m_pb) - 1, lpMask = (1u << m_lp) - 1, lc = m_lc;
    const bool full = m_dictionaryFull;

    auto bit = [&](uint16_t* probability) -> unsigned {
        const uint32_t bound = (range >> kProbabilityBits) * *probability;
        unsigned result;
        if (code < bound) {
            range = bound;
            *probability += ((1u << kProbabilityBits) - *probability) >> kMoveBits;
            result = 0;
        } else {
            range -= bound;
            code -= bound;
            *probability -= *probability >> kMoveBits;
            result = 1;
        }
        if (range < kTopValue) {
            range <<= 8;
            code = code << 8 | *next++;
        }
        return result;
    };
    // The same without a jump on the bit, for literals, whose bits are least predictable: noise
    // that did not compress is all literals, each bit a coin toss a branch would guess wrong half the time.
    auto literalBit = [&](uint16_t* probability) -> unsigned {
        const unsigned value = *probability;
        const uint32_t bound = (range >> kProbabilityBits) * value;
        const unsigned result = code >= bound;
        const uint32_t mask = 0u - result;
        range = bound + (mask & (range - bound - bound));
        code -= mask & bound;
        const unsigned zero = value + (((1u << kProbabilityBits) - value) >> kMoveBits);
        const unsigned one = value - (value >> kMoveBits);
        *probability = static_cast<uint16_t>(zero ^ ((zero ^ one) & mask));
        if (range < kTopValue) {
            range <<= 8;
            code = code << 8 | *next++;
        }
        return result;
    };
    auto tree = [&](uint16_t* probabilities, unsigned bits) -> unsigned {
        unsigned m = 1;
        for (unsigned i = 0; i < bits; ++i)
            m = m << 1 | bit(probabilities + m);
        return m - (1u << bits);
    };
    auto reverseTree = [&](uint16_t* probabilities, unsigned bits) -> unsigned {
        unsigned m = 1, symbol = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned b = bit(probabilities + m);
            m = m << 1 | b;
            symbol |= b << i;
        }
        return symbol;
    };
    // Where the byte distance back from pos lies in the ring.
    auto back = [&](uint32_t distance) -> uint32_t {
        return pos > distance ? pos - distance - 1 : pos - distance - 1 + size;
    };

    for (;;) {
        if (pending) {
            // A match, or what the last call left of one: copied inside the dictionary.
            uint32_t count = limit - pos < pending ? limit - pos : pending;
            pending -= count;
            total += count;
            uint32_t from = back(rep0);
            while (count--) {
                dictionary[pos++] = dictionary[from++];
                if (from == size)
                    from = 0;
            }
        }
        if (pos >= limit)
            break;
        if (size_t(inputEnd - next) < kSymbolInput && !m_inputDone) {
            next = Refill(next);
            inputEnd = m_inputEnd;
        }
        if (next > inputEnd)
            break;

        const unsigned posState = total & pbMask;
        const uint32_t filled = full ? size : pos;
        if (!bit(p + kIsMatch + (state << 4) + posState)) {
            const unsigned previous = filled ? dictionary[back(0)] : 0;
            uint16_t* literal = p + kLiterals + 0x300 * (((total & lpMask) << lc) + (previous >> (8 - lc)));
            unsigned symbol = 1;
            if (state >= 7) {
                // After a match the literal is coded against the byte the last distance points at.
                unsigned matchByte = dictionary[back(rep0)];
                while (symbol < 0x100) {
                    const unsigned matchBit = (matchByte >> 7) & 1;
                    matchByte <<= 1;
                    const unsigned b = bit(literal + ((1 + matchBit) << 8) + symbol);
                    symbol = symbol << 1 | b;
                    if (b != matchBit)
                        break;
                }
            }
            while (symbol < 0x100)
                symbol = symbol << 1 | literalBit(literal + symbol);
            dictionary[pos++] = static_cast<unsigned char>(symbol);
            ++total;
            state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
            continue;
        }

        uint16_t* lengthCoder = p + kLenCoder;
        const bool rep = bit(p + kIsRep + state);
        if (rep) {
            if (!filled) {
                m_failed = true;
                break;
            }
            lengthCoder = p + kRepLenCoder;
            if (!bit(p + kIsRepG0 + state)) {
                if (!bit(p + kIsRep0Long + (state << 4) + posState)) {
                    state = state < 7 ? 9 : 11;
                    pending = 1;
                    continue;
                }
            } else {
                uint32_t distance;
                if (!bit(p + kIsRepG1 + state)) {
                    distance = rep1;
                } else {
                    if (!bit(p + kIsRepG2 + state)) {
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
            state = state < 7 ? 8 : 11;
        } else {
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            state = state < 7 ? 7 : 10;
        }
        unsigned length;
        if (!bit(lengthCoder))
            length = tree(lengthCoder + 2 + (posState << 3), 3);
        else if (!bit(lengthCoder + 1))
            length = 8 + tree(lengthCoder + 2 + 128 + (posState << 3), 3);
        else
            length = 16 + tree(lengthCoder + 2 + 256, 8);

        if (!rep) {
            const unsigned slot = tree(p + kPosSlot + ((length < 3 ? length : 3) << 6), 6);
            rep0 = slot;
            if (slot >= 4) {
                const unsigned direct = (slot >> 1) - 1;
                rep0 = (2 | (slot & 1)) << direct;
                if (slot < 14) {
                    rep0 += reverseTree(p + kPosSpecial + rep0 - slot, direct);
                } else {
                    uint32_t bits = 0;
                    for (unsigned i = direct - 4; i > 0; --i) {
                        range >>= 1;
                        code -= range;
                        const uint32_t t = 0 - (code >> 31);
                        code += range & t;
                        bits = (bits << 1) + (t + 1);
                        if (range < kTopValue) {
                            range <<= 8;
                            code = code << 8 | *next++;
                        }
                    }
                    rep0 += (bits << 4) + reverseTree(p + kAlign, 4);
                    if (rep0 == 0xFFFFFFFFu) {
                        // The end marker; a clean end leaves nothing in the range coder.
                        m_finished = code == 0 && next <= inputEnd;
                        m_failed = !m_finished;
                        break;
                    }
                }
            }
        }
        if (rep0 >= filled) {
            m_failed = true;
            break;
        }
        pending = length + 2;
    }
    // A stream cut short has read the zeros behind its end; one that ends must have used up its
    // input exactly, with nothing more to read behind it.
    if (next > inputEnd)
        m_failed = true;
    if (m_finished && (next != inputEnd || (!m_inputDone && m_read(m_context, m_input, 1) != 0))) {
        m_finished = false;
        m_failed = true;
    }
    m_range = range;
    m_code = code;
    m_next = next;
    m_dictionaryPos = pos;
    m_total = total;
    m_state = state;
    m_pending = pending;
    m_reps[0] = rep0;
    m_reps[1] = rep1;
    m_reps[2] = rep2;
    m_reps[3] = rep3;
}

size_t LzmaDecoder::Decode(unsigned char* out, size_t size)
{
    // Decoded into the dictionary, which is the output's window, and copied out from there.
    size_t produced = 0;
    while (produced < size && !m_finished && !m_failed) {
        if (m_dictionaryPos == m_dictionarySize) {
            m_dictionaryPos = 0;
            m_dictionaryFull = true;
        }
        const uint32_t start = m_dictionaryPos;
        const size_t room = m_dictionarySize - start;
        DecodeTo(start + static_cast<uint32_t>(size - produced < room ? size - produced : room));
        memcpy(out + produced, m_dictionary + start, m_dictionaryPos - start);
        produced += m_dictionaryPos - start;
    }
    return produced;
}

}  // namespace archive
