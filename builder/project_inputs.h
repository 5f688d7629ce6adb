// What an installer built from a project file holds: the project file itself as default.rvx,
// the catalogue as Translations.ini, the background images, and every [Files] source under the
// file name that the setup program will look for.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_writer.h"

namespace builder {

struct PreparedProject;
struct PreparedText;
struct PreparedLanguage;

// Files written for one build, beside a given path, and removed when this ends.
class ScratchFiles {
public:
    explicit ScratchFiles(const std::string& beside);
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // A new file holding text; its path. Throws BuildError.
    std::string Write(const std::string& text);

private:
    std::string m_beside;
    std::vector<std::string> m_paths;
};

// Reads the prepared project with the setup program's parser and collects the archive's inputs
// (the project file as WithoutSources makes it, the catalogues and licences of the other
// languages after the default's catalogue), each with its file's time (see EntryTime; to the
// second for all but the product's files), in the project's order; the project file and the
// catalogues are held in the directory, [Files] sources are marked as solid members. A project
// or catalogue text that differs from its file is written to a scratch file and given the
// project file's time. Throws BuildError naming
// the project line for a source that is missing or unreadable, a [Files] line without source or
// destination, a destination whose placeholders cannot expand, two different sources under one
// name when case is ignored, or a project that does not begin with "RVX40".
std::vector<archive::WriterInput> CollectProjectInputs(const PreparedProject& project, const PreparedText& catalog,
                                                       const std::vector<PreparedLanguage>& languages,
                                                       ScratchFiles* scratch);

// Where a source path of the project lies on this system: relative paths, with either
// separator, from projectFolder; absolute ones as they are, when this system has them.
// Throws BuildError for an absolute path of another system (C:\... on Linux).
std::string ResolveSourcePath(const std::string& source, const std::string& projectFolder);

// The names the setup program looks a [Files] destination up by, once it has expanded its
// placeholders (%APPNAME% is appName): the path below its leading placeholder (see
// MakeEntryPath), tried first, and the file name. file is empty when the destination cannot
// expand, path when it gives none.
// A [Files] line's source, without blanks around it, and destination, from the first non-blank
// after the first comma to the end of the line; false when there is no comma.
bool SplitFilesLine(const std::string& line, std::string* source, std::string* destination);

// The project's text as the setup program gets it: each [Files] line without its source, which
// only the builder reads (the setup program finds a line's entry by its destination alone), so
// that the line keeps its task mark, if any, then "," and the destination as written. Other
// lines, and a [Files] line without a comma, stay as they are.
std::string WithoutSources(const std::string& text);

// True when a [Files] destination as written names a folder to create: it ends with "\" or
// "/", or with a folder placeholder, which the setup program expands with one.
bool IsFolderDestination(const std::string& destination);

struct DestinationNames {
    std::string file;
    std::string path;
};
DestinationNames NamesOfDestination(const std::string& destination, const std::string& appName);

// The files a project installs: each [Files] destination that names a file, as written, with the
// names the setup program looks it up by. Lines the build would refuse are left out.
struct FileDestination {
    DestinationNames names;
    std::string destination;
};
std::vector<FileDestination> FileDestinations(const std::string& projectText);

// Where each of the entries is installed: the destinations, as written and joined by ", ", of
// the entries that the setup program finds for them (by path first, then by file name); an
// empty text for an entry that is installed nowhere.
std::vector<std::string> InstalledPaths(const std::vector<FileDestination>& destinations,
                                        const std::vector<std::string>& entryNames);

// A [Files] line's file: its names and its source, written so that one file has one spelling.
struct EntryRequest {
    DestinationNames names;
    std::string source;
};

// The entry name of each request. A file is packed under its file name, as archives always
// held it, unless another source shares that file name: then under its path, so that files of
// one name in different folders are different entries. Empty, with the indices of two
// requests that the setup program could not tell apart in *conflict, when no naming works.
std::vector<std::string> AssignEntryNames(const std::vector<EntryRequest>& requests, std::pair<int, int>* conflict);

}  // namespace builder
