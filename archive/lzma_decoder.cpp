#include "archive/lzma_decoder.h"

#include <stdlib.h>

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

const size_t kInputSize = 0x8000;
const unsigned kTopValue = 1u << 24;
const unsigned kProbabilityBits = 11;
const unsigned kMoveBits = 5;

}  // namespace

LzmaDecoder::LzmaDecoder()
    : m_read(nullptr), m_context(nullptr), m_input(nullptr), m_inputPos(0), m_inputSize(0), m_range(0), m_code(0),
      m_probabilities(nullptr), m_lc(0), m_lp(0), m_pb(0), m_dictionary(nullptr), m_dictionarySize(0),
      m_dictionaryPos(0), m_dictionaryFull(false), m_total(0), m_state(0), m_reps(), m_pending(0),
      m_finished(false), m_failed(false)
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

unsigned LzmaDecoder::NextByte()
{
    if (m_inputPos == m_inputSize) {
        m_inputPos = 0;
        m_inputSize = m_failed ? 0 : m_read(m_context, m_input, kInputSize);
        if (m_inputSize == 0) {
            // A stream cut short: what was decoded so far stays, and the caller sees the failure.
            m_failed = true;
            return 0;
        }
    }
    return m_input[m_inputPos++];
}

void LzmaDecoder::Normalize()
{
    if (m_range < kTopValue) {
        m_range <<= 8;
        m_code = m_code << 8 | NextByte();
    }
}

unsigned LzmaDecoder::Bit(uint16_t* probability)
{
    const uint32_t bound = (m_range >> kProbabilityBits) * *probability;
    unsigned bit;
    if (m_code < bound) {
        m_range = bound;
        *probability += ((1u << kProbabilityBits) - *probability) >> kMoveBits;
        bit = 0;
    } else {
        m_range -= bound;
        m_code -= bound;
        *probability -= *probability >> kMoveBits;
        bit = 1;
    }
    Normalize();
    return bit;
}

unsigned LzmaDecoder::Tree(uint16_t* probabilities, unsigned bits)
{
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i)
        m = m << 1 | Bit(probabilities + m);
    return m - (1u << bits);
}

unsigned LzmaDecoder::ReverseTree(uint16_t* probabilities, unsigned bits)
{
    unsigned m = 1, symbol = 0;
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned bit = Bit(probabilities + m);
        m = m << 1 | bit;
        symbol |= bit << i;
    }
    return symbol;
}

unsigned LzmaDecoder::Length(uint16_t* coder, unsigned posState)
{
    if (!Bit(coder))
        return Tree(coder + 2 + (posState << 3), 3);
    if (!Bit(coder + 1))
        return 8 + Tree(coder + 2 + 128 + (posState << 3), 3);
    return 16 + Tree(coder + 2 + 256, 8);
}

void LzmaDecoder::Put(unsigned char byte)
{
    m_dictionary[m_dictionaryPos++] = byte;
    if (m_dictionaryPos == m_dictionarySize) {
        m_dictionaryPos = 0;
        m_dictionaryFull = true;
    }
    ++m_total;
}

unsigned char LzmaDecoder::Back(uint32_t distance) const
{
    uint32_t at = m_dictionaryPos - distance - 1;
    if (distance >= m_dictionaryPos)
        at += m_dictionarySize;
    return m_dictionary[at];
}

bool LzmaDecoder::Start(LzmaRead read, void* context)
{
    Release();
    m_read = read;
    m_context = context;
    m_inputPos = m_inputSize = 0;
    m_failed = m_finished = m_dictionaryFull = false;
    m_dictionaryPos = m_total = m_state = m_pending = 0;
    m_reps[0] = m_reps[1] = m_reps[2] = m_reps[3] = 0;

    m_input = static_cast<unsigned char*>(malloc(kInputSize));
    if (!m_input) {
        m_failed = true;
        return false;
    }
    unsigned char props[kLzmaPropsSize];
    for (unsigned char& byte : props)
        byte = static_cast<unsigned char>(NextByte());
    unsigned d = props[0];
    m_lc = d % 9;
    d /= 9;
    m_lp = d % 5;
    m_pb = d / 5;
    m_dictionarySize = props[1] | props[2] << 8 | props[3] << 16 | uint32_t(props[4]) << 24;
    if (m_dictionarySize < 4096)
        m_dictionarySize = 4096;
    if (m_failed || m_pb > 4 || m_lc + m_lp > 4 || m_dictionarySize > kLzmaMaxDictionary) {
        m_failed = true;
        return false;
    }
    const unsigned count = kLiterals + (0x300u << (m_lc + m_lp));
    m_probabilities = static_cast<uint16_t*>(malloc(count * sizeof(uint16_t)));
    m_dictionary = static_cast<unsigned char*>(malloc(m_dictionarySize));
    if (!m_probabilities || !m_dictionary) {
        m_failed = true;
        return false;
    }
    for (unsigned i = 0; i < count; ++i)
        m_probabilities[i] = 1u << (kProbabilityBits - 1);

    // The range coder opens with a zero byte and the first four code bytes.
    m_range = 0xFFFFFFFFu;
    m_code = 0;
    const unsigned first = NextByte();
    for (int i = 0; i < 4; ++i)
        m_code = m_code << 8 | NextByte();
    if (first != 0 || m_code == m_range)
        m_failed = true;
    return !m_failed;
}

int LzmaDecoder::Step()
{
    uint16_t* p = m_probabilities;
    const unsigned posState = m_total & ((1u << m_pb) - 1);
    const uint32_t filled = m_dictionaryFull ? m_dictionarySize : m_dictionaryPos;

    if (!Bit(p + kIsMatch + (m_state << 4) + posState)) {
        const unsigned previous = filled ? Back(0) : 0;
        uint16_t* literal = p + kLiterals +
                            0x300 * (((m_total & ((1u << m_lp) - 1)) << m_lc) + (previous >> (8 - m_lc)));
        unsigned symbol = 1;
        if (m_state >= 7) {
            // After a match the literal is coded against the byte the last distance points at.
            unsigned matchByte = Back(m_reps[0]);
            while (symbol < 0x100) {
                const unsigned matchBit = (matchByte >> 7) & 1;
                matchByte <<= 1;
                const unsigned bit = Bit(literal + ((1 + matchBit) << 8) + symbol);
                symbol = symbol << 1 | bit;
                if (bit != matchBit)
                    break;
            }
        }
        while (symbol < 0x100)
            symbol = symbol << 1 | Bit(literal + symbol);
        Put(static_cast<unsigned char>(symbol));
        m_state = m_state < 4 ? 0 : m_state < 10 ? m_state - 3 : m_state - 6;
        return 1;
    }

    unsigned length;
    if (Bit(p + kIsRep + m_state)) {
        if (!filled)
            return -1;
        if (!Bit(p + kIsRepG0 + m_state)) {
            if (!Bit(p + kIsRep0Long + (m_state << 4) + posState)) {
                m_state = m_state < 7 ? 9 : 11;
                m_pending = m_reps[0] < filled ? 1 : 0;
                return m_pending ? 0 : -1;
            }
        } else {
            uint32_t distance;
            if (!Bit(p + kIsRepG1 + m_state)) {
                distance = m_reps[1];
            } else {
                if (!Bit(p + kIsRepG2 + m_state)) {
                    distance = m_reps[2];
                } else {
                    distance = m_reps[3];
                    m_reps[3] = m_reps[2];
                }
                m_reps[2] = m_reps[1];
            }
            m_reps[1] = m_reps[0];
            m_reps[0] = distance;
        }
        length = Length(p + kRepLenCoder, posState);
        m_state = m_state < 7 ? 8 : 11;
    } else {
        m_reps[3] = m_reps[2];
        m_reps[2] = m_reps[1];
        m_reps[1] = m_reps[0];
        length = Length(p + kLenCoder, posState);
        m_state = m_state < 7 ? 7 : 10;

        const unsigned slot = Tree(p + kPosSlot + ((length < 3 ? length : 3) << 6), 6);
        uint32_t distance = slot;
        if (slot >= 4) {
            const unsigned direct = (slot >> 1) - 1;
            distance = (2 | (slot & 1)) << direct;
            if (slot < 14) {
                distance += ReverseTree(p + kPosSpecial + distance - slot, direct);
            } else {
                uint32_t bits = 0;
                for (unsigned i = direct - 4; i > 0; --i) {
                    m_range >>= 1;
                    m_code -= m_range;
                    const uint32_t t = 0 - (m_code >> 31);
                    m_code += m_range & t;
                    bits = (bits << 1) + (t + 1);
                    Normalize();
                }
                distance += (bits << 4) + ReverseTree(p + kAlign, 4);
                if (distance == 0xFFFFFFFFu) {
                    // The end marker; a clean end leaves nothing in the range coder.
                    m_finished = m_code == 0 && !m_failed;
                    return -1;
                }
            }
        }
        m_reps[0] = distance;
    }
    if (m_reps[0] >= filled)
        return -1;
    m_pending = length + 2;
    return 0;
}

size_t LzmaDecoder::Decode(unsigned char* out, size_t size)
{
    size_t produced = 0;
    while (produced < size) {
        if (m_pending) {
            const unsigned char byte = Back(m_reps[0]);
            Put(byte);
            out[produced++] = byte;
            --m_pending;
            continue;
        }
        if (m_finished || m_failed)
            break;
        const int step = Step();
        if (step < 0) {
            m_failed = !m_finished;
            break;
        }
        if (step > 0)
            out[produced++] = Back(0);
        if (m_failed)
            break;
    }
    return produced;
}

}  // namespace archive
