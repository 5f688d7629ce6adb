// Checks, at build time, what would make the finished installer fail on the user's machine:
// the project file and the catalogue missing, a project file the setup program will not load,
// a product file or background image named in the project but absent from the archive, and
// placeholders that cannot expand. The project file is read by the setup program's rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_names.h"

namespace builder {

// The project file's text, looked up as the setup program looks it up.
class ProjectText {
public:
    explicit ProjectText(std::string text) : m_text(std::move(text)) {}

    // The setup program loads only files that begin with "RVX40".
    bool HasSignature() const;
    // A key's value; nullopt when the section or the key is missing (the reader's default
    // then applies); an empty string for a key written without a value.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // The lines of a list section, without their line ends.
    std::vector<std::string> Lines(const std::string& section) const;

private:
    std::size_t FindSectionBody(const std::string& section) const;

    std::string m_text;
};

// text with its placeholders replaced as far as the build can know them: every folder by a
// stand-in folder ending in "\", %APPNAME% by appName, %% by %. nullopt when text holds a "%"
// that starts no known placeholder, which makes the whole line fail to expand on install.
// %MAINDIR% counts as unknown when allowMainDir is false (before the destination is chosen).
std::optional<std::string> ExpandAtBuildTime(const std::string& text, const std::string& appName,
                                             bool allowMainDir = true);

// The file name and extension of a Windows path: what follows its last "\" or "/" (or its
// drive colon), never splitting a double-byte character.
std::string FileNamePart(const std::string& path, archive::LeadByteTest leadBytes);

// Returns one message per problem; entryNames are the names the archive will hold.
std::vector<std::string> CheckProject(const std::string& projectText, const std::vector<std::string>& entryNames,
                                      archive::LeadByteTest leadBytes);

}  // namespace builder
