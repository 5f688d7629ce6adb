// The encodings an editor saves a project file or a catalogue in, and their conversion to the
// code page the setup program reads text in (its system's ANSI code page).
#pragma once

#include <cstddef>
#include <string>

namespace builder {

enum class TextEncoding {
    Legacy,   // bytes as they stand: no byte order mark, and ASCII or not valid UTF-8
    Utf8,     // valid UTF-8 with at least one character beyond ASCII, no byte order mark
    Utf8Bom,
    Utf16Le,  // with its byte order mark
    Utf16Be,
};

// Tells the encoding of bytes; for every encoding but Legacy, *utf8 receives the text as UTF-8
// without the byte order mark. A UTF-16 text of an odd length or with a broken surrogate pair
// counts as Legacy.
TextEncoding DecodeText(const std::string& bytes, std::string* utf8);

// "UTF-8", "UTF-8 with a byte order mark", ...
const char* EncodingName(TextEncoding encoding);

// A character of a text that the code page has no place for.
struct UnfitCharacter {
    std::size_t offset;  // in the UTF-8 text
    char32_t character;
};

// Converts UTF-8 text, character by character and without look-alike replacements, to the
// code page. False, with the first character that does not fit in *unfit, when one does not,
// or when its second byte in a double-byte code page reads as "\\", "/", ",", "%", "[" or "|",
// which the builder, reading single bytes, would take for a separator.
// Throws BuildError for a code page this system cannot convert to.
bool ConvertToCodePage(const std::string& utf8, unsigned codePage, std::string* converted, UnfitCharacter* unfit);

// "U+00E9 'é'" for messages.
std::string DescribeCharacter(const std::string& utf8, const UnfitCharacter& unfit);

// The code page installers are built for unless --codepage says otherwise: Western European.
constexpr unsigned kDefaultCodePage = 1252;

}  // namespace builder
