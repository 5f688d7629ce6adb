// The setup program's LZMA decoder against liblzma's encoder: whole streams decode in pieces of
// any size; damaged, cut or refused streams end as failures, never past the decoder's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/entry_encoders.h"
#include "archive/lzma_decoder.h"
#include "archive/memory_stream.h"

#include <lzma.h>

namespace {

using Bytes = std::vector<unsigned char>;

using archive_test::MemoryStream;
using archive_test::ReadMemoryStream;

// Decodes stream in pieces of piece bytes; false when the decoder fails or does not finish.
bool Decode(const Bytes& stream, std::size_t piece, Bytes* out) {
    MemoryStream memory{&stream, 0};
    archive::LzmaDecoder decoder;
    if (!decoder.Start(ReadMemoryStream, &memory))
        return false;
    std::vector<unsigned char> buffer(piece);
    while (std::size_t n = decoder.Decode(buffer.data(), piece)) {
        out->insert(out->end(), buffer.begin(), buffer.begin() + n);
        if (out->size() > (1u << 24))
            return false;
    }
    return decoder.Finished() && !decoder.Failed();
}

Bytes Content() {
    std::mt19937 random(5);
    std::string text;
    while (text.size() < 200000) {
        static const char* const words[] = {"setup ", "archive ", "entry ", "solid ", "block\r\n", "the "};
        text += words[random() % 6];
        if (random() % 50 == 0)
            text += static_cast<char>(random());
    }
    return Bytes(text.begin(), text.end());
}

TEST(LzmaDecoder, EveryLevelDecodesInPiecesOfAnySize) {
    const Bytes content = Content();
    for (int level : {1, 6, 9}) {
        const Bytes stream = archive::Encode(archive::kMethodLzma, level, content.data(), content.size());
        for (std::size_t piece : {1u, 7u, 4096u, 1u << 20}) {
            SCOPED_TRACE(std::to_string(level) + " in pieces of " + std::to_string(piece));
            Bytes out;
            ASSERT_TRUE(Decode(stream, piece, &out));
            EXPECT_EQ(content, out);
        }
    }
    Bytes empty;
    const Bytes stream = archive::Encode(archive::kMethodLzma, 9, empty.data(), 0);
    Bytes out;
    EXPECT_TRUE(Decode(stream, 100, &out));
    EXPECT_TRUE(out.empty());
}

// At the highest level content up to 1 MiB is compressed with a few literal and position
// settings and takes the smallest result (a table of 32-bit words: 2-byte positions), which
// decodes and is never larger than with the usual settings (lc 3, lp 0, pb 0: properties byte
// 3); lower levels and larger content keep those.
TEST(LzmaDecoder, SmallContentAtTheHighestLevelTakesTheSettingsThatSuitItBest) {
    const Bytes text = Content();
    Bytes utf16, words;
    for (std::size_t i = 0; i < 20000; ++i) {
        utf16.push_back(text[i]);
        utf16.push_back(i % 7 ? 0 : 4);
    }
    for (std::uint32_t i = 0, offset = 0; i < 3000; ++i, offset += 100 + text[i] % 50)
        words.insert(words.end(), {static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8),
                                   static_cast<unsigned char>(offset >> 16), 0});
    Bytes large;
    while (large.size() <= (1u << 20))
        large.insert(large.end(), text.begin(), text.end());
    struct Case {
        Bytes content;
        int level;
        std::vector<unsigned> properties;  // lc + 9 * (lp + 5 * pb)
    } cases[] = {
        {utf16, 9, {3, 1, 0 + 9 * (1 + 5 * 1)}},
        {words, 9, {0 + 9 * (1 + 5 * 1)}},
        {utf16, 8, {3}},
        {large, 9, {3}},
    };
    for (const Case& c : cases) {
        const Bytes stream = archive::Encode(archive::kMethodLzma, c.level, c.content.data(), c.content.size());
        EXPECT_NE(c.properties.end(), std::find(c.properties.begin(), c.properties.end(), stream[0]));
        Bytes out;
        ASSERT_TRUE(Decode(stream, 4096, &out));
        EXPECT_EQ(c.content, out);
        if (c.level != 9)
            continue;
        lzma_options_lzma options;
        ASSERT_FALSE(lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME));
        options.pb = 0;
        options.mf = LZMA_MF_BT3;
        options.dict_size = static_cast<std::uint32_t>(c.content.size());
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        Bytes usual(c.content.size() * 2 + 1024);
        std::size_t written = 0;
        ASSERT_EQ(LZMA_OK, lzma_raw_buffer_encode(filters, nullptr, c.content.data(), c.content.size(), usual.data(),
                                                  &written, usual.size()));
        EXPECT_LE(stream.size(), archive::kLzmaPropsSize + written);
    }
}

// Content above 1 MiB compressed piece by piece, in pieces of any size, makes the same bytes as
// when it is given whole; what the reader throws comes through.
TEST(LzmaDecoder, ContentGivenInPiecesMakesTheSameStream) {
    const Bytes text = Content();
    Bytes content;
    while (content.size() <= archive::kLzmaWholeContentLimit)
        content.insert(content.end(), text.begin(), text.end());
    const Bytes whole = archive::Encode(archive::kMethodLzma, 6, content.data(), content.size(), 1u << 20);
    for (std::size_t piece : {1000u, 4096u, 300000u}) {
        std::size_t at = 0;
        const Bytes pieces = archive::EncodeLzmaInPieces(6, content.size(), 1u << 20, [&](unsigned char* buffer,
                                                                                         std::size_t room) {
            const std::size_t given = std::min({piece, room, content.size() - at});
            std::memcpy(buffer, content.data() + at, given);
            at += given;
            return given;
        });
        EXPECT_EQ(whole, pieces) << piece;
    }
    EXPECT_THROW(archive::EncodeLzmaInPieces(8, content.size(), 0,
                                             [](unsigned char*, std::size_t) -> std::size_t {
                                                 throw archive::ArchiveWriteError("cannot read");
                                             }),
                 archive::ArchiveWriteError);
}

// A stream whose dictionary is smaller than its content, as a solid block above 64 MiB has:
// the decoder's ring wraps many times, and matches reach back across its end.
TEST(LzmaDecoder, ADictionarySmallerThanTheContentWraps) {
    Bytes content = Content();
    content.insert(content.end(), content.begin(), content.begin() + 50000);
    lzma_options_lzma options;
    ASSERT_FALSE(lzma_lzma_preset(&options, 6));
    options.dict_size = LZMA_DICT_SIZE_MIN;  // 4 KiB
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes stream(archive::kLzmaPropsSize + content.size() * 2);
    ASSERT_EQ(LZMA_OK, lzma_properties_encode(filters, stream.data()));
    std::size_t written = archive::kLzmaPropsSize;
    ASSERT_EQ(LZMA_OK, lzma_raw_buffer_encode(filters, nullptr, content.data(), content.size(), stream.data(),
                                              &written, stream.size()));
    stream.resize(written);
    for (std::size_t piece : {1u, 4095u, 4096u, 4097u, 1u << 20}) {
        SCOPED_TRACE(piece);
        Bytes out;
        ASSERT_TRUE(Decode(stream, piece, &out));
        EXPECT_EQ(content, out);
    }
}

// The builder's block size bounds every LZMA dictionary, also that of content larger than it:
// the stream still decodes whole, and the encoder takes memory for the smaller dictionary.
TEST(LzmaDecoder, TheDictionaryLimitBoundsTheStreamAndTheEncoder) {
    const Bytes content = Content();
    for (std::uint64_t limit : {65536u, 131072u}) {
        SCOPED_TRACE(limit);
        const Bytes stream =
            archive::Encode(archive::kMethodLzma, 8, content.data(), content.size(), limit);
        ASSERT_GT(stream.size(), archive::kLzmaPropsSize);
        EXPECT_EQ(limit, stream[1] | stream[2] << 8 | stream[3] << 16 | std::uint32_t(stream[4]) << 24);
        Bytes out;
        ASSERT_TRUE(Decode(stream, 4096, &out));
        EXPECT_EQ(content, out);
    }
    const std::uint64_t large = 45u << 20;
    EXPECT_LT(archive::EncoderMemory(archive::kMethodLzma, 8, large, 8u << 20) * 3,
              archive::EncoderMemory(archive::kMethodLzma, 8, large, 0));
    EXPECT_EQ(archive::EncoderMemory(archive::kMethodLzma, 8, 1u << 20, 8u << 20),
              archive::EncoderMemory(archive::kMethodLzma, 8, 1u << 20, 0));
}

TEST(LzmaDecoder, DamageAndCutsEndAsFailures) {
    const Bytes content = Content();
    const Bytes stream = archive::Encode(archive::kMethodLzma, 6, content.data(), content.size());
    for (std::size_t length = 0; length < stream.size(); length += stream.size() / 97 + 1) {
        Bytes out;
        EXPECT_FALSE(Decode(Bytes(stream.begin(), stream.begin() + length), 4096, &out)) << length;
    }
    // A flipped bit either fails or changes the content, which the entry's CRC then sees.
    std::mt19937 random(9);
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = stream;
        damaged[archive::kLzmaPropsSize + random() % (damaged.size() - archive::kLzmaPropsSize)] ^=
            static_cast<unsigned char>(1u << (random() % 8));
        Bytes out;
        if (Decode(damaged, 4096, &out))
            EXPECT_NE(content, out) << round;
    }
}

// A stream ends with its end marker and its range coder's last bytes: anything behind them,
// whether it arrives with the stream's last input or after, is damage.
TEST(LzmaDecoder, BytesAfterTheEndAreDamage) {
    const Bytes content = Content();
    const Bytes stream = archive::Encode(archive::kMethodLzma, 6, content.data(), content.size());
    Bytes out;
    ASSERT_TRUE(Decode(stream, 4096, &out));
    for (std::size_t extra : {1u, 5u, 70000u, 200000u}) {
        Bytes longer = stream;
        longer.insert(longer.end(), extra, 0);
        for (std::size_t piece : {1u, 4096u, 1u << 20}) {
            Bytes longerOut;
            EXPECT_FALSE(Decode(longer, piece, &longerOut)) << extra << " bytes, pieces of " << piece;
        }
    }
}

TEST(LzmaDecoder, RefusedProperties) {
    const struct {
        const char* what;
        Bytes props;
    } cases[] = {
        {"lc + lp above 4", {3 + 9 * 2, 0, 0, 1, 0}},  // lc 3, lp 2, pb 0
        {"pb above 4", {225, 0, 0, 1, 0}},
        {"dictionary above 64 MiB", {93, 0, 0, 0, 5}},
        {"no bytes", {}},
    };
    for (const auto& c : cases) {
        Bytes stream = c.props;
        stream.insert(stream.end(), {0, 0, 0, 0, 0, 0});
        if (c.props.empty())
            stream.clear();
        MemoryStream memory{&stream, 0};
        archive::LzmaDecoder decoder;
        EXPECT_FALSE(decoder.Start(ReadMemoryStream, &memory)) << c.what;
        EXPECT_TRUE(decoder.Failed()) << c.what;
    }
}

}  // namespace
