// The languages a project ships ([Languages], docs/languages.md): one catalogue each, the first
// line the default language, whose catalogue is packed as Translations.ini as every installer's
// is; each other one as Translations.TAG.ini, with the default's texts for the keys it lacks,
// so that the setup program and the uninstaller find every key in the one catalogue they read.
#pragma once

#include <string>
#include <vector>

#include "builder/check.h"
#include "builder/prepared_project.h"

namespace builder {

// A [Languages] line as written.
struct ProjectLanguage {
    std::string tag;
    std::string catalogue;
    std::string licence;  // empty when the line names none
    int line = 0;         // one-based, in the prepared project's text
    bool wellFormed = false;  // TAG, CATALOGUE[, LICENCE]; tag and catalogue are empty otherwise
};

// Every [Languages] line of a project text, in order.
std::vector<ProjectLanguage> ReadProjectLanguages(const std::string& projectText);

// The catalogue of the project's default language (its first [Languages] line), resolved from
// the project's folder; empty when the project has no [Languages].
std::string DefaultLanguageCatalog(const PreparedProject& project);

struct PreparedLanguage {
    ProjectLanguage written;
    std::string entry;      // Translations.TAG.ini
    PreparedText own;       // the catalogue as the author wrote it, prepared
    std::string packed;     // own's text and the default's texts for the keys it lacks
};

// Each language after the default with its catalogue prepared (see PrepareCatalog). Lines that
// are not well formed, repeat a tag or name a catalogue that cannot be read are left out;
// CheckLanguages reports them.
std::vector<PreparedLanguage> PrepareLanguages(const PreparedProject& project, const PreparedText& defaultCatalog,
                                               unsigned codePage);

// catalog with a line KEY="TEXT" for each key of defaults' [Strings] that it lacks, at the start
// of its [Strings] section (a section that follows it would not be read).
std::string AddMissingKeys(const std::string& catalog, const std::string& defaults);

// What the [Languages] lines hold wrong (form, tag, repeated tags, files that cannot be read,
// a licence without the licence page), and each key that a language's catalogue lacks, with the
// text the setup program shows in its place.
std::vector<CheckFinding> CheckLanguages(const PreparedProject& project, const PreparedText& defaultCatalog,
                                         const std::vector<PreparedLanguage>& languages);

}  // namespace builder
