/*
 * Checks the SHA-256 code against known digests. It also shows that CSha256 fed in pieces of any
 * size gives the one-call digest, that the block function using the processor's SHA instructions
 * matches the portable one, and that hex text turns back into the digest while malformed text is
 * refused.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Hashes in one call and returns the hex text, which must end in a NUL from Sha256ToHex for the
// std::string to stop at.
std::string HexOf(const void* data, size_t size) {
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256(data, size, digest);
    char hex[SHA256_HEX_SIZE];
    Sha256ToHex(digest, hex);
    return hex;
}

// FIPS 180-4 examples and the lengths around the padding's block boundary.
TEST(Sha256, KnownDigests) {
    // 55 bytes is the longest message whose padding (a 0x80 byte and the 8-byte length) fits in
    // its single 64-byte block: 55 + 1 + 8 = 64. A 56-byte message needs a second block, and 64
    // bytes fill one exactly.
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, HexOf(c.message.data(), c.message.size())) << c.message.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 + 3);
    std::string whole = HexOf(data.data(), data.size());
    // Sizes around the 64-byte block leave partial blocks buffered between calls; std::min
    // shortens the last piece, so pieces of 3 end with one byte, as 1000 = 333 × 3 + 1.
    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 999u}) {
        CSha256 hash;
        for (size_t at = 0; at < data.size(); at += piece)
            hash.Update(data.data() + at, std::min(piece, data.size() - at));
        uint8_t digest[SHA256_DIGEST_SIZE];
        hash.Finish(digest);
        char hex[SHA256_HEX_SIZE];
        Sha256ToHex(digest, hex);
        EXPECT_EQ(whole, hex) << "pieces of " << piece;
    }
}

// The processor's SHA instructions and the portable rounds agree on every block count, from
// any state. Where the processor lacks them, only the portable rounds run (the digests above).
TEST(Sha256, ProcessorInstructionsAgreeWithThePortableRounds) {
    if (!sha256_blocks::HasShaInstructions())
        GTEST_SKIP() << "this processor has no SHA instructions";
    std::vector<uint8_t> data(64 * 9);
    uint32_t seed = 12345;
    for (uint8_t& byte : data) {
        seed = seed * 1103515245 + 12345;
        byte = (uint8_t)(seed >> 16);
    }
    for (size_t blocks = 1; blocks <= 9; ++blocks) {
        uint32_t portable[8], instructions[8];
        // Each run starts from a state other than SHA-256's initial one, different for each block
        // count, so the two paths are compared from arbitrary states.
        for (int i = 0; i < 8; ++i) portable[i] = instructions[i] = 0x01234567u * (i + 1) + (uint32_t)blocks;
        sha256_blocks::Portable(portable, data.data(), blocks);
        sha256_blocks::WithShaInstructions(instructions, data.data(), blocks);
        EXPECT_EQ(0, memcmp(portable, instructions, sizeof portable)) << blocks << " blocks";
    }
}

TEST(Sha256, HexRoundTripAndRefusals) {
    uint8_t digest[SHA256_DIGEST_SIZE];
    Sha256("abc", 3, digest);
    char hex[SHA256_HEX_SIZE];
    Sha256ToHex(digest, hex);
    uint8_t back[SHA256_DIGEST_SIZE];
    ASSERT_TRUE(Sha256FromHex(hex, back));
    EXPECT_EQ(0, memcmp(digest, back, sizeof(back)));
    ASSERT_TRUE(Sha256FromHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", back));
    EXPECT_EQ(0, memcmp(digest, back, sizeof(back)));

    // Refused: empty text, 63 or 65 digits, a non-hex letter and a trailing space; upper case was
    // accepted just above.
    std::string bad[] = {"", std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                         std::string(64, 'a') + " "};
    for (const std::string& text : bad) EXPECT_FALSE(Sha256FromHex(text.c_str(), back)) << text;
}

}  // namespace
