// The project as the builder packs it, made from the file an author wrote, less its comments
// and blank lines, with %ESTIMATEDSIZE% replaced by its value: every [Files] line
// whose source names a folder or a wildcard expanded into one line per file (and per empty
// folder), and a text saved as UTF-8 or UTF-16 converted to the code page the setup program
// reads it in. check checks and prints this text, and build packs it as default.rvx; a file
// that needs neither is packed byte for byte as it stands.
#pragma once

#include <string>
#include <vector>

#include "builder/check.h"

namespace builder {

struct PreparedText {
    std::string name;     // the file as named by the caller, for messages
    std::string text;     // what the setup program gets
    bool rewritten = false;  // text differs from the file's bytes
    std::vector<CheckFinding> findings;  // errors found on the way, at lines of the file
};

struct PreparedProject : PreparedText {
    std::string folder;             // where relative sources are resolved from
    std::string sourceText;         // the lines of text before conversion: where sources are read from
    std::vector<int> origin;        // for each line of text, zero-based, its line in the file, one-based
};

// Replaced by the builder, wherever it stands, with the installed size in KB: the bytes of
// every [Files] source, rounded up (an uninstall entry's EstimatedSize).
inline constexpr char kEstimatedSizePlaceholder[] = "%ESTIMATEDSIZE%";

// Comments (lines that begin with ";", blanks before it allowed) and blank lines are left out,
// except the first line. Throws BuildError when the file cannot be read.
PreparedProject PrepareProject(const std::string& path, unsigned codePage);

// The catalogue, converted like a project file; path empty: the built-in English catalogue.
// Throws BuildError when the file cannot be read.
PreparedText PrepareCatalog(const std::string& path, unsigned codePage);

// The line of the file that a line of the prepared text (one-based) comes from.
int OriginLine(const PreparedProject& project, int line);

// One [Files] line expanded: its source a folder (every file below it, and every empty folder,
// keeping the tree under the destination folder) or a wildcard in its last part (every
// matching file in that folder and the folders below it; "*" alone takes the empty folders too,
// as a folder source does), in name order.
struct FilesLineExpansion {
    std::vector<std::string> lines;  // the line itself when there is nothing to expand
    std::string error;               // why the line cannot be expanded; lines is empty then
};
FilesLineExpansion ExpandFilesLine(const std::string& line, const std::string& projectFolder);

// "*" and "?" against a file name, letters compared without regard to case as Windows does.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

}  // namespace builder
