/*
 * Turns one [FileTypes] line into the [SysRegString] lines that register a file type below a given
 * root, and spots hand-written registry lines that a [FileTypes] line would write.
 * FileTypeRegistryLines splits and checks the six fields, returning the first error with no lines.
 * It then writes the extension's value, the ProgID's description, an optional DefaultIcon and the
 * open command with the shell's arguments escaped. Both functions quote kForm, so each message
 * shows the same layout.
 */
#include "builder/file_types.h"

#include <cctype>
#include <vector>

#include "actions/action_lines.h"

namespace builder {

namespace {

const char kForm[] = ".ext, ProgID, description, icon file, icon index, open command";

bool IsDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A name that can stand as a key level: not empty, no blank, "/", "\", "=" or ",".
bool IsKeyName(const std::string& name) {
    // These names become key levels in the built lines, where "/" separates levels and "=" starts
    // the value, so neither may appear in them.
    return !name.empty() && name.find_first_of(" \t/\\=,") == std::string::npos;
}

// "%1" and "%*" written "%%1" and "%%*"; placeholders and "%%" stay.
std::string EscapeShellArguments(const std::string& command) {
    // Example: "%MAINDIR%notes.exe" "%1" becomes "%MAINDIR%notes.exe" "%%1"; an existing "%%" is
    // kept as two characters, and "%*" becomes "%%*".
    std::string escaped;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        // At the end next is '\0', so a trailing lone "%" falls to the placeholder branch, which
        // copies it as it is.
        const char next = i + 1 < command.size() ? command[i + 1] : '\0';
        if (c != '%') {
            escaped += c;
        } else if (next == '%') {
            escaped += "%%";
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(next)) || next == '*') {
            escaped += "%%";
            escaped += next;
            ++i;
        } else {
            // A placeholder: copied whole, so that a digit after its closing "%" stays a digit.
            const std::size_t end = command.find('%', i + 1);
            // Example: in "%MAINDIR%1.exe" the placeholder ends at its second "%", so the "1"
            // after it is copied and not read as "%1"; an unclosed placeholder copies the rest of
            // the command.
            const std::size_t stop = end == std::string::npos ? command.size() : end + 1;
            escaped += command.substr(i, stop - i);
            i = stop - 1;
        }
    }
    return escaped;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

FileTypeLines FileTypeRegistryLines(const std::string& line, const std::string& root) {
    // SplitFields works on a writable, NUL-terminated buffer and leaves pointers into it, so the
    // line is copied and terminated first.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    char* fields[6];
    if (!SplitFields(text.data(), fields, 6))
        return {{}, std::string("a [FileTypes] line has six fields: ") + kForm};
    std::vector<std::string> field(fields, fields + 6);
    // Trailing blanks are cut from the first five fields only; the open command keeps its own. An
    // all-blank field becomes empty, because npos + 1 wraps to 0, and the checks below then catch
    // it.
    for (std::size_t i = 0; i < 5; ++i)
        field[i].erase(field[i].find_last_not_of(" \t") + 1);
    const std::string& extension = field[0];
    const std::string& progId = field[1];
    // A lone "." fails the length check.
    if (extension.size() < 2 || extension[0] != '.' || !IsKeyName(extension))
        return {{}, "the extension " + extension + " must begin with \".\" and hold no blank, \"/\", \"\\\", \"=\" or \",\""};
    // An empty ProgID fails IsKeyName before progId[0] is read.
    if (!IsKeyName(progId) || progId[0] == '.')
        return {{}, "the ProgID " + progId + " must not begin with \".\" and hold no blank, \"/\", \"\\\", \"=\" or \",\" "
                    "(such as Vendor.Product.Document)"};
    if (field[2].empty())
        return {{}, "the file type needs a description, which Explorer shows as its type"};
    if (!field[4].empty() && !IsDigits(field[4]))
        return {{}, "the icon index " + field[4] + " must be a number (0 for the file's first icon)"};
    // A file with no index, or an index with no file, is refused; both empty writes no DefaultIcon
    // line.
    if (field[3].empty() != field[4].empty())
        return {{}, "give the icon file and its index together, or neither"};
    const std::string classes = root + "/Software/Classes/";
    FileTypeLines result;
    // Example: root HKEY_LOCAL_MACHINE and ".abc, Vendor.Product.Document, ..." give
    // "HKEY_LOCAL_MACHINE/Software/Classes/.abc/=Vendor.Product.Document" first, followed by the
    // description, icon and command lines.
    result.lines.push_back(classes + extension + "/=" + progId);
    result.lines.push_back(classes + progId + "/=" + field[2]);
    if (!field[3].empty())
        result.lines.push_back(classes + progId + "/DefaultIcon/=" + field[3] + "," + field[4]);
    result.lines.push_back(classes + progId + "/shell/open/command/=" + EscapeShellArguments(field[5]));
    return result;
}

std::string HandWrittenFileTypeHint(const std::string& registryLine) {
    // With no "=" the whole line is taken as the path; lowering it lets key names match in any
    // case.
    const std::size_t equals = registryLine.find('=');
    const std::string path = Lower(registryLine.substr(0, equals));
    std::string below;
    for (const char* classes : {"hkey_classes_root/", "hkey_local_machine/software/classes/",
                                "hkey_current_user/software/classes/"}) {
        if (path.compare(0, std::string(classes).size(), classes) == 0)
            below = path.substr(std::string(classes).size());
    }
    // Example: "HKEY_CURRENT_USER/Software/Classes/.abc/=x" leaves ".abc/" below the prefix, so
    // the hint is given. A path under none of the three prefixes leaves below empty and gets no
    // hint.
    const bool extension = !below.empty() && below[0] == '.';
    const bool command = below.find("/shell/open/command/") != std::string::npos;
    if (!extension && !command)
        return std::string();
    return std::string("a file type written by hand: write it as one [FileTypes] line, ") + kForm +
           " (.qxn, Quarrix.Notes.Document, Quarrix Notes document, %MAINDIR%notes.exe, 0, \"%MAINDIR%notes.exe\" "
           "\"%1\"), which registers it per machine or per user, tells Explorer, and at uninstall leaves the type to "
           "another product that took it over since";
}

}  // namespace builder
