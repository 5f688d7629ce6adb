// The unpacker's pieces, natively: the one-pass LZMA decoder against liblzma's encoder with
// the properties the packer tries, the code with its calls' operands taken out and the base
// relocations as the packer writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "startup/packed_image.h"

#include <lzma.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Encode(const Bytes& content, std::uint32_t lc, std::uint32_t lp, std::uint32_t pb)
{
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME));
    options.lc = lc;
    options.lp = lp;
    options.pb = pb;
    options.dict_size = 1u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes stream(content.size() * 2 + 1024);
    std::size_t written = 0;
    EXPECT_EQ(LZMA_OK, lzma_raw_buffer_encode(filters, nullptr, content.data(), content.size(), stream.data(),
                                              &written, stream.size()));
    stream.resize(written);
    return stream;
}

bool Decode(const Bytes& stream, std::uint32_t properties, Bytes* out)
{
    std::vector<std::uint16_t> probabilities(startup::LzmaProbabilityCount(properties));
    return startup::DecodeLzmaBuffer(stream.data(), static_cast<std::uint32_t>(stream.size()), out->data(),
                                     static_cast<std::uint32_t>(out->size()), properties, probabilities.data());
}

// Code-like content: short runs of repeated instructions, calls, jumps and words between noise.
Bytes Content()
{
    std::mt19937 random(11);
    Bytes content;
    static const unsigned char call[] = {0xE8, 0x10, 0x20, 0x00, 0x00, 0x8B, 0x45, 0xFC, 0x50, 0x0F, 0x84, 0x30, 0x00, 0x00, 0x00};
    static const char* const words[] = {"kernel32", "VirtualProtect", "Translations.ini", "\r\n"};
    while (content.size() < 150000) {
        switch (random() % 4) {
        case 0:
            content.insert(content.end(), call, call + sizeof call);
            break;
        case 1: {
            const char* const word = words[random() % 4];
            content.insert(content.end(), word, word + 2);
            break;
        }
        case 2:
            content.push_back(static_cast<unsigned char>(random()));
            break;
        default:
            content.insert(content.end(), random() % 64, 0);
        }
    }
    return content;
}

TEST(PackedImage, DecodesLiblzmaStreamsOfEveryPropertySetThePackerTries)
{
    const Bytes content = Content();
    const std::uint32_t sets[][3] = {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {3, 0, 2}, {0, 2, 2}, {4, 0, 4}};
    for (const auto& set : sets) {
        SCOPED_TRACE(std::to_string(set[0]) + " " + std::to_string(set[1]) + " " + std::to_string(set[2]));
        const Bytes stream = Encode(content, set[0], set[1], set[2]);
        Bytes out(content.size());
        ASSERT_TRUE(Decode(stream, set[0] + 9 * (set[1] + 5 * set[2]), &out));
        EXPECT_EQ(content, out);
    }
}

TEST(PackedImage, CutDamagedOrOverlongStreamsFail)
{
    const Bytes content = Content();
    const Bytes stream = Encode(content, 3, 0, 0);
    Bytes out(content.size());
    for (std::size_t length : {0u, 4u, 5u, 100u, 5000u})
        EXPECT_FALSE(Decode(Bytes(stream.begin(), stream.begin() + length), 3, &out)) << length;
    // More bytes asked for than the stream holds: its end marker is no match.
    Bytes longer(content.size() + 1);
    EXPECT_FALSE(Decode(stream, 3, &longer));
    Bytes damaged = stream;
    damaged[0] = 1;  // the range coder's first byte is always 0
    EXPECT_FALSE(Decode(damaged, 3, &out));
    EXPECT_FALSE(Decode(stream, 9 * 5 * 5, &out));  // no such properties
    // Flipped bits never write outside the output: they fail or give other bytes.
    std::mt19937 random(3);
    for (int i = 0; i < 40; ++i) {
        Bytes flipped = stream;
        flipped[5 + random() % (flipped.size() - 5)] ^= static_cast<unsigned char>(1u << (random() % 8));
        Bytes result(content.size());
        if (Decode(flipped, 3, &result))
            EXPECT_EQ(content.size(), result.size());
    }
}

// The packer's filter, as cmake/pack_image.py writes it: the operands of calls and jumps taken
// out, their targets relative to the code's start, big-endian; 80 00 00 00 for one left in place.
Bytes SplitCalls(const Bytes& code)
{
    Bytes kept, words;
    std::uint32_t at = 0;
    while (at + 5 <= code.size()) {
        std::uint32_t operand;
        if ((code[at] & 0xFE) == 0xE8) {
            operand = at + 1;
        } else if (code[at] == 0x0F && (code[at + 1] & 0xF0) == 0x80 && at + 6 <= code.size()) {
            operand = at + 2;
        } else {
            kept.push_back(code[at++]);
            continue;
        }
        kept.insert(kept.end(), code.begin() + at, code.begin() + operand);
        at = operand + 4;
        if (code[operand + 3] == 0 || code[operand + 3] == 0xFF) {
            std::uint32_t value = code[operand] | code[operand + 1] << 8 | code[operand + 2] << 16 |
                                  std::uint32_t(code[operand + 3]) << 24;
            value = (value + at) & 0x1FFFFFF;
            if (value & 0x1000000)
                value |= 0xFE000000;
            for (int i = 3; i >= 0; --i)
                words.push_back(static_cast<unsigned char>(value >> (8 * i)));
        } else {
            kept.insert(kept.end(), code.begin() + operand, code.begin() + at);
            words.insert(words.end(), {0x80, 0, 0, 0});
        }
    }
    kept.insert(kept.end(), code.begin() + at, code.end());
    Bytes stored = {static_cast<unsigned char>(kept.size()), static_cast<unsigned char>(kept.size() >> 8),
                    static_cast<unsigned char>(kept.size() >> 16), 0};
    stored.insert(stored.end(), kept.begin(), kept.end());
    stored.insert(stored.end(), words.begin(), words.end());
    return stored;
}

// The code restored from stored, followed by trailing (the relocations, in the stream).
bool Restore(const Bytes& stored, std::size_t size, Bytes* code, std::size_t trailing = 0)
{
    code->assign(size, 0xCC);
    const unsigned char* const end = startup::RestoreCode(code->data(), static_cast<std::uint32_t>(size), stored.data(),
                                                          stored.data() + stored.size());
    return end == stored.data() + stored.size() - trailing;
}

TEST(PackedImage, CallTargetsComeBackAsTheyWere)
{
    struct Case {
        Bytes stored;
        Bytes code;
    } cases[] = {
        // A call forward from the start: target 0x10 + 5 from the code's start.
        {{1, 0, 0, 0, 0xE8, 0x00, 0x00, 0x00, 0x15}, {0xE8, 0x10, 0x00, 0x00, 0x00}},
        // A jump backwards at offset 2 to the start: -7 relative, 0 absolute.
        {{3, 0, 0, 0, 0x90, 0x90, 0xE9, 0x00, 0x00, 0x00, 0x00}, {0x90, 0x90, 0xE9, 0xF9, 0xFF, 0xFF, 0xFF}},
        // A top byte other than 00 or FF leaves the operand in place, and its E8 with it.
        {{5, 0, 0, 0, 0xE8, 0xE8, 0x00, 0x00, 0x12, 0x80, 0x00, 0x00, 0x00}, {0xE8, 0xE8, 0x00, 0x00, 0x12}},
        // An opcode with fewer than four bytes behind it is none.
        {{5, 0, 0, 0, 0x90, 0xE8, 0x01, 0x00, 0x00}, {0x90, 0xE8, 0x01, 0x00, 0x00}},
        // The operand is skipped: the E8 inside it is no opcode.
        {{2, 0, 0, 0, 0xE8, 0xE8, 0x00, 0x00, 0xE8, 0x05, 0x00, 0x00, 0x00, 0x0A},
         {0xE8, 0x00, 0xE8, 0x00, 0x00, 0xE8, 0x00, 0x00, 0x00, 0x00}},
        // A conditional jump (jne) forward from offset 1: 0x10 + 7 from the code's start.
        {{3, 0, 0, 0, 0x90, 0x0F, 0x85, 0x00, 0x00, 0x00, 0x17}, {0x90, 0x0F, 0x85, 0x10, 0x00, 0x00, 0x00}},
        // One backwards (jl) to the start; the E8 behind it has too few bytes after it.
        {{3, 0, 0, 0, 0x0F, 0x8C, 0xE8, 0x00, 0x00, 0x00, 0x00}, {0x0F, 0x8C, 0xFA, 0xFF, 0xFF, 0xFF, 0xE8}},
        // 0F before anything but 80 to 8F is another instruction (movzx), left with its bytes.
        {{6, 0, 0, 0, 0x0F, 0xB6, 0x45, 0x08, 0x00, 0x00}, {0x0F, 0xB6, 0x45, 0x08, 0x00, 0x00}},
        // A conditional jump with fewer than four bytes behind its two is none.
        {{6, 0, 0, 0, 0x90, 0x0F, 0x84, 0x01, 0x00, 0x00}, {0x90, 0x0F, 0x84, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes restored;
        EXPECT_TRUE(Restore(c.stored, c.code.size(), &restored));
        EXPECT_EQ(c.code, restored);
        EXPECT_EQ(c.stored, SplitCalls(c.code));
    }
    // Code-like content, with what follows the code in the stream behind it.
    const Bytes content = Content();
    Bytes stored = SplitCalls(content);
    EXPECT_NE(content, Bytes(stored.begin() + 4, stored.begin() + 4 + content.size()));
    stored.insert(stored.end(), {1, 2, 3});
    Bytes restored;
    EXPECT_TRUE(Restore(stored, content.size(), &restored, 3));
    EXPECT_EQ(content, restored);
}

TEST(PackedImage, StoredCodeThatDoesNotFitItsSizeIsRefused)
{
    const Bytes code = {0x90, 0xE8, 0x10, 0x00, 0x00, 0x00, 0x0F, 0x85, 0x01, 0x02, 0x03, 0x04, 0xC3};
    const Bytes stored = SplitCalls(code);
    Bytes restored;
    ASSERT_TRUE(Restore(stored, code.size(), &restored));
    ASSERT_EQ(code, restored);
    struct Case {
        Bytes stored;
        std::size_t size;
        const char* why;
    } refused[] = {
        {Bytes(stored.begin(), stored.begin() + 3), code.size(), "no length"},
        {Bytes(stored.begin(), stored.end() - 1), code.size(), "a word cut short"},
        {Bytes(stored.begin(), stored.end() - 4), code.size(), "a word missing"},
        {stored, code.size() + 1, "code that ends early"},
        {stored, code.size() - 1, "code longer than its range"},
        {{0xFF, 0xFF, 0, 0, 0x90}, 1, "a length beyond the end"},
        {{2, 0, 0, 0, 0x0F, 0x80, 0x80, 0, 0, 0}, 6, "a kept operand that is not there"},
    };
    for (const Case& c : refused) {
        Bytes out;
        EXPECT_FALSE(Restore(c.stored, c.size, &out)) << c.why;
    }
}

TEST(PackedImage, RelocationsPutEveryAddressBackMovedWhereTheGapsName)
{
    // The sections hold zeros where the addresses go.
    Bytes image(0x3000, 0);
    // 0x1010 = 0x10 + (0x20 << 7); then 0x1FEC = 0x6C + (0x3F << 7). Behind the gaps, the
    // addresses big-endian, the last first: 0xFFFFFFFF for 0x2FFC, which wraps, and 0x00401010
    // for 0x1010.
    const Bytes stored = {0x90, 0x20, 0xEC, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x40, 0x10, 0x10};
    ASSERT_TRUE(startup::ApplyRelocations(stored.data(), static_cast<std::uint32_t>(stored.size()), image.data(),
                                          0x00100000));
    EXPECT_EQ(Bytes({0x10, 0x10, 0x50, 0x00}), Bytes(image.begin() + 0x1010, image.begin() + 0x1014));
    EXPECT_EQ(Bytes({0xFF, 0xFF, 0x0F, 0x00}), Bytes(image.begin() + 0x2FFC, image.end()));
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), 0x3000 - 6);
    // Not moved: the addresses as linked.
    ASSERT_TRUE(startup::ApplyRelocations(stored.data(), static_cast<std::uint32_t>(stored.size()), image.data(), 0));
    EXPECT_EQ(Bytes({0x10, 0x10, 0x40, 0x00}), Bytes(image.begin() + 0x1010, image.begin() + 0x1014));
    EXPECT_TRUE(startup::ApplyRelocations(stored.data(), 0, image.data(), 1));

    struct Case {
        Bytes stored;
        const char* why;
    } refused[] = {
        {{0x90}, "a gap cut short"},
        {{0x10, 0x80, 0x80}, "the last gap cut short"},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0, 0, 0}, "a gap of more than 32 bits"},
        {{0x10, 0x20, 0, 0, 0, 0}, "a gap without its word"},
        {{0x10, 0, 0, 0}, "a word cut short"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(startup::ApplyRelocations(c.stored.data(), static_cast<std::uint32_t>(c.stored.size()),
                                               image.data(), 0))
            << c.why;
}

}  // namespace
