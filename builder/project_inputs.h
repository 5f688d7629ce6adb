// What an installer built from a project file holds: the project file itself as default.rvx,
// the catalogue as Translations.ini, the background images, and every [Files] source under the
// file name that the setup program will look for.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_writer.h"

namespace builder {

// Reads the project file with the setup program's parser and collects the archive's inputs,
// each with its file's time (see EntryTime), in the project's order; [Files] sources are
// marked as solid members. catalogPath empty: Translations.ini beside the
// project file. Throws BuildError naming the project line for a source that is missing or
// unreadable, a [Files] line without source or destination, a destination whose placeholders
// cannot expand, two different sources under one name when case is ignored, a missing
// catalogue, or a project file that does not begin with "RVX40".
std::vector<archive::WriterInput> CollectProjectInputs(const std::string& projectPath, const std::string& catalogPath);

// Where a source path of the project lies on this system: relative paths, with either
// separator, from projectFolder; absolute ones as they are, when this system has them.
// Throws BuildError for an absolute path of another system (C:\... on Linux).
std::string ResolveSourcePath(const std::string& source, const std::string& projectFolder);

// The entry name that a [Files] destination gives once the setup program has expanded its
// placeholders (folders end with "\", %APPNAME% is appName); empty when it cannot expand.
std::string DestinationEntryName(const std::string& destination, const std::string& appName);

}  // namespace builder
