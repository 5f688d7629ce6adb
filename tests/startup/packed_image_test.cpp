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

// The unwind tables as the compiler writes them for i386: common parts (CIE) with an
// augmentation "z...", function entries (FDE) whose pointers are 4 bytes relative to their place.
class UnwindTables {
public:
    explicit UnwindTables(std::uint32_t rva) : m_rva(rva) {}

    // A common part with the augmentation given ("zPLR": entries with a handler table pointer).
    std::uint32_t Common(const char* augmentation)
    {
        const std::uint32_t at = static_cast<std::uint32_t>(m_tables.size());
        Bytes body = {0, 0, 0, 0, 1};
        body.insert(body.end(), augmentation, augmentation + std::char_traits<char>::length(augmentation) + 1);
        body.insert(body.end(), {1, 0x7C, 8, 1, 0x1B, 0x0C, 4, 4, 0x88, 1});
        Append(body);
        m_handlerTables.push_back(std::string(augmentation).find('L') != std::string::npos);
        m_commonAt.push_back(at);
        return at;
    }

    // A function's entry naming the last common part; handlerTable 0: none.
    void Function(std::uint32_t start, std::uint32_t size, std::uint32_t handlerTable)
    {
        const std::uint32_t field = static_cast<std::uint32_t>(m_tables.size()) + 4;
        Bytes body;
        Put(&body, field - m_commonAt.back());
        Put(&body, start - (m_rva + field + 4));
        Put(&body, size);
        if (m_handlerTables.back()) {
            body.push_back(4);
            Put(&body, handlerTable ? handlerTable - (m_rva + field + 13) : 0);
        } else {
            body.push_back(0);
        }
        body.insert(body.end(), {0x41, 0x0E, 8, 0x85, 2, 0x42, 0x0D, 5, 0, 0});
        Append(body);
    }

    void EndMark() { Put(&m_tables, 0); }

    const Bytes& Tables() const { return m_tables; }

    // As the packer stores them (cmake/pack_image.py): each function entry's pointer to its
    // common part as the common part's RVA plus 1, its function as the distance from the
    // function before's end, its handler table as the distance from the handler table before.
    Bytes Stored() const
    {
        Bytes stored = m_tables;
        std::uint32_t functionEnd = 0, handlerTable = 0;
        for (std::uint32_t at = 0; at < stored.size();) {
            const std::uint32_t length = Get(stored, at), field = at + 4;
            at += 4 + length;
            if (length == 0 || Get(stored, field) == 0)
                continue;
            const std::uint32_t common = field - Get(stored, field);
            Set(&stored, field, m_rva + common + 1);
            const std::uint32_t start = Get(stored, field + 4) + m_rva + field + 4;
            Set(&stored, field + 4, start - functionEnd);
            functionEnd = start + Get(stored, field + 8);
            const bool hasHandlerTable =
                m_handlerTables[std::find(m_commonAt.begin(), m_commonAt.end(), common) - m_commonAt.begin()];
            if (hasHandlerTable && Get(stored, field + 13)) {
                const std::uint32_t table = Get(stored, field + 13) + m_rva + field + 13;
                Set(&stored, field + 13, table - handlerTable);
                handlerTable = table;
            }
        }
        return stored;
    }

private:
    static void Put(Bytes* out, std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            out->push_back(static_cast<unsigned char>(word >> (8 * i)));
    }
    static std::uint32_t Get(const Bytes& bytes, std::uint32_t at)
    {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
    }
    static void Set(Bytes* bytes, std::uint32_t at, std::uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            (*bytes)[at + i] = static_cast<unsigned char>(word >> (8 * i));
    }
    void Append(const Bytes& body)
    {
        Put(&m_tables, static_cast<std::uint32_t>(body.size()));
        m_tables.insert(m_tables.end(), body.begin(), body.end());
    }

    std::uint32_t m_rva;
    Bytes m_tables;
    std::vector<std::uint32_t> m_commonAt;
    std::vector<bool> m_handlerTables;
};

// Restores tables in an image where they lie at rva; the image around them stays as it was.
bool RestoreTables(Bytes* tables, std::uint32_t rva)
{
    Bytes image(rva, 0xEE);
    image.insert(image.end(), tables->begin(), tables->end());
    image.insert(image.end(), 64, 0xEE);
    const bool restored =
        startup::RestoreUnwindTables(image.data(), rva, static_cast<std::uint32_t>(tables->size()));
    EXPECT_EQ(Bytes(rva, 0xEE), Bytes(image.begin(), image.begin() + rva));
    EXPECT_EQ(Bytes(64, 0xEE), Bytes(image.end() - 64, image.end()));
    tables->assign(image.begin() + rva, image.end() - 64);
    return restored;
}

TEST(PackedImage, UnwindTablesComeBackAsTheyWere)
{
    const std::uint32_t rva = 0x2C204;
    UnwindTables tables(rva);
    tables.Common("zPLR");
    tables.Function(0x1000, 0x40, 0x24000);
    tables.Function(0x1040, 0x10, 0);       // right behind the one before, no handler table
    tables.Function(0x1090, 0x200, 0x24010);
    tables.Function(0x1080, 0x8, 0x24000);  // before the one before, as functions split in two are
    tables.Common("zR");                    // no handler table pointers at all
    tables.Function(0x2000, 0x30, 0);
    tables.Function(0x2100, 0x30, 0);
    tables.EndMark();
    tables.EndMark();

    Bytes restored = tables.Stored();
    EXPECT_NE(tables.Tables(), restored);
    ASSERT_TRUE(RestoreTables(&restored, rva));
    EXPECT_EQ(tables.Tables(), restored);

    // Elsewhere in the image, the same tables differ and come back all the same.
    UnwindTables moved(0x10000);
    moved.Common("zPLR");
    moved.Function(0x1000, 0x40, 0x24000);
    moved.Function(0x1040, 0x10, 0);
    restored = moved.Stored();
    ASSERT_TRUE(RestoreTables(&restored, 0x10000));
    EXPECT_EQ(moved.Tables(), restored);
    Bytes empty;
    EXPECT_TRUE(RestoreTables(&empty, rva));
}

TEST(PackedImage, UnwindTablesThatDoNotFitTheirSizeAreRefused)
{
    UnwindTables tables(0x1000);
    tables.Common("zPLR");
    tables.Function(0x1000, 0x40, 0x24000);
    const Bytes stored = tables.Stored();
    struct Case {
        Bytes tables;
        const char* why;
    } refused[] = {
        {Bytes(stored.begin(), stored.end() - 1), "an entry cut short"},
        {Bytes(stored.begin(), stored.end() - 30), "an entry's length cut short"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, "an entry longer than the tables"},
        {{8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, "a function entry too short for its words"},
        {{16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "one a byte short of its handler table"},
        {{0, 0, 0, 0, 0}, "a byte behind the last entry"},
    };
    for (Case& c : refused)
        EXPECT_FALSE(RestoreTables(&c.tables, 0x1000)) << c.why;
}

}  // namespace
