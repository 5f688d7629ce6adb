/*
 * Relates language tags to Windows language identifiers and picks a project language by tag or by
 * identifier. LanguageTagOfLangId turns an identifier into a tag through the kLanguages table.
 * MatchTag then ranks the project's tags: an exact tag first, then the bare language, then the
 * first tag of the same language for another region. ChooseLanguage and FindRequestedLanguage both
 * call MatchTag through MatchLangId or directly, and differ only in what they return when nothing
 * matches. The remaining functions check a tag's form, build a catalogue's archive name and split
 * a [Languages] line in place.
 */
#include "translations/language_choice.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Windows' language identifiers and their tags. The primary language is the low ten bits of an
// identifier; the first entry of each primary language names it for the identifiers of
// regions the table leaves out.
const struct {
    unsigned short langId;
    // Holds at most five characters and a terminator, so LanguageTagOfLangId never copies more
    // than six bytes.
    char tag[6];
} kLanguages[] = {
    {0x0409, "en-US"}, {0x0809, "en-GB"}, {0x0C09, "en-AU"}, {0x1009, "en-CA"}, {0x1409, "en-NZ"},
    {0x1809, "en-IE"}, {0x4009, "en-IN"}, {0x0407, "de-DE"}, {0x0C07, "de-AT"}, {0x0807, "de-CH"},
    {0x040C, "fr-FR"}, {0x0C0C, "fr-CA"}, {0x080C, "fr-BE"}, {0x100C, "fr-CH"}, {0x0410, "it-IT"},
    {0x0810, "it-CH"}, {0x0C0A, "es-ES"}, {0x080A, "es-MX"}, {0x2C0A, "es-AR"}, {0x0416, "pt-BR"},
    {0x0816, "pt-PT"}, {0x0413, "nl-NL"}, {0x0813, "nl-BE"}, {0x041D, "sv-SE"}, {0x0406, "da-DK"},
    {0x0414, "nb-NO"}, {0x0814, "nn-NO"}, {0x040B, "fi-FI"}, {0x040F, "is-IS"}, {0x0415, "pl-PL"},
    {0x0405, "cs-CZ"}, {0x041B, "sk-SK"}, {0x040E, "hu-HU"}, {0x0418, "ro-RO"}, {0x041A, "hr-HR"},
    {0x0424, "sl-SI"}, {0x0425, "et-EE"}, {0x0426, "lv-LV"}, {0x0427, "lt-LT"}, {0x0419, "ru-RU"},
    {0x0422, "uk-UA"}, {0x0423, "be-BY"}, {0x0402, "bg-BG"}, {0x042F, "mk-MK"}, {0x0408, "el-GR"},
    {0x041F, "tr-TR"}, {0x0403, "ca-ES"}, {0x042D, "eu-ES"}, {0x0456, "gl-ES"}, {0x040D, "he-IL"},
    {0x0401, "ar-SA"}, {0x0801, "ar-IQ"}, {0x0C01, "ar-EG"}, {0x1401, "ar-DZ"}, {0x1801, "ar-MA"},
    {0x3801, "ar-AE"}, {0x0429, "fa-IR"}, {0x0420, "ur-PK"}, {0x0411, "ja-JP"}, {0x0412, "ko-KR"},
    {0x0804, "zh-CN"}, {0x0404, "zh-TW"}, {0x0C04, "zh-HK"}, {0x1004, "zh-SG"}, {0x041E, "th-TH"},
    {0x042A, "vi-VN"}, {0x0421, "id-ID"}, {0x043E, "ms-MY"}, {0x0439, "hi-IN"}, {0x0445, "bn-IN"},
    {0x0449, "ta-IN"}, {0x0437, "ka-GE"}, {0x042B, "hy-AM"}, {0x043F, "kk-KZ"}, {0x0443, "uz-UZ"},
    {0x042C, "az-AZ"}, {0x0441, "sw-KE"}, {0x0436, "af-ZA"},
};

// Languages written from right to left: Arabic, Hebrew, Persian, Urdu, Yiddish, Pashto, Dhivehi,
// Syriac, Uyghur, Sindhi and Central Kurdish.
const char kRightToLeft[][4] = {"ar", "he", "fa", "ur", "yi", "ps", "dv", "syr", "ug", "sd", "ckb"};

// Folds ASCII letters only, so any other byte stays as it is.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsLetter(char c)
{
    return Lower(c) >= 'a' && Lower(c) <= 'z';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the language part, before the first "-".
size_t LanguageLength(const char* tag)
{
    const char* dash = strchr(tag, '-');
    return dash ? static_cast<size_t>(dash - tag) : strlen(tag);
}

bool SameText(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool SameTag(const char* a, const char* b)
{
    // The whole tag must be equal, apart from case. For example, "pt-br" equals "PT-BR", but "pt"
    // does not equal "pt-BR".
    return strlen(a) == strlen(b) && SameText(a, b, strlen(a));
}

bool SameLanguage(const char* a, const char* b)
{
    const size_t length = LanguageLength(a);
    return length == LanguageLength(b) && SameText(a, b, length);
}

// The index of the tag itself, else of the language alone, else of the first of the same
// language; -1 for none.
int MatchTag(const char* const* tags, int count, const char* wanted)
{
    // Remembers the first tag that is the bare language (one with no "-") and, separately, the
    // first tag of the same language with a region. An exact match anywhere in the list still
    // wins, because the loop returns as soon as it finds one.
    int languageAlone = -1;
    int otherRegion = -1;
    for (int i = 0; i < count; ++i) {
        if (SameTag(tags[i], wanted))
            return i;
        if (!SameLanguage(tags[i], wanted))
            continue;
        // For example, with tags {"en","pt-PT","pt","pt-BR"} and "pt-AO" wanted, "pt-PT" sets
        // otherRegion to 1 and "pt" sets languageAlone to 2, so the result is 2. Wanting "pt-BR"
        // returns 3.
        int& slot = tags[i][LanguageLength(tags[i])] == '\0' ? languageAlone : otherRegion;
        if (slot < 0)
            slot = i;
    }
    return languageAlone >= 0 ? languageAlone : otherRegion;
}

int MatchLangId(const char* const* tags, int count, unsigned short langId)
{
    char tag[kLanguageTagSize];
    return LanguageTagOfLangId(langId, tag) ? MatchTag(tags, count, tag) : -1;
}

}  // namespace

bool IsValidLanguageTag(const char* tag)
{
    // The whole tag must fit in kLanguageTagSize bytes, terminator included, so it can be at most
    // 23 characters.
    if (strlen(tag) >= kLanguageTagSize)
        return false;
    bool first = true;
    for (const char* start = tag;; first = false) {
        size_t length = 0;
        // Digits are counted only after the first subtag. A digit in the language part, as in
        // "de1", ends that part early, and the character check that follows then rejects the tag.
        while (IsLetter(start[length]) || (!first && IsDigit(start[length])))
            ++length;
        // The language part must be two or three letters long, and each later subtag two to eight
        // letters or digits. An empty tag, "x-abc" or a trailing "-" all fail this test.
        if (first ? length < 2 || length > 3 : length < 2 || length > 8)
            return false;
        if (start[length] == '\0')
            return true;
        if (start[length] != '-')
            return false;
        start += length + 1;
    }
}

bool IsKnownLanguage(const char* tag)
{
    for (const auto& language : kLanguages)
        if (SameLanguage(language.tag, tag))
            return true;
    return false;
}

bool IsRightToLeftLanguage(const char* tag)
{
    for (const char* language : kRightToLeft)
        if (SameLanguage(language, tag))
            return true;
    return false;
}

bool LanguageTagOfLangId(unsigned short langId, char* tag)
{
    const char* language = nullptr;
    for (const auto& known : kLanguages) {
        if (known.langId == langId) {
            strcpy(tag, known.tag);
            return true;
        }
        // The first table entry whose low ten bits match names the language. For example, 0x1C09
        // is not in the table, 0x1C09 & 0x3FF is 0x009, the first entry with that primary language
        // is 0x0409 "en-US", and the result is "en".
        if (!language && (known.langId & 0x3FF) == (langId & 0x3FF))
            language = known.tag;
    }
    if (!language)
        return false;
    const size_t length = LanguageLength(language);
    memcpy(tag, language, length);
    tag[length] = '\0';
    return true;
}

int ChooseLanguage(const char* const* tags, int count, unsigned short langId)
{
    const int match = MatchLangId(tags, count, langId);
    // Falls back to index 0, the project's default, both when the identifier is not in the table
    // and when no project tag has its language.
    return match < 0 ? 0 : match;
}

int FindRequestedLanguage(const char* const* tags, int count, const char* requested)
{
    if (!requested[0])
        return -1;
    // A request made only of digits is a decimal identifier, and one of more than five digits
    // matches nothing. For example, "1041" is 0x0411, which gives "ja-JP" and then its best match
    // in tags.
    if (strspn(requested, "0123456789") == strlen(requested))
        return strlen(requested) <= 5 ? MatchLangId(tags, count, static_cast<unsigned short>(atoi(requested))) : -1;
    return MatchTag(tags, count, requested);
}

void LanguageCatalogEntry(const char* tag, bool isDefault, char* entry)
{
    // The default language always uses the plain name, whatever its tag. Any other tag gives, for
    // example, "Translations.pt-BR.ini". kLanguageEntrySize allows for the 17 bytes of
    // "Translations." and ".ini" around a tag of at most kLanguageTagSize bytes.
    if (isDefault)
        strcpy(entry, "Translations.ini");
    else
        snprintf(entry, kLanguageEntrySize, "Translations.%s.ini", tag);
}

bool SplitLanguageLine(char* line, LanguageLine* fields)
{
    char* parts[3] = {};
    int count = 0;
    // Cuts line at each comma and keeps at most three parts. A third comma is found while count is
    // 3, so the line is refused, even when the fourth field would be empty, as in "a,b,c,".
    for (char* start = line;; ++count) {
        char* comma = strchr(start, ',');
        if (count == 3)
            return false;
        parts[count] = start;
        if (!comma) {
            ++count;
            break;
        }
        *comma = '\0';
        start = comma + 1;
    }
    for (int i = 0; i < count; ++i) {
        // Only spaces and tabs are trimmed, and the trimming is done in place by writing NULs over
        // the trailing blanks.
        while (*parts[i] == ' ' || *parts[i] == '\t')
            ++parts[i];
        char* end = parts[i] + strlen(parts[i]);
        while (end > parts[i] && (end[-1] == ' ' || end[-1] == '\t'))
            *--end = '\0';
    }
    // No comma at all, or an empty catalogue field, refuses the line. An empty third field gives a
    // null licence. For example, " ja , ja.ini , " gives "ja", "ja.ini" and null.
    if (count < 2 || !parts[1][0])
        return false;
    fields->tag = parts[0];
    fields->catalogue = parts[1];
    fields->licence = count == 3 && parts[2][0] ? parts[2] : nullptr;
    return true;
}
