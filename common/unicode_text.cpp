/*
 * Decodes, checks, converts and compares UTF-8 text with no platform calls. NextCodePoint is the
 * single decoder: IsUtf8, Utf8ToUtf16 and CompareFolded all walk text through it, so a malformed
 * byte is handled the same way everywhere, as a one-byte U+FFFD. The converters measure and write
 * in one pass. They count every unit even past the capacity, so a first call with a null buffer
 * gives the size for a second call. FoldCase works from ranges and from the even or odd placement
 * of paired capital and small letters, with no table.
 */
#include "common/unicode_text.h"

namespace {

const unsigned kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Bytes of the character that starts with lead, or 0 for a byte that starts none.
int SequenceLength(unsigned char lead)
{
    // The lead's pattern gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. Continuation bytes and 0xF8 to 0xFF give 0; for example, 0xE2 & 0xF0 is 0xE0,
    // so the length is 3.
    return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
}

size_t Utf8Length(unsigned c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

void PutUtf8(unsigned c, char* out)
{
    const size_t length = Utf8Length(c);
    static const unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Continuation bytes are filled from the last one back, six bits each, and what remains of c
    // goes into the lead. For U+00E9, out[1] is 0x80|0x29 = 0xA9, c becomes 3 and out[0] is 0xC0|3
    // = 0xC3; for length 1 the lead mark is 0.
    for (size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<char>(kLead[length] | c);
}

// Pairs of capital and small letters next to each other: capital at the even or the odd place.
unsigned FoldPair(unsigned c, bool capitalEven)
{
    // Only the capital of a pair moves, one place up: U+0100 with capitalEven becomes U+0101, and
    // U+0139 without it becomes U+013A, while small letters come back unchanged.
    return ((c & 1) == 0) == capitalEven ? c + 1 : c;
}

}  // namespace

unsigned NextCodePoint(const unsigned char** p)
{
    const unsigned char* s = *p;
    const int length = SequenceLength(s[0]);
    if (length == 1) {
        ++*p;
        return s[0];
    }
    if (length == 0) {
        ++*p;
        return kReplacement;
    }
    // The lead keeps 7 - length payload bits: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    unsigned c = s[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        // A missing continuation byte, including a NUL that ends the text, makes only the lead
        // U+FFFD, so the scan never steps over a terminator.
        if (!IsContinuation(s[i])) {
            ++*p;
            return kReplacement;
        }
        c = c << 6 | (s[i] & 0x3F);
    }
    static const unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // This rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF,
    // and UTF-16 surrogates.
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++*p;
        return kReplacement;
    }
    *p += length;
    return c;
}

bool IsUtf8(const char* text, size_t length)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        const unsigned char* start = p;
        // The text need not end in a NUL, so a lead that promises more bytes than remain fails
        // before NextCodePoint could read past end.
        if (SequenceLength(*p) > end - p)
            return false;
        // Only a malformed byte decodes to the replacement character in one byte.
        if (NextCodePoint(&p) == kReplacement && p - start == 1)
            return false;
    }
    return true;
}

size_t Utf8ToUtf16(const char* text, char16_t* out, size_t capacity)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t used = 0;
    // Every unit is counted but stored only while it fits, so the return is the full need even
    // when out is null or too small.
    const auto put = [&](unsigned unit) {
        if (out != nullptr && used < capacity)
            out[used] = static_cast<char16_t>(unit);
        ++used;
    };
    while (*p != 0) {
        const unsigned c = NextCodePoint(&p);
        if (c >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600, which gives 0xD83D and then 0xDE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    put(0);
    // A text cut short still ends with its NUL.
    if (out != nullptr && capacity > 0 && used > capacity)
        out[capacity - 1] = 0;
    return used;
}

size_t Utf16ToUtf8(const char16_t* text, char* out, size_t capacity)
{
    size_t used = 0;
    size_t written = 0;
    for (const char16_t* p = text; *p != 0; ++p) {
        unsigned c = *p;
        // p[1] is read only after a high surrogate; at worst it is the terminating NUL, which does
        // not pair.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10 | (p[1] - 0xDC00));
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        // Once a character has not fit, written stays behind used, so no later, shorter character
        // is placed after the gap.
        const size_t length = Utf8Length(c);
        // Only whole characters go into out, with room left for the NUL.
        if (out != nullptr && written == used && used + length < capacity) {
            PutUtf8(c, out + used);
            written += length;
        }
        used += length;
    }
    if (out != nullptr && capacity > 0)
        out[written] = '\0';
    // The count adds 1 for the NUL, and the caller compares it with capacity.
    return used + 1;
}

size_t Utf8CutPoint(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    // The loop backs up to a lead byte. With 'ab' followed by a three-byte character at bytes 2 to
    // 4 and limit 4, text[4] and text[3] are continuation bytes, so the cut is 2.
    while (cut > 0 && IsContinuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return cut;
}

unsigned FoldCase(unsigned c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c < 0x100)
        return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 0x20 : c;
    if (c < 0x180) {
        // Latin Extended-A; the Turkish dotted and dotless i and the letters without a pair
        // stay as they are.
        if (c <= 0x12F || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
            return FoldPair(c, true);
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return FoldPair(c, false);
        return c == 0x178 ? 0xFF : c;
    }
    if (c >= 0x386 && c <= 0x3AB) {
        // Greek capitals from U+0391 sit 0x20 below their small forms, and U+03A2 has no capital.
        // The accented capitals below U+0391 are mapped one by one.
        if (c >= 0x391 && c != 0x3A2)
            return c + 0x20;
        if (c == 0x386)
            return 0x3AC;
        if (c >= 0x388 && c <= 0x38A)
            return c + 0x25;
        if (c == 0x38C)
            return 0x3CC;
        if (c == 0x38E || c == 0x38F)
            return c + 0x3F;
        return c;
    }
    // Cyrillic U+0400 to U+040F fold 0x50 up and U+0410 to U+042F fold 0x20 up. From U+0460 the
    // letters come in adjacent pairs, and U+04C0 pairs with U+04CF.
    if (c >= 0x400 && c < 0x530) {
        if (c < 0x410)
            return c + 0x50;
        if (c < 0x430)
            return c + 0x20;
        if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || c >= 0x4D0)
            return FoldPair(c, true);
        if (c >= 0x4C1 && c <= 0x4CE)
            return FoldPair(c, false);
        return c == 0x4C0 ? 0x4CF : c;
    }
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 0x20;
    return c;
}

int CompareFolded(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        // A side that has ended stays at 0, so the loop ends at the first difference or when both
        // texts end together.
        const unsigned ca = *pa != 0 ? FoldCase(NextCodePoint(&pa)) : 0;
        const unsigned cb = *pb != 0 ? FoldCase(NextCodePoint(&pb)) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}
