/*
 * Parses a whole INI text into a list of section names and a list of key entries, then answers
 * look-ups against those lists. The constructor splits the text into lines. Each "[...]" line
 * appends a section, and each "key=value" line after the first section becomes an Entry that
 * records its key, its value and the index of its section. Find is the one rule that Value, LineOf
 * and Keys share: it matches the first section of the given name, then the first entry of that
 * section with the given key, in both cases ignoring case.
 */
#include "translations/catalog_reader.h"

#include <algorithm>
#include <cctype>

namespace {

// Blanks are space, tab, CR, VT, FF and the 0x1A byte.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

// Drops blanks from both ends. A text made only of blanks gives "".
std::string Trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// Compares case-insensitively byte by byte. The cast to unsigned char keeps std::tolower defined
// for bytes above 0x7F.
bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips one pair of matching quotes. For example, "\"abc\"" gives "abc", while "\"abc'" and a
// lone "\"" are kept as they are.
std::string WithoutQuotes(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

CatalogReader::CatalogReader(const std::string& text)
{
    int lineNumber = 0;
    size_t start = 0;
    // Line numbers count every line end, including those of blank lines. The number therefore
    // points at the real line even after blank lines are skipped.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // CR LF is one line end, for the line numbers in messages.
        ++lineNumber;
        std::string line = Trim(text.substr(start, end - start));
        start = end + ((text.compare(end, 2, "\r\n") == 0) ? 2 : 1);
        if (line.empty()) {
            continue;
        }
        // A line that starts with "[" but has no "]" is not a section. It falls through and
        // becomes a key if it holds "=".
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close != std::string::npos && close > 0) {
                m_sections.push_back(Trim(line.substr(1, close - 1)));
                continue;
            }
        }
        size_t equals = line.find('=');
        // Lines before the first section, and lines without "=", are dropped. No comment syntax is
        // recognised, so any other line under a section that holds "=" becomes an entry.
        if (m_sections.empty() || equals == std::string::npos) {
            continue;
        }
        Entry entry;
        // An entry belongs to the most recent section. Sections that share a name keep separate
        // indexes, so Find reaches only the entries under the first of them.
        entry.section = static_cast<int>(m_sections.size()) - 1;
        entry.key = Trim(line.substr(0, equals));
        entry.value = WithoutQuotes(Trim(line.substr(equals + 1)));
        entry.line = lineNumber;
        m_entries.push_back(entry);
    }
}

const CatalogReader::Entry* CatalogReader::Find(const std::string& section, const std::string& key) const
{
    auto first = std::find_if(m_sections.begin(), m_sections.end(),
                              [&section](const std::string& name) { return EqualIgnoringCase(name, section); });
    if (first == m_sections.end()) {
        return nullptr;
    }
    int index = static_cast<int>(first - m_sections.begin());
    for (const Entry& entry : m_entries) {
        if (entry.section == index && EqualIgnoringCase(entry.key, key)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<std::string> CatalogReader::Value(const std::string& section, const std::string& key) const
{
    const Entry* entry = Find(section, key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return entry->value;
}

int CatalogReader::LineOf(const std::string& section, const std::string& key) const
{
    const Entry* entry = Find(section, key);
    return entry != nullptr ? entry->line : 0;
}

std::vector<std::string> CatalogReader::Keys(const std::string& section) const
{
    std::vector<std::string> keys;
    for (const Entry& entry : m_entries) {
        // An entry is listed only when a look-up would return that very entry. Later repeats of a
        // key, in any case, are therefore left out, and so are the keys under a later section of
        // the same name. For example, "Name" followed by "NAME" lists only "Name".
        if (Find(section, entry.key) == &entry) {
            keys.push_back(entry.key);
        }
    }
    return keys;
}
