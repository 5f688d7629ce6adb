// The [FileTypes] section: a file type registered for the product, one per line:
//
//     .ext, ProgID, description, icon file, icon index, open command
//
// The builder writes it as the [SysRegString] lines that register the type under
// Software/Classes of HKEY_LOCAL_MACHINE (HKEY_CURRENT_USER for InstallScope = PerUser; the
// per-user choice of Ask moves it there when it runs), so the setup program installs, records
// and uninstalls it as any other value it writes: each value goes at uninstall only while it
// still holds what this installation wrote, so a type another product took over since stays.
#pragma once

#include <string>
#include <vector>

namespace builder {

struct FileTypeLines {
    std::vector<std::string> lines;  // [SysRegString] lines, in order
    std::string error;               // why the line cannot be registered; lines is empty then
};

// One [FileTypes] line as written (placeholders not expanded) into its registry lines, below
// root ("HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"). In the open command "%1" (any digit) and
// "%*" are the shell's, written "%%1" for the setup program; other "%" begin placeholders.
FileTypeLines FileTypeRegistryLines(const std::string& line, const std::string& root);

// The right [FileTypes] form for a [SysRegString] line that writes by hand what that section
// writes: a value of a "Software/Classes" key (or one of HKEY_CLASSES_ROOT) named like ".ext"
// or ending in "shell/open/command"; empty for any other line.
std::string HandWrittenFileTypeHint(const std::string& registryLine);

}  // namespace builder
