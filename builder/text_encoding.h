// The encodings an editor saves a project file or a catalogue in, and how the builder hands them
// to the setup program, which keeps text in UTF-8 (common/unicode_text.h).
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

// Text saved in a Windows code page, as UTF-8. False when a byte is no character of it.
// Throws BuildError for a code page this system cannot convert from.
bool DecodeFromCodePage(const std::string& text, unsigned codePage, std::string* utf8);

// UTF-8 text as UTF-16.
std::u16string Utf16Text(const std::string& utf8);

// The project file as the setup program reads it: UTF-8 with its byte order mark when it holds
// characters beyond ASCII, else as it stands (project/file_parser.h).
std::string ProjectForSetup(const std::string& utf8);

// The catalogue as the setup program reads it with Windows' INI functions, which read UTF-16
// with its byte order mark on any system: little-endian UTF-16 with the mark.
std::string CatalogForSetup(const std::string& utf8);

// The code page of project files and catalogues saved in a Windows code page (neither UTF-8 nor
// UTF-16), unless --codepage says otherwise: Western European.
constexpr unsigned kDefaultCodePage = 1252;

}  // namespace builder
