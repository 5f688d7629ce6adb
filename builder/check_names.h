// Names a setup author gets wrong: section and key names the setup program never reads
// (a typo, or a name from another setup tool), and catalogue keys written in corrected spelling.
#pragma once

#include <string>
#include <vector>

namespace builder {

// The known name closest to name (letters compared without regard to case): within a few edits,
// or one of them beginning the other, or the name another setup tool uses for the same thing
// ("Registry", "Icons", "Run"). Empty when none is close.
std::string NearestName(const std::string& name, const std::vector<std::string>& known);

struct UnknownName {
    int line;             // one-based
    std::string message;  // "unknown section [Shortcut]: ...; did you mean [Shortcuts]?"
};

// Section headers (a line that begins with "[") that name no known section, and key lines of
// the key sections whose key is none of that section's keys. A name that differs from a known
// one only in case or blanks is left to the checks that say so.
std::vector<UnknownName> FindUnknownNames(const std::string& text, const std::vector<std::string>& sections,
                                          const std::vector<std::pair<std::string, std::vector<std::string>>>& keys);

// The catalogue keys the program reads under their historic spelling, with the corrected one.
struct KeySpelling {
    const char* historic;   // the key the setup program looks up
    const char* corrected;  // the same key spelled right
};
const std::vector<KeySpelling>& CorrectedKeySpellings();

// The catalogue text with every key of [Strings] that is given only in its corrected spelling
// renamed to the historic one, which the setup program looks up.
std::string AddHistoricKeys(const std::string& catalog);

// Keys of [Strings] given in both spellings: the corrected one is never read. Each as its
// one-based line and a message.
std::vector<UnknownName> UnreadCorrectedKeys(const std::string& catalog);

}  // namespace builder
