// The project's own texts in each language (%TEXT:KEY%): where the setup program takes them, that
// the default language's catalogue has each, and that each language's text fits where it goes.
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

namespace {

// Where a line of an action section takes a project text. The line is split after its
// placeholders are expanded, so a text that holds a comma moves the fields after it: only the
// last field takes one.
struct TextField {
    const char* section;
    int fieldCount;  // fields split at commas; 0: the registry's "path=data", data being field 1
    struct {
        int field;  // counted from 0; -1: none
        const char* name;
        const char* refused;  // characters its text cannot hold ("|" is a line break), and why
        const char* why;
    } takes[2];
};

// The characters a text in a shortcut's name cannot hold ("\\" makes a folder of what is before
// it).
const char kNotInNames[] = "/:*?\"<>|";
const char kNotInNamesWhy[] = "which no file name holds (\"|\" is a line break)";

const TextField kTextFields[] = {
    {"Shortcuts", 7, {{0, "the shortcut's name", kNotInNames, kNotInNamesWhy},
                      {4, "the shortcut's description", "", nullptr}}},
    {"INIFiles", 4, {{3, "the INI value", "|", "a line break, which would end the INI file's line there"},
                     {-1, nullptr, "", nullptr}}},
    {"SysRegString", 0, {{1, "the registry value's data", "", nullptr}, {-1, nullptr, "", nullptr}}},
};

const char kWhere[] = "the setup program puts a text of the language in only where the user reads it: a "
                      "shortcut's name and description ([Shortcuts] fields 1 and 5), an INI value ([INIFiles] "
                      "field 4) and a registry text's data ([SysRegString] after \"=\"); ";

// Every well-formed %TEXT:KEY% of text, with its offset, read as the expansion reads it ("%%"
// before "TEXT:" makes no placeholder).
std::vector<std::pair<std::string, size_t>> TextUses(const std::string& text)
{
    std::vector<std::pair<std::string, size_t>> uses;
    for (size_t from = 0; from < text.size();) {
        size_t offset = 0;
        const PlaceholderId id = FindPlaceholder(text.c_str() + from, nullptr, &offset);
        if (id == PLACEHOLDER_COUNT)
            break;
        size_t length = 0;
        MatchPlaceholder(text.c_str() + from + offset, &length);
        if (id == PLACEHOLDER_TEXT) {
            const size_t start = sizeof kTextPlaceholderStart - 1;
            uses.push_back({text.substr(from + offset + start, length - start - 1), from + offset});
        }
        from += offset + length;
    }
    return uses;
}

// The field of a line that offset at lies in, as the setup program splits it (see TextField).
int FieldAt(const std::string& line, size_t at, int fieldCount)
{
    if (fieldCount == 0) {
        const size_t equals = line.find('=');
        return equals != std::string::npos && at > equals ? 1 : 0;
    }
    const int commas = static_cast<int>(std::count(line.begin(), line.begin() + static_cast<long>(at), ','));
    return std::min(commas, fieldCount - 1);
}

}  // namespace

void ProjectChecker::CheckProjectTexts()
{
    // [Global], [Background] and [Branding] take none: the product has one name (its identity
    // and its uninstall entry are made of it), one folder and one set of version texts.
    const std::pair<const char*, std::vector<const char*>> keySections[] = {
        {"Global", std::vector<const char*>(std::begin(kGlobalKeys), std::end(kGlobalKeys))},
        {"Background", std::vector<const char*>(std::begin(kBackgroundKeys), std::end(kBackgroundKeys))},
        {"Branding", std::vector<const char*>(kBrandingKeys, kBrandingKeys + std::size(kBrandingKeys))},
    };
    for (const auto& [section, keys] : keySections) {
        for (const char* key : keys) {
            if (!HasKey(section, key) || ReadValue(section, key, "").find(kTextPlaceholderStart) == std::string::npos)
                continue;
            const std::string what = "[" + std::string(section) + "] " + key;
            Error(ValueLine(section, key),
                  what + " holds %TEXT:, which the setup program never expands here: " + kWhere +
                      (std::string(key) == "ApplicationName"
                           ? "the product has one name in every language, of which its identity (AppId), its "
                             "folder and its uninstall entry are made; give the captions (SETUP_CAPTION, "
                             "UNINSTALL_CAPTION) and DisplayName their words in each catalogue instead"
                           : "this value stays the same in every language"));
        }
    }
    for (const char* section : kListSections) {
        const TextField* fields = nullptr;
        for (const TextField& candidate : kTextFields)
            if (strcmp(candidate.section, section) == 0)
                fields = &candidate;
        const std::vector<std::string> lines = SectionLines(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int number = EntryLine(section, static_cast<int>(i));
            for (const auto& [key, at] : TextUses(lines[i])) {
                const int field = fields ? FieldAt(lines[i], at, fields->fieldCount) : -1;
                const auto* taken = !fields                             ? nullptr
                                    : field == fields->takes[0].field ? &fields->takes[0]
                                    : field == fields->takes[1].field ? &fields->takes[1]
                                                                       : nullptr;
                if (!taken) {
                    Error(number, "[" + std::string(section) + "] line uses %TEXT:" + key + "% where it stays the "
                                  "same in every language: " + kWhere + "the names by which the product, its "
                                  "uninstaller and its later versions find what it installs (files, folders, "
                                  "programs, INI files, sections and keys, registry keys and value names) are the "
                                  "same in every language");
                    continue;
                }
                const bool lastField = fields->fieldCount == 0 || field == fields->fieldCount - 1;
                CheckProjectText(number, key, taken->name, lastField, taken->refused, taken->why);
            }
        }
    }
}

// An error when the default language's catalogue lacks key (the other languages' catalogues that
// lack it show the default's text, and the languages' check says so), or when a language's text
// does not fit where it goes: a text in a field that a comma ends holds no comma, a shortcut's
// name no character that no file name holds, and an INI value no line break.
void ProjectChecker::CheckProjectText(int line, const std::string& key, const char* where, bool lastField,
                                      const char* refused, const char* why)
{
    if (!m_defaultTexts)
        return;
    const std::string use = "%TEXT:" + key + "% in " + where;
    if (!m_defaultTexts->Value("Strings", key)) {
        Error(line, use + ": the default language's catalogue " + m_input.catalogName + " has no key " + key +
                        " in [Strings]; add it there (and to each language's catalogue), or the setup program "
                        "puts in " + Quoted(key));
        return;
    }
    std::vector<std::pair<std::string, const std::string*>> catalogues = {{m_input.catalogName, &*m_input.catalogText}};
    for (const auto& [name, text] : m_input.languageCatalogs)
        catalogues.push_back({name, &text});
    for (const auto& [file, text] : catalogues) {
        const CatalogReader reader(*text);
        const std::optional<std::string> value = reader.Value("Strings", key);
        if (!value)
            continue;
        const std::string source = key + " of " + file + " (line " + std::to_string(reader.LineOf("Strings", key)) + ")";
        if (!lastField && value->find(',') != std::string::npos) {
            Error(line, use + ": " + source + " holds a \",\", and the setup program splits the line at commas "
                              "after it has put the text in, so the fields after it would move");
        }
        const size_t bad = value->find_first_of(refused);
        if (bad != std::string::npos) {
            Error(line, use + ": " + source + " holds " + Quoted(value->substr(bad, 1)) + ", " + why);
        }
    }
}

}  // namespace check_rules
}  // namespace builder
