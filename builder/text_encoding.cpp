#include "builder/text_encoding.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "builder/platform.h"

namespace builder {

namespace {

// The character that starts at *at of UTF-8 text; advances past it. False for a byte that
// starts no well-formed character (overlong forms and surrogates included).
bool NextUtf8(const std::string& text, std::size_t* at, char32_t* character) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || *at + length > text.size())
        return false;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(*at + i) & 0xC0) != 0x80)
            return false;
        c = c << 6 | (byte(*at + i) & 0x3F);
    }
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    *at += length;
    *character = c;
    return true;
}

void AppendUtf8(char32_t c, std::string* out) {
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
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 4 > bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF)
                return false;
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
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 && DecodeUtf16(bytes, false, utf8))
        return TextEncoding::Utf16Le;
    if (bytes.compare(0, 2, "\xFE\xFF") == 0 && DecodeUtf16(bytes, true, utf8))
        return TextEncoding::Utf16Be;
    bool beyondAscii = false;
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t c;
        if (!NextUtf8(bytes, &at, &c))
            return TextEncoding::Legacy;
        beyondAscii = beyondAscii || c >= 0x80;
    }
    if (!beyondAscii)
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

bool ConvertToCodePage(const std::string& utf8, unsigned codePage, std::string* converted, UnfitCharacter* unfit) {
    std::u32string characters;
    std::vector<std::size_t> offsets;
    for (std::size_t at = 0; at < utf8.size();) {
        offsets.push_back(at);
        char32_t c = 0xFFFD;
        if (!NextUtf8(utf8, &at, &c))
            ++at;  // DecodeText gives well-formed text; a stray byte fits nowhere
        characters += c;
    }
    std::size_t failedAt = 0;
    std::vector<std::size_t> ends;
    std::string encoded;
    if (!EncodeCharacters(codePage, characters, &encoded, &failedAt, &ends)) {
        *unfit = {offsets[failedAt], characters[failedAt]};
        return false;
    }
    // The builder reads texts byte by byte: a double-byte character whose second byte looks like
    // a separator would be read as one here, and the setup program would look for other names.
    for (std::size_t i = 0, start = 0; i < ends.size(); start = ends[i++]) {
        if (ends[i] - start == 2 && std::strchr("\\/,%[|", encoded[ends[i] - 1])) {
            *unfit = {offsets[i], characters[i]};
            return false;
        }
    }
    *converted += encoded;
    return true;
}

std::string DescribeCharacter(const std::string& utf8, const UnfitCharacter& unfit) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unfit.character));
    std::size_t end = unfit.offset;
    char32_t c;
    if (!NextUtf8(utf8, &end, &c))
        return code;
    return std::string(code) + " '" + utf8.substr(unfit.offset, end - unfit.offset) + "'";
}

}  // namespace builder
