// Reads a catalogue (an INI text) by the rules of the system's private-profile reader, so the
// builder can check catalogues on Linux and find what the setup program will find: lines end
// at CR or LF; section and key names match without regard to case; blanks around names and
// values are dropped; a value in matching quotes loses them; a line without "=" holds no key;
// only the first section of a name is searched, and the first of several equal keys wins.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CatalogReader {
public:
    explicit CatalogReader(const std::string& text);

    // The value of key in section; nullopt when either is missing.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // One-based line number of the line the value comes from; 0 when it is missing.
    int LineOf(const std::string& section, const std::string& key) const;
    // The keys of section that a look-up finds, in file order: each spelling once, as first
    // written.
    std::vector<std::string> Keys(const std::string& section) const;

private:
    struct Entry {
        int section;  // index of the section in file order
        std::string key;
        std::string value;
        int line;
    };

    const Entry* Find(const std::string& section, const std::string& key) const;

    std::vector<std::string> m_sections;
    std::vector<Entry> m_entries;
};
