/*
 * Checks a project text against the entry names an archive will hold and returns one readable
 * message per problem. CheckProject wraps the text in ProjectText, whose Value and Lines find a
 * section by the first "[name]" in the text. ExpandAtBuildTime replaces placeholders as far as the
 * build knows them, and FileNamePart cuts paths down to names that HasEntry compares. The
 * catalogue and signature are checked first, and without the signature nothing more is checked.
 * After that come ApplicationName, DefaultDir, the background images and every action-section
 * line, with [Files] destinations compared against the entries.
 */
#include "builder/project_check.h"

#include <cstring>

namespace builder {

namespace {

const char* const kProjectFile = "default.rvx";
const char* const kCatalogue = "Translations.ini";

// Folder placeholders get a "\" after their value; the values are the machine's, unknown here.
const char* const kFolderPlaceholders[] = {"%PROGRAMFILES%", "%WINDOWS%",     "%MAINDIR%", "%PROGRAMS%",
                                           "%STARTUP%",      "%SYSTEM%",      "%DESKTOP%", "%MYDOCUMENTS%",
                                           "%TEMP%",         "%SOURCEDIR%",   "%SOURCEDRIVE%"};

// Every list section whose lines pass through the placeholder expansion on install.
const char* const kActionSections[] = {"Files",      "Shortcuts",    "INIFiles",        "SysRegInt",
                                       "SysRegString", "SysRegUninstall", "RegisterDlls", "Execute"};

// at must not pass text's end, because std::string::compare throws std::out_of_range then; callers
// pass the position of a '%' they found.
bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

// A linear scan that leaves the comparison to archive::CompareEntryNames, so case and double-byte
// rules match the archive's own.
bool HasEntry(const std::vector<std::string>& names, const std::string& name, archive::LeadByteTest leadBytes) {
    for (const std::string& n : names) {
        if (archive::CompareEntryNames(n.c_str(), name.c_str(), leadBytes) == 0)
            return true;
    }
    return false;
}

}  // namespace

bool ProjectText::HasSignature() const { return m_text.compare(0, 5, "RVX40") == 0; }

// Where the section's lines begin: the line feed that ends its header line (the first
// occurrence of "[name]" anywhere wins); npos when the header or that line feed is missing.
std::size_t ProjectText::FindSectionBody(const std::string& section) const {
    // Any occurrence counts, even one inside a value on an earlier line.
    const std::size_t header = m_text.find("[" + section + "]");
    if (header == std::string::npos)
        return std::string::npos;
    // A header on the last line with no line feed after it yields npos, so the section reads as
    // missing.
    return m_text.find('\n', header);
}

std::optional<std::string> ProjectText::Value(const std::string& section, const std::string& key) const {
    const std::size_t body = FindSectionBody(section);
    if (body == std::string::npos)
        return std::nullopt;
    // The region ends at the next "[" anywhere after the header, not only at a header line, so
    // keys after such a "[" are not found.
    const std::size_t regionEnd = std::min(m_text.find('[', body), m_text.size());
    // Searching for "\n" plus the key means the key must start a line. For key "Bitmap", a line
    // "BitmapX=1" matches here, and the check below rejects it because 'X' is neither ' ' nor '='.
    for (std::size_t at = m_text.find("\n" + key, body); at < regionEnd; at = m_text.find("\n" + key, at + 1)) {
        const std::size_t afterKey = at + 1 + key.size();
        if (afterKey >= m_text.size() || (m_text[afterKey] != ' ' && m_text[afterKey] != '='))
            continue;  // only a prefix of a longer key
        // The value stops before "\r" or "\n", so CRLF text gives no trailing carriage return.
        const std::size_t lineEnd = std::min(m_text.find_first_of("\r\n", afterKey), m_text.size());
        const std::size_t equals = m_text.find('=', afterKey);
        // A '=' found only on a later line also lands here, so "Key" alone on its line reads as
        // empty.
        if (equals >= lineEnd)
            return std::string();
        // Every run of spaces and '=' is skipped, so "Key = = x" gives "x"; trailing spaces stay
        // in the value.
        const std::size_t value = m_text.find_first_not_of(" =", equals);
        if (value >= lineEnd)
            return std::string();
        return m_text.substr(value, lineEnd - value);
    }
    return std::nullopt;
}

std::vector<std::string> ProjectText::Lines(const std::string& section) const {
    std::vector<std::string> lines;
    std::size_t lineFeed = FindSectionBody(section);
    while (lineFeed != std::string::npos) {
        const std::size_t start = lineFeed + 1;
        // Listing stops at a line starting with "[" or at the end of the text; a final line feed
        // adds no empty line.
        if (start >= m_text.size() || m_text[start] == '[')
            break;
        const std::size_t end = std::min(m_text.find_first_of("\r\n", start), m_text.size());
        lines.push_back(m_text.substr(start, end - start));
        lineFeed = m_text.find('\n', start);
    }
    return lines;
}

std::optional<std::string> ExpandAtBuildTime(const std::string& text, const std::string& appName,
                                             bool allowMainDir) {
    std::string result;
    std::size_t at = 0;
    // Every '%' must start "%%", "%APPNAME%" or a folder placeholder, otherwise the whole text
    // fails. For example, "%MAINDIR%app.exe" becomes "X:\Folder\app.exe".
    for (std::size_t percent = text.find('%'); percent != std::string::npos; percent = text.find('%', at)) {
        result.append(text, at, percent - at);
        if (StartsWith(text, percent, "%%")) {
            result += '%';
            at = percent + 2;
            continue;
        }
        if (StartsWith(text, percent, "%APPNAME%")) {
            result += appName;
            at = percent + 9;
            continue;
        }
        const char* folder = nullptr;
        for (const char* name : kFolderPlaceholders) {
            if (StartsWith(text, percent, name) && (allowMainDir || std::strcmp(name, "%MAINDIR%") != 0))
                folder = name;
        }
        if (!folder)
            return std::nullopt;
        // The fixed folder ends in "\", so FileNamePart later separates it from the name that
        // follows.
        result += "X:\\Folder\\";
        at = percent + std::strlen(folder);
    }
    result.append(text, at, std::string::npos);
    return result;
}

std::string FileNamePart(const std::string& path, archive::LeadByteTest leadBytes) {
    // A drive colon counts as a separator: "C:setup.ini" gives "setup.ini".
    std::size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // Skipping the trail byte keeps a double-byte character whose second byte is 0x5C from
        // being taken as a "\".
        if (leadBytes && leadBytes(c) && i + 1 < path.size())
            ++i;  // the trail byte may look like a "\"
        else if (c == '\\' || c == '/')
            start = i + 1;
    }
    return path.substr(start);
}

std::vector<std::string> CheckProject(const std::string& projectText, const std::vector<std::string>& entryNames,
                                      archive::LeadByteTest leadBytes) {
    std::vector<std::string> problems;
    // The catalogue is checked before the signature, so its absence is reported even when the
    // project fails to load.
    if (!HasEntry(entryNames, kCatalogue, leadBytes))
        problems.push_back(std::string("the archive holds no ") + kCatalogue + "; the setup program cannot start");
    const ProjectText project(projectText);
    if (!project.HasSignature()) {
        problems.push_back(std::string(kProjectFile) + " does not begin with RVX40; the setup program will not load it");
        return problems;
    }

    // An empty name is still used for the %APPNAME% expansions below.
    const std::string appName = project.Value("Global", "ApplicationName").value_or("");
    if (appName.empty())
        problems.push_back("[Global] ApplicationName is missing or empty; the setup program stops at once");
    // A missing DefaultDir is taken as "C:\", and %MAINDIR% is refused because the destination is
    // not yet chosen.
    if (!ExpandAtBuildTime(project.Value("Global", "DefaultDir").value_or("C:\\"), appName, false))
        problems.push_back("[Global] DefaultDir has a placeholder that cannot expand before the destination is chosen");

    // Only the exact text "TRUE" enables the images; "True" does not.
    if (project.Value("Background", "UseBackground").value_or("FALSE") == "TRUE") {
        for (const char* key : {"Bitmap", "Metafile"}) {
            const std::string value = project.Value("Background", key).value_or("");
            const std::string entry = FileNamePart(value, leadBytes);
            if (!value.empty() && !HasEntry(entryNames, entry, leadBytes))
                problems.push_back(std::string("[Background] ") + key + " names " + entry + ", which the archive does not hold");
        }
    }

    for (const char* section : kActionSections) {
        const std::vector<std::string> lines = project.Lines(section);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Line numbers count within the section's own lines, starting at 1.
            const std::string where = std::string("[") + section + "] line " + std::to_string(i + 1) + " '" + lines[i] + "': ";
            const std::optional<std::string> expanded = ExpandAtBuildTime(lines[i], appName);
            if (!expanded) {
                problems.push_back(where + "a placeholder cannot expand");
                continue;
            }
            if (std::strcmp(section, "Files") != 0)
                continue;
            // The destination is whatever follows the first comma, less leading spaces.
            // "%SOURCEDIR%a.dll, %SYSTEM%a.dll" expands to a destination of "X:\Folder\a.dll", and
            // the entry looked for is "a.dll".
            const std::size_t comma = expanded->find(',');
            const std::size_t destination =
                comma == std::string::npos ? std::string::npos : expanded->find_first_not_of(' ', comma + 1);
            if (destination == std::string::npos) {
                problems.push_back(where + "no destination after a comma");
                continue;
            }
            const std::string entry = FileNamePart(expanded->substr(destination), leadBytes);
            // A destination ending in "\" or "/" leaves an empty name.
            if (entry.empty())
                problems.push_back(where + "the destination names no file");
            else if (!HasEntry(entryNames, entry, leadBytes))
                problems.push_back(where + "the archive holds no file " + entry);
        }
    }
    return problems;
}

}  // namespace builder
