/*
 * Computes SHA-256 digests piece by piece. Update gathers bytes into 64-byte blocks in m_block,
 * sends whole blocks straight from the caller's buffer to CompressBlocks, and keeps any tail for
 * the next call. CompressBlocks picks the SHA-instruction path or the portable path on each call,
 * and both give the same state. Finish pads the message through Update itself, writes the state
 * out as the digest and resets the object. Between calls, m_used stays below 64 and m_length
 * counts every byte given to Update.
 */
#include "common/sha256.h"

#include <string.h>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// bits must be 1 to 31, since a shift by 32 is undefined; the callers here pass 2 to 25.
uint32_t RotateRight(uint32_t value, int bits) { return (value >> bits) | (value << (32 - bits)); }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Also -1 for the NUL ending a short string, which lets Sha256FromHex stop there.
    return -1;
}

}  // namespace

void CSha256::Reset() {
    static const uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    memcpy(m_state, kInitialState, sizeof(m_state));
    m_length = 0;
    m_used = 0;
}

namespace sha256_blocks {

// data must hold blocks * 64 bytes; each block's result is added into state, so a chain of blocks
// gives one running state.
void Portable(uint32_t state[8], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[64];
        // The first 16 words are read big-endian, so bytes 0x01 0x02 0x03 0x04 become 0x01020304.
        for (int i = 0; i < 16; ++i)
            w[i] = (uint32_t)data[4 * i] << 24 | (uint32_t)data[4 * i + 1] << 16 |
                   (uint32_t)data[4 * i + 2] << 8 | data[4 * i + 3];
        // Each later word mixes four earlier ones, so all 64 words are ready before the rounds
        // start.
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) +
                          ((e & f) ^ (~e & g)) + kRoundConstants[i] + w[i];
            uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) +
                          ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The rounds work on copies; adding them back into the entry state is what chains one
        // block to the next.
        state[0] += a; state[1] += b; state[2] += c; state[3] += d;
        state[4] += e; state[5] += f; state[6] += g; state[7] += h;
    }
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))

bool HasShaInstructions() {
    // -1 until the first call asks the processor; after that the answer stays in known.
    static int known = -1;
    if (known < 0) {
        unsigned int a, b, c, d;
        // SHA (leaf 7, EBX bit 29) with SSSE3 and SSE4.1 (leaf 1, ECX bits 9 and 19).
        known = __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 9)) && (c & (1u << 19)) &&
                __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 29));
    }
    return known != 0;
}

// The state is kept as the instructions want it: ABEF in one register, CDGH in the other.
// Each round group adds four round constants to four message words and runs four rounds; the
// message words of group i + 4 are made from groups i to i + 3 as it goes. The stack is aligned
// on entry, since the vectors kept there must be and callers guarantee only 4 bytes.
__attribute__((target("sha,sse4.1"), force_align_arg_pointer)) void WithShaInstructions(uint32_t state[8], const uint8_t* data,
                                                                 size_t blocks) {
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    // The values on entry are saved so the block's result can be added to them at the end, as
    // Portable does.
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // A ring of four vectors, four message words each: group i uses words[i & 3], and that
        // slot is then refilled with the words of group i + 4.
        __m128i words[4];
        for (int i = 0; i < 4; ++i)
            words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                        byteOrder);
        // 16 groups of four rounds give the 64 rounds of a block.
        for (int i = 0; i < 16; ++i) {
            __m128i sum = _mm_add_epi32(words[i & 3],
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * i)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
            // Each sha256rnds2 call runs two rounds on the low two sums, so the second call is
            // given the upper two.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
            // Groups 12 to 15 use words made during groups 8 to 11, so nothing more has to be
            // made.
            if (i < 12) {
                __m128i next = _mm_sha256msg1_epu32(words[i & 3], words[(i + 1) & 3]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(words[(i + 3) & 3], words[(i + 2) & 3], 4));
                words[i & 3] = _mm_sha256msg2_epu32(next, words[(i + 3) & 3]);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Puts the ABEF and CDGH registers back into the a to h order that Portable and Finish read.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool HasShaInstructions() { return false; }

void WithShaInstructions(uint32_t state[8], const uint8_t* data, size_t blocks) { Portable(state, data, blocks); }

#endif

}  // namespace sha256_blocks

namespace {

void CompressBlocks(uint32_t state[8], const uint8_t* data, size_t blocks) {
    // With no whole blocks, as when Update receives fewer than 64 bytes, the processor check is
    // skipped.
    if (blocks == 0)
        return;
    if (sha256_blocks::HasShaInstructions())
        sha256_blocks::WithShaInstructions(state, data, blocks);
    else
        sha256_blocks::Portable(state, data, blocks);
}

}  // namespace

void CSha256::Update(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_length += size;
    // Fills the waiting partial block first. With m_used 60 and size 10, four bytes complete it,
    // it is compressed, and six bytes go on to the lines below.
    if (m_used > 0) {
        size_t take = 64 - m_used;
        if (take > size) take = size;
        memcpy(m_block + m_used, bytes, take);
        m_used += take;
        bytes += take;
        size -= take;
        if (m_used < 64)
            return;
        CompressBlocks(m_state, m_block, 1);
        m_used = 0;
    }
    // Whole blocks straight from the caller's buffer.
    CompressBlocks(m_state, bytes, size / 64);
    // Skips the whole blocks already compressed: with size 130, it moves 128 bytes ahead and
    // leaves 2 bytes in m_block.
    bytes += size & ~static_cast<size_t>(63);
    m_used = size % 64;
    memcpy(m_block, bytes, m_used);
}

void CSha256::Finish(uint8_t digest[SHA256_DIGEST_SIZE]) {
    // Taken before the Update below, because that Update adds the padding to m_length.
    uint64_t bits = m_length * 8;
    // The padding: one set bit, zeros up to 56 bytes into a block, then the length in bits.
    uint8_t tail[72] = {0x80};
    // The tail always ends a block. With m_used 10, padding is 46 and 54 bytes fill that block.
    // With m_used 60, padding is 60 and 68 bytes fill two blocks. The largest case, m_used 56,
    // needs 72 bytes, the size of tail.
    size_t padding = (m_used < 56 ? 56 : 120) - m_used;
    for (int i = 0; i < 8; ++i) tail[padding + i] = (uint8_t)(bits >> (56 - 8 * i));
    Update(tail, padding + 8);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = (uint8_t)(m_state[i] >> 24);
        digest[4 * i + 1] = (uint8_t)(m_state[i] >> 16);
        digest[4 * i + 2] = (uint8_t)(m_state[i] >> 8);
        digest[4 * i + 3] = (uint8_t)m_state[i];
    }
    // The object can then take a new message without the caller resetting it.
    Reset();
}

void Sha256(const void* data, size_t size, uint8_t digest[SHA256_DIGEST_SIZE]) {
    CSha256 hash;
    hash.Update(data, size);
    hash.Finish(digest);
}

void Sha256ToHex(const uint8_t digest[SHA256_DIGEST_SIZE], char hex[SHA256_HEX_SIZE]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        // The high four bits come first, so byte 0xA7 becomes "a7".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    hex[2 * SHA256_DIGEST_SIZE] = 0;
}

bool Sha256FromHex(const char* hex, uint8_t digest[SHA256_DIGEST_SIZE]) {
    for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) {
        int high = HexDigitValue(hex[2 * i]);
        // Once the high digit fails, the low one is not read, so a string that ends early is never
        // read past its NUL.
        int low = high < 0 ? -1 : HexDigitValue(hex[2 * i + 1]);
        if (low < 0) return false;
        digest[i] = (uint8_t)(high << 4 | low);
    }
    // The text must end right after the 64 digits; a longer string is refused.
    return hex[2 * SHA256_DIGEST_SIZE] == 0;
}
