// The project check: reads a project file, and optionally its message catalogue, by the setup
// program's own rules (the same parser, placeholder table and format rule) and reports what
// would fail or surprise the setup author at install time. Errors stop an installation;
// warnings point at text that the setup program reads differently than it looks.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace builder {

struct CheckFinding {
    bool error;            // false: a warning
    std::string file;      // the project file or the catalogue, as named by the caller
    int line;              // one-based; 0 when the finding concerns the whole file
    std::string message;
};

struct CheckInput {
    std::string projectName;
    std::string projectText;
    std::string catalogName;
    std::optional<std::string> catalogText;  // nullopt: the catalogue is not checked
    // The catalogues of the project's other languages, name and text: checked as the catalogue
    // is, except for the keys they lack, which the default's catalogue fills (builder/languages.h).
    std::vector<std::pair<std::string, std::string>> languageCatalogs;
};

// Every finding, in the order of the checks.
std::vector<CheckFinding> CheckProjectText(const CheckInput& input);

// "FILE:LINE: error: MESSAGE".
std::string FormatFinding(const CheckFinding& finding);

struct PreparedProject;

// The [Global], [Background] and [Branding] settings and every action line exactly as the setup
// program reads them, each with its line: in origin's file when the text is origin's (a
// [Files] line expanded from a folder or wildcard carries the line it was written on), else in
// the text.
void PrintProjectSettings(const std::string& projectText, std::ostream& out, const PreparedProject* origin = nullptr);

// "check PROJECT.rvx [--catalog FILE] [--codepage N] [--print]" (args after "check"): the
// project as build would pack it (see PrepareProject). Findings go to err, the --print listing
// to out. Exit code 0 without errors, 1 with errors, 2 for bad usage.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

struct PreparedProject;
struct PreparedText;
struct PreparedLanguage;

// The check that "build" runs first, of the project, its default catalogue and the catalogues
// of its other languages. Prints the findings to err and returns false when there are errors.
bool CheckForBuild(const PreparedProject& project, const PreparedText& catalog,
                   const std::vector<PreparedLanguage>& languages, std::ostream& err);

// The catalogue build packs when none is given: that of the default language of [Languages],
// else Translations.ini beside the project file, or "" (the built-in English one) when there
// is none.
std::string DefaultCatalog(const PreparedProject& project);

// A --codepage value: a Windows code page number such as 1252 or 932.
bool ParseCodePage(const std::string& text, unsigned* codePage);

}  // namespace builder
