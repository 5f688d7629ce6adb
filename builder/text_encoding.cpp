/*
 * Finds out from its first bytes how a text was saved, turning UTF-16 and UTF-8 text into UTF-8
 * without a byte order mark and leaving the rest for a code page conversion. It also produces the
 * forms the setup program reads: UTF-8 with a byte order mark for a project beyond ASCII, and
 * little-endian UTF-16 with its mark for a catalogue.
 */
#include "builder/text_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/platform.h"
#include "common/unicode_text.h"

namespace builder {

namespace {

void AppendUtf8(char32_t c, std::string* out) {
    // One to four bytes by range: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | c >> 6);
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | c >> 12);
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | c >> 18);
        *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool DecodeUtf16(const std::string& bytes, bool bigEndian, std::string* utf8) {
    if (bytes.size() % 2 != 0)
        return false;
    const auto unit = [&](std::size_t i) {
        const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? a << 8 | b : b << 8 | a);
    };
    std::string out;
    // The loop starts at 2 to skip the byte order mark; *utf8 is assigned only when the whole text
    // decodes.
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        // A low surrogate without a high one before it fails the decoding.
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 4 > bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF)
                return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = U+1F600; i then skips the second
            // unit.
            c = 0x10000 + ((c - 0xD800) << 10 | (unit(i + 2) - 0xDC00));
            i += 2;
        }
        AppendUtf8(c, &out);
    }
    *utf8 = out;
    return true;
}

}  // namespace

TextEncoding DecodeText(const std::string& bytes, std::string* utf8) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        *utf8 = bytes.substr(3);
        return TextEncoding::Utf8Bom;
    }
    // A UTF-16 byte order mark on text that fails to decode falls through to the later tests.
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 && DecodeUtf16(bytes, false, utf8))
        return TextEncoding::Utf16Le;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0 && DecodeUtf16(bytes, true, utf8))
        return TextEncoding::Utf16Be;
    const bool beyondAscii =
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Pure ASCII counts as Legacy, and for Legacy *utf8 is left untouched.
    if (!beyondAscii || !IsUtf8(bytes.data(), bytes.size()))
        return TextEncoding::Legacy;
    *utf8 = bytes;
    return TextEncoding::Utf8;
}

const char* EncodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf8Bom:
        return "UTF-8 with a byte order mark";
    case TextEncoding::Utf16Le:
        return "UTF-16 (little-endian)";
    case TextEncoding::Utf16Be:
        return "UTF-16 (big-endian)";
    case TextEncoding::Legacy:
        break;
    }
    return "the code page it is read in";
}

bool DecodeFromCodePage(const std::string& text, unsigned codePage, std::string* utf8) {
    return DecodeCodePage(codePage, text, utf8);
}

std::string ProjectForSetup(const std::string& utf8) {
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? utf8 : kUtf8Bom + utf8;
}

std::u16string Utf16Text(const std::string& utf8) {
    // The first call only counts the units, the terminating null included, which pop_back then
    // drops.
    const std::size_t units = Utf8ToUtf16(utf8.c_str(), nullptr, 0);
    std::u16string wide(units, u'\0');
    Utf8ToUtf16(utf8.c_str(), &wide[0], units);
    wide.pop_back();
    return wide;
}

std::string CatalogForSetup(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf16Text(utf8)) {
        // Each unit is written low byte first, matching the FF FE mark.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace builder
