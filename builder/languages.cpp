/*
 * Reads the [Languages] lines of a project text and turns them into the catalogues an installer
 * packs and the findings a check reports. ReadProjectLanguages parses every line and keeps
 * malformed ones with their line number. PrepareLanguages and CheckLanguages each re-read that
 * list: the first keeps only usable languages after the default, and the second reports what the
 * first skipped. AddMissingKeys fills each prepared catalogue with the default's texts for the
 * keys it lacks, inserted into its first [Strings] section.
 */
#include "builder/languages.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "builder/build_error.h"
#include "builder/project_inputs.h"
#include "project/file_parser.h"
#include "translations/catalog_fallbacks.h"
#include "translations/catalog_reader.h"
#include "translations/language_choice.h"

namespace builder {

namespace {

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Compares letters without regard to case; bytes are cast to unsigned char first, as tolower
// needs.
bool SameTag(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only tells whether the file opens; nothing is read from it.
bool Readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// A path of a [Languages] line on this system; empty when it names an absolute path of another.
std::string Resolved(const std::string& path, const std::string& projectFolder) {
    // ResolveSourcePath reports an unusable path by throwing BuildError, and callers test for the
    // empty result instead.
    try {
        return ResolveSourcePath(path, projectFolder);
    } catch (const BuildError&) {
        return std::string();
    }
}

// The first line of each tag among the well-formed lines, default included.
bool FirstOfItsTag(const std::vector<ProjectLanguage>& languages, std::size_t index) {
    // Looks back only over lines before index; malformed ones, whose tag is empty, never count as
    // an earlier copy.
    for (std::size_t i = 0; i < index; ++i)
        if (languages[i].wellFormed && SameTag(languages[i].tag, languages[index].tag))
            return false;
    return true;
}

}  // namespace

std::vector<ProjectLanguage> ReadProjectLanguages(const std::string& projectText) {
    std::vector<ProjectLanguage> languages;
    CFileParser parser;
    // Text the parser cannot load yields no languages, just as a project without [Languages] does.
    if (!parser.LoadText(projectText.data(), static_cast<unsigned int>(projectText.size())))
        return languages;
    const int header = parser.GetSectionHeaderLine("Languages");
    const int count = parser.GetLineCount("Languages");
    for (int i = 0; i < count; ++i) {
        // The first call, with no buffer, gives the size to allocate. At least one byte is
        // allocated, so the buffer stays valid and zero-terminated even for size 0.
        const unsigned int size = parser.GetLine("Languages", i, nullptr, 0);
        std::vector<char> text(std::max(1u, size), '\0');
        parser.GetLine("Languages", i, text.data(), size);
        ProjectLanguage language;
        language.line = header + 2 + i;
        LanguageLine fields;
        if (SplitLanguageLine(text.data(), &fields)) {
            language.wellFormed = true;
            language.tag = fields.tag;
            language.catalogue = fields.catalogue;
            language.licence = fields.licence ? fields.licence : "";
        }
        // Malformed lines are kept with wellFormed false, so CheckLanguages can report them at
        // their line.
        languages.push_back(language);
    }
    return languages;
}

std::string DefaultLanguageCatalog(const PreparedProject& project) {
    const std::vector<ProjectLanguage> languages = ReadProjectLanguages(project.text);
    // A malformed first line gives no default catalogue, even when later lines are well formed.
    if (languages.empty() || !languages.front().wellFormed)
        return std::string();
    return Resolved(languages.front().catalogue, project.folder);
}

std::string AddMissingKeys(const std::string& catalog, const std::string& defaults) {
    const CatalogReader own(catalog);
    const CatalogReader fallback(defaults);
    std::string added;
    // Keys the catalogue already has keep its own text. A default key Title with the text Setup
    // adds Title="Setup" followed by CRLF.
    for (const std::string& key : fallback.Keys("Strings")) {
        // A language is named in its own words only.
        if (own.Value("Strings", key) || SameTag(key, kLanguageNameKey))
            continue;
        added += key + "=" + Quote(*fallback.Value("Strings", key)) + "\r\n";
    }
    if (added.empty())
        return catalog;
    // After the header of the first [Strings], which is the one read.
    std::size_t start = 0;
    // Walks the catalogue line by line, splitting at CR or LF; a CRLF pair yields an empty line in
    // between, which the blank test skips.
    while (start < catalog.size()) {
        const std::size_t end = catalog.find_first_of("\r\n", start);
        const std::size_t lineEnd = end == std::string::npos ? catalog.size() : end;
        const std::string line = catalog.substr(start, lineEnd - start);
        const std::size_t first = line.find_first_not_of(" \t");
        // A header is a line whose first non-blank byte is '[' with a ']' after it; the name
        // between, trimmed of spaces and tabs, is compared without case.
        if (first != std::string::npos && line[first] == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string::npos && close > first) {
                std::string name = line.substr(first + 1, close - first - 1);
                name.erase(0, name.find_first_not_of(" \t"));
                name.erase(name.find_last_not_of(" \t") + 1);
                if (SameTag(name, "Strings")) {
                    // The lines go right after the header line's LF, and a header on the last line
                    // without an LF gets a CRLF first. Example: a catalogue with the lines
                    // [strings] and A=x gains B="y" between them.
                    const std::size_t after = catalog.find('\n', lineEnd);
                    const std::size_t at = after == std::string::npos ? catalog.size() : after + 1;
                    const std::string separator = after == std::string::npos ? "\r\n" : "";
                    return catalog.substr(0, at) + separator + added + catalog.substr(at);
                }
            }
        }
        start = end == std::string::npos ? catalog.size() : end + 1;
    }
    // With no [Strings] header anywhere, a new section holding the added keys goes before all the
    // text.
    return "[Strings]\r\n" + added + catalog;
}

std::vector<PreparedLanguage> PrepareLanguages(const PreparedProject& project, const PreparedText& defaultCatalog,
                                               unsigned codePage) {
    const std::vector<ProjectLanguage> written = ReadProjectLanguages(project.text);
    std::vector<PreparedLanguage> languages;
    // Index 0, the default language, is left out.
    for (std::size_t i = 1; i < written.size(); ++i) {
        const ProjectLanguage& language = written[i];
        // Lines skipped here are the ones CheckLanguages reports; a tag equal to the default's is
        // skipped too, so no prepared language shares it.
        if (!language.wellFormed || !IsValidLanguageTag(language.tag.c_str()) || !FirstOfItsTag(written, i) ||
            SameTag(language.tag, written.front().tag))
            continue;
        const std::string path = Resolved(language.catalogue, project.folder);
        if (path.empty() || !Readable(path))
            continue;
        PreparedLanguage prepared;
        prepared.written = language;
        char entry[kLanguageEntrySize];
        LanguageCatalogEntry(language.tag.c_str(), false, entry);
        prepared.entry = entry;
        prepared.own = PrepareCatalog(path, codePage);
        // own stays as written, so CheckLanguages can name the keys it lacks.
        prepared.packed = AddMissingKeys(prepared.own.text, defaultCatalog.text);
        languages.push_back(prepared);
    }
    return languages;
}

std::vector<CheckFinding> CheckLanguages(const PreparedProject& project, const PreparedText& defaultCatalog,
                                         const std::vector<PreparedLanguage>& languages) {
    std::vector<CheckFinding> findings;
    const std::vector<ProjectLanguage> written = ReadProjectLanguages(project.text);
    // With no [Languages] lines there is nothing to check, not even the default catalogue's name
    // key.
    if (written.empty())
        return findings;
    auto at = [&](const ProjectLanguage& language, bool error, const std::string& message) {
        findings.push_back({error, project.name, OriginLine(project, language.line), message});
    };
    CFileParser parser;
    parser.LoadText(project.text.data(), static_cast<unsigned int>(project.text.size()));
    // Six bytes hold FALSE and its NUL; the value is then compared with TRUE exactly, case
    // included.
    char showEula[6] = "";
    parser.GetValue("Global", "ShowEULAPage", "FALSE", showEula, sizeof showEula);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const ProjectLanguage& language = written[i];
        if (!language.wellFormed) {
            at(language, true, "a [Languages] line is TAG, CATALOGUE or TAG, CATALOGUE, LICENCE");
            continue;
        }
        if (!IsValidLanguageTag(language.tag.c_str())) {
            at(language, true, "the language tag " + language.tag +
                                   " is not one (a language of two or three letters, then \"-\" and a region or "
                                   "script if needed: de, pt-BR)");
            continue;
        }
        // An unknown tag is reported but checking goes on, unlike a malformed or invalid one.
        if (!IsKnownLanguage(language.tag.c_str()))
            at(language, true, "unknown language tag " + language.tag + ": Windows has no language of that name");
        if (!FirstOfItsTag(written, i)) {
            at(language, true, "the language " + language.tag + " is listed twice");
            continue;
        }
        const std::string catalogue = Resolved(language.catalogue, project.folder);
        if (catalogue.empty() || !Readable(catalogue))
            at(language, true, "cannot read the catalogue " + language.catalogue);
        if (!language.licence.empty()) {
            const std::string licence = Resolved(language.licence, project.folder);
            if (licence.empty() || !Readable(licence))
                at(language, true, "cannot read the licence " + language.licence);
            if (std::string(showEula) != "TRUE")
                at(language, false, "the licence " + language.licence +
                                        " is never shown: [Global] ShowEULAPage is not TRUE");
        }
    }

    const CatalogReader defaults(defaultCatalog.text);
    if (written.size() > 1 && written.front().wellFormed && !defaults.Value("Strings", kLanguageNameKey))
        findings.push_back({false, defaultCatalog.name, 0,
                            std::string("[Strings] has no key ") + kLanguageNameKey + ": the language page shows " +
                                Quote(written.front().tag) + " for this language"});
    // Runs only over prepared languages, so lines left out by PrepareLanguages get no key
    // findings.
    for (const PreparedLanguage& language : languages) {
        findings.insert(findings.end(), language.own.findings.begin(), language.own.findings.end());
        const CatalogReader own(language.own.text);
        const std::string& file = language.own.name;
        if (!own.Value("Strings", kLanguageNameKey))
            findings.push_back({false, file, 0,
                                std::string("[Strings] has no key ") + kLanguageNameKey +
                                    ": the language page shows " + Quote(language.written.tag) +
                                    " for this language"});
        // Each missing default key is one warning. The language-name key is left out here because
        // it was reported once above.
        for (const std::string& key : defaults.Keys("Strings")) {
            if (own.Value("Strings", key) || SameTag(key, kLanguageNameKey))
                continue;
            findings.push_back({false, file, 0,
                                "[Strings] has no key " + key + ": the setup program shows the default language's "
                                "text " + Quote(*defaults.Value("Strings", key)) + " in its place"});
        }
    }
    return findings;
}

}  // namespace builder
