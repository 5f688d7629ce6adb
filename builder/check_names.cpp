/*
 * Finds section and key names in a project text that the setup program would not read, and
 * suggests the known name each was most likely meant to be. FindUnknownNames walks the text line
 * by line, keeps the key list of the current section, and passes every unknown name to
 * NearestName. NearestName first maps names used by other setup tools, then picks the closest
 * known name by edit distance or a shared prefix. For string catalogs, a fixed table pairs two
 * spellings of each key: UnreadCorrectedKeys reports catalogs that give both, and AddHistoricKeys
 * rewrites a lone corrected key into its historic spelling in place.
 */
#include "builder/check_names.h"

#include <algorithm>

#include "translations/catalog_reader.h"

namespace builder {

namespace {

// Lowers only ASCII A to Z; every other byte passes unchanged.
std::string Lower(std::string text) {
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Levenshtein distance kept in a single row: diagonal carries the previous row's value at j-1
// before row[j] is overwritten. Example: "run" against "ran" needs one substitution, so the result
// is 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Names other setup tools give to what we call otherwise.
const std::pair<const char*, const char*> kOtherToolsNames[] = {
    {"registry", "SysRegString"}, {"icons", "Shortcuts"}, {"run", "Execute"},        {"ini", "INIFiles"},
    {"setup", "Global"},          {"dirs", "Files"},      {"appname", "ApplicationName"}, {"defaultdirname", "DefaultDir"},
};

// Letters and digits only, lower case: "[ Files ]" and "files" are the same name.
std::string Squeezed(const std::string& text) {
    // After lowering, only blanks and tabs are removed; every other character stays.
    std::string squeezed;
    for (char c : Lower(text)) {
        if (c != ' ' && c != '\t')
            squeezed += c;
    }
    return squeezed;
}

// Cuts the line at its first carriage return or line feed.
std::string LineContent(const std::string& line) { return line.substr(0, line.find_first_of("\r\n")); }

}  // namespace

std::string NearestName(const std::string& name, const std::vector<std::string>& known) {
    const std::string lower = Lower(name);
    // A name from another tool is offered only when its counterpart is among the known names, and
    // it matches only on the whole lower-cased name.
    for (const auto& [other, ours] : kOtherToolsNames) {
        if (lower == other && std::find(known.begin(), known.end(), ours) != known.end())
            return ours;
    }
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : known) {
        const std::string k = Lower(candidate);
        const std::size_t shorter = std::min(k.size(), lower.size());
        // Prefix match: "file" against "Files" gives a shorter length of 4, and both begin with
        // "file", so the pair counts even when the distance is too large.
        const bool prefix = shorter >= 4 && (k.compare(0, shorter, lower, 0, shorter) == 0);
        const std::size_t distance = EditDistance(lower, k);
        // The allowed distance is a third of the longer name, and at least 1. Example: "shortcut"
        // against "shortcuts" has distance 1 against a limit of 3.
        const bool close = distance <= std::max<std::size_t>(1, std::max(k.size(), lower.size()) / 3);
        // The strict < keeps the earliest candidate among equal distances; an empty result means
        // there is no suggestion.
        if ((close || prefix) && (best.empty() || distance < bestDistance)) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<UnknownName> FindUnknownNames(const std::string& text, const std::vector<std::string>& sections,
                                          const std::vector<std::pair<std::string, std::vector<std::string>>>& keys) {
    std::vector<UnknownName> found;
    const std::vector<std::string>* sectionKeys = nullptr;
    std::size_t start = 0;
    // The test number == 1 lets an empty text run the body once; the break after the last line
    // ends the loop.
    for (int number = 1; start < text.size() || number == 1; ++number) {
        const std::size_t end = text.find('\n', start);
        const std::string line = LineContent(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line[0] == '[') {
            const std::size_t close = line.find(']');
            // The name is the text between '[' and the first ']', or up to the end of the line
            // when there is no ']'.
            const std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            // Keys are checked only under a section that keys lists by its exact name; elsewhere,
            // including before any header, lines are skipped.
            sectionKeys = nullptr;
            for (const auto& [section, names] : keys) {
                if (section == name)
                    sectionKeys = &names;
            }
            // Section names compare after Squeezed, so "[ Files ]" matches "Files".
            const bool known = std::any_of(sections.begin(), sections.end(),
                                           [&](const std::string& s) { return Squeezed(s) == Squeezed(name); });
            if (!known) {
                const std::string nearest = NearestName(name, sections);
                found.push_back({number, "unknown section [" + name + "]: the setup program never reads it" +
                                             (nearest.empty() ? std::string() : "; did you mean [" + nearest + "]?")});
            }
        } else if (sectionKeys && line.find_first_not_of(" \t") != std::string::npos) {
            const std::size_t first = line.find_first_not_of(" \t");
            // The key ends at the first blank, tab or '=', so "AppName=Demo" gives "AppName"; keys
            // compare ignoring case.
            const std::size_t last = line.find_first_of(" \t=", first);
            const std::string key = line.substr(first, last == std::string::npos ? std::string::npos : last - first);
            const bool known = std::any_of(sectionKeys->begin(), sectionKeys->end(),
                                           [&](const std::string& k) { return Lower(k) == Lower(key); });
            if (!known) {
                const std::string nearest = NearestName(key, *sectionKeys);
                found.push_back({number, "unknown key " + key + ": the setup program never reads it" +
                                             (nearest.empty() ? std::string() : "; did you mean " + nearest + "?")});
            }
        }
        if (end == std::string::npos)
            break;
    }
    return found;
}

const std::vector<KeySpelling>& CorrectedKeySpellings() {
    static const std::vector<KeySpelling> spellings = {
        {"CHOOSE_DESITNATION_LOCATION", "CHOOSE_DESTINATION_LOCATION"},
        {"CHOOSEDESTINATION_PAGE_TEXT", "CHOOSE_DESTINATION_PAGE_TEXT"},
        {"STARTINSTALLATION_PAGE_TEXT", "START_INSTALLATION_PAGE_TEXT"},
        {"DO_YOU_REALY_WANT_TO_QUIT", "DO_YOU_REALLY_WANT_TO_QUIT"},
        {"UNSPECIFIED_ERROR_OCCURED", "UNSPECIFIED_ERROR_OCCURRED"},
        {"COPY_ENBEDDED_WMF_FAILED", "COPY_EMBEDDED_WMF_FAILED"},
        {"COULD_NOT_WRITE_LINE_TO_REGESTRY", "COULD_NOT_WRITE_LINE_TO_REGISTRY"},
        {"UINSTALL_PROCESS_FAILED", "UNINSTALL_PROCESS_FAILED"},
    };
    return spellings;
}

std::vector<UnknownName> UnreadCorrectedKeys(const std::string& catalog) {
    const CatalogReader reader(catalog);
    std::vector<UnknownName> unread;
    for (const KeySpelling& spelling : CorrectedKeySpellings()) {
        // Reported only when the catalog gives both spellings. The message is placed at the
        // corrected key and names where the other is given.
        if (reader.Value("Strings", spelling.historic) && reader.Value("Strings", spelling.corrected))
            unread.push_back({reader.LineOf("Strings", spelling.corrected),
                              std::string(spelling.corrected) + " is not read: the setup program reads " +
                                  spelling.historic + ", which line " +
                                  std::to_string(reader.LineOf("Strings", spelling.historic)) + " gives"});
    }
    return unread;
}

std::string AddHistoricKeys(const std::string& catalog) {
    const CatalogReader reader(catalog);
    std::vector<std::pair<int, const KeySpelling*>> renames;
    for (const KeySpelling& spelling : CorrectedKeySpellings()) {
        if (!reader.Value("Strings", spelling.historic) && reader.Value("Strings", spelling.corrected))
            renames.push_back({reader.LineOf("Strings", spelling.corrected), &spelling});
    }
    // With nothing to rename, the catalog comes back unchanged.
    if (renames.empty())
        return catalog;
    // The key is renamed in place, so every line keeps its number for the check's messages.
    std::string renamed;
    std::size_t start = 0;
    for (int number = 1; start < catalog.size(); ++number) {
        const std::size_t end = catalog.find('\n', start);
        // Each piece keeps its '\n', so joining the pieces rebuilds the text exactly, apart from
        // the renamed keys.
        std::string line = catalog.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
        start = end == std::string::npos ? catalog.size() : end + 1;
        for (const auto& [at, spelling] : renames) {
            const std::size_t key = line.find_first_not_of(" \t");
            // A rename applies only on the line where the corrected key was found. It starts at
            // the first non-blank character and spans the length of the corrected key.
            if (at == number && key != std::string::npos)
                line.replace(key, std::string(spelling->corrected).size(), spelling->historic);
        }
        renamed += line;
    }
    return renamed;
}

}  // namespace builder
