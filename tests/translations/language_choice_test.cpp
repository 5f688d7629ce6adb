// Which of a project's languages a run speaks: the user's display language matched exactly, then
// the same language of another region, then the project's default; /LANG= by tag or LANGID; the
// tags a project may write, right-to-left languages and the [Languages] line.
#include "translations/language_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// chosen is the index into project of the language the run should speak.
struct ChoiceCase {
    std::vector<const char*> project;  // the default first
    unsigned short langId;             // the user's display language
    int chosen;
};

TEST(LanguageChoice, TheDisplayLanguageThenItsLanguageThenTheDefault)
{
    const ChoiceCase cases[] = {
        {{"en", "de", "ja"}, 0x0411, 2},                    // Japanese
        {{"en", "de", "ja"}, 0x0407, 1},                    // German (Germany)
        {{"en", "de", "ja"}, 0x0C07, 1},                    // German (Austria): the language
        {{"en", "de", "ja"}, 0x0419, 0},                    // Russian: the default
        {{"de", "en"}, 0x0409, 1},                          // the default need not be English
        {{"en", "pt-PT", "pt-BR"}, 0x0416, 2},              // Portuguese (Brazil): exact
        {{"en", "pt-PT", "pt-BR"}, 0x0816, 1},              // Portuguese (Portugal): exact
        {{"en", "pt-PT", "pt"}, 0x0416, 2},                 // the language alone before another region
        {{"en", "pt-PT", "es"}, 0x0416, 1},                 // another region
        {{"fr", "en-GB"}, 0x0409, 1},                       // English (US) gets English (UK)
        {{"fr", "EN-us"}, 0x0409, 1},                       // tags without regard to case
        {{"en", "fr"}, 0x2C0C, 1},                          // a region the table lacks: French
        {{"en", "ja"}, 0x007F, 0},                          // the invariant language: the default
        {{"en", "ar"}, 0x3801, 1},                          // Arabic (U.A.E.)
        {{"en", "zh-TW", "zh-CN"}, 0x0804, 2},              // Chinese (PRC)
        {{"ja"}, 0x0409, 0},                                // one language
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(ChooseLanguage(c.project.data(), static_cast<int>(c.project.size()), c.langId), c.chosen)
            << std::hex << c.langId << " among " << c.project[0] << ", ...";
    }
}

struct RequestCase {
    const char* requested;
    int found;
};

TEST(LanguageChoice, LangSwitchTakesATagOrADecimalLangId)
{
    const char* const project[] = {"en", "de", "pt-BR", "ja"};
    // The decimal requests are the first test's LANGIDs in base 10: 1041 is 0x0411, 1031 is
    // 0x0407, 3079 is 0x0C07, 1046 is 0x0416, 2070 is 0x0816 and 1049 is 0x0419. A hex form, a
    // value too large for 16 bits, and a language name all give -1. "pt" and "pt-PT" both find
    // pt-BR, and "de-CH" finds "de".
    const RequestCase cases[] = {
        {"ja", 3},     {"JA", 3},       {"pt-BR", 2},  {"pt-br", 2},  {"pt", 2},     {"pt-PT", 2},
        {"de-CH", 1},  {"1041", 3},     {"1031", 1},   {"3079", 1},   {"1046", 2},   {"2070", 2},
        {"ru", -1},    {"1049", -1},    {"", -1},      {"0x0411", -1}, {"99999999", -1}, {"japanese", -1},
    };
    for (const RequestCase& c : cases)
        EXPECT_EQ(FindRequestedLanguage(project, 4, c.requested), c.found) << "/LANG=" << c.requested;
}

TEST(LanguageChoice, TagsOfLangIds)
{
    const struct {
        unsigned short langId;
        const char* tag;
    } cases[] = {{0x0409, "en-US"}, {0x0411, "ja-JP"}, {0x0419, "ru-RU"}, {0x0401, "ar-SA"},
                 {0x0416, "pt-BR"}, {0x2C0C, "fr"},    {0x5009, "en"}};
    // Most LANGIDs give a language-region tag, but 0x2C0C and 0x5009 give the language alone.
    for (const auto& c : cases) {
        char tag[kLanguageTagSize] = {};
        ASSERT_TRUE(LanguageTagOfLangId(c.langId, tag)) << std::hex << c.langId;
        EXPECT_STREQ(tag, c.tag);
    }
    char tag[kLanguageTagSize];
    // The invariant language and 0 have no tag, so the call returns false.
    EXPECT_FALSE(LanguageTagOfLangId(0x007F, tag));
    EXPECT_FALSE(LanguageTagOfLangId(0x0000, tag));
}

TEST(LanguageChoice, TagForms)
{
    const struct {
        const char* tag;
        bool valid;
        bool known;
    } cases[] = {
        {"en", true, true},          {"pt-BR", true, true},       {"zh-Hant-TW", true, true},
        {"es-419", true, true},      {"syr", true, false},        {"tlh", true, false},
        {"e", false, false},         {"engl", false, false},      {"en-", false, true},
        {"en_US", false, true},      {"-US", false, false},       {"en-U", false, true},
        {"en-ABCDEFGHI", false, true}, {"1en", false, false},     {"", false, false},
        {"de DE", false, true},
    };
    // Validity is about form only. "syr" and "tlh" are well formed but unknown, while "en_US",
    // "en-" and "de DE" are refused even though their language is known. A one- or four-letter
    // language, a leading digit, and a one- or nine-character region are all refused.
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidLanguageTag(c.tag), c.valid) << c.tag;
        // Knownness is asserted only for valid tags; the known column of invalid rows goes
        // unchecked.
        if (c.valid)
            EXPECT_EQ(IsKnownLanguage(c.tag), c.known) << c.tag;
    }
}

TEST(LanguageChoice, RightToLeftLanguages)
{
    for (const char* tag : {"ar", "ar-EG", "he", "HE-il", "fa", "ur-PK"})
        EXPECT_TRUE(IsRightToLeftLanguage(tag)) << tag;
    // "arn" begins with "ar" yet is not right-to-left, so the whole language subtag must match,
    // not a prefix of it. "HE-il" shows that case does not matter.
    for (const char* tag : {"en", "ja", "ru-RU", "arn", "hr"})
        EXPECT_FALSE(IsRightToLeftLanguage(tag)) << tag;
}

TEST(LanguageChoice, CatalogueEntries)
{
    char entry[kLanguageEntrySize];
    // The default language's catalogue is Translations.ini whatever its tag; every other language
    // puts its tag between "Translations." and ".ini".
    LanguageCatalogEntry("en", true, entry);
    EXPECT_STREQ(entry, "Translations.ini");
    LanguageCatalogEntry("pt-BR", false, entry);
    EXPECT_STREQ(entry, "Translations.pt-BR.ini");
    // The tag has 23 characters, so the expected entry has 40, which kLanguageEntrySize must hold
    // along with the terminator.
    LanguageCatalogEntry("zh-Hant-TWXXXXXXXXXXXXX", false, entry);
    EXPECT_STREQ(entry, "Translations.zh-Hant-TWXXXXXXXXXXXXX.ini");
}

TEST(LanguageChoice, LanguageLines)
{
    const struct {
        const char* line;
        bool ok;
        const char* tag;
        const char* catalogue;
        const char* licence;
    } cases[] = {
        {"ja,Japanese.ini", true, "ja", "Japanese.ini", nullptr},
        {"  pt-BR ,  lang\\pt-BR.ini , licence\\pt-BR.txt  ", true, "pt-BR", "lang\\pt-BR.ini", "licence\\pt-BR.txt"},
        {"de,German.ini,", true, "de", "German.ini", nullptr},
        {"ja", false, nullptr, nullptr, nullptr},
        {"ja,", false, nullptr, nullptr, nullptr},
        {"ja, a.ini, b.txt, c", false, nullptr, nullptr, nullptr},
    };
    // Fields are split at commas and trimmed of surrounding spaces. An empty third field after a
    // trailing comma leaves licence null, while a missing or empty catalogue, or a fourth field,
    // makes the line invalid.
    for (const auto& c : cases) {
        // A writable copy is made because SplitLanguageLine takes a non-const char*.
        std::string line = c.line;
        LanguageLine fields = {};
        ASSERT_EQ(SplitLanguageLine(line.data(), &fields), c.ok) << c.line;
        if (!c.ok)
            continue;
        EXPECT_STREQ(fields.tag, c.tag);
        EXPECT_STREQ(fields.catalogue, c.catalogue);
        if (c.licence)
            EXPECT_STREQ(fields.licence, c.licence);
        else
            EXPECT_EQ(fields.licence, nullptr);
    }
}

}  // namespace
