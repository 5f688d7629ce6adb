// Shell links (.lnk) read back through the shell, field by field: their bytes also hold times
// that differ from one creation to the next.
#pragma once

#include <string>

namespace testing_support {

struct ShellLinkFields {
    bool loaded;
    std::string target, arguments, workingFolder, description, iconFile;
    int iconIndex;
};

// The link's fields; loaded is false when the file is no link the shell can read. The calling
// thread must have initialised COM.
ShellLinkFields ReadShellLink(const std::string& path);

// The fields on one line, for comparisons that show what differs.
std::string Describe(const ShellLinkFields& link);

}  // namespace testing_support
