#include "builder/check_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/unicode_text.h"

namespace builder {
namespace check_rules {

namespace {

struct StandIns {
    std::string appName;
    bool mainDirKnown;
    const CatalogReader* texts;
};

// Values that stand in for the machine's folders at build time; only %APPNAME% is known, and
// a project text is the default language's (a key it lacks is reported on its own).
int StandInValue(PlaceholderId id, const char* key, char* value, void* context)
{
    const StandIns* standIns = static_cast<const StandIns*>(context);
    std::string text = "C:\\Folder";
    if (id == PLACEHOLDER_TEXT) {
        text = ProjectTextStandIn(standIns->texts, key);
        snprintf(value, kProjectTextSize, "%s", text.c_str());
        return 1;
    } else if (id == PLACEHOLDER_PERCENT) {
        text = "%";
    } else if (id == PLACEHOLDER_APPNAME) {
        text = standIns->appName;
    } else if (id == PLACEHOLDER_SOURCEDRIVE) {
        text = "C:";
    } else if (id == PLACEHOLDER_MAINDIR && !standIns->mainDirKnown) {
        return 0;
    } else if (id == PLACEHOLDER_MAINDIR || id == PLACEHOLDER_SOURCEDIR) {
        text += "\\";  // as the setup program's own values end
    }
    snprintf(value, kPlaceholderValueSize, "%s", text.c_str());
    return 1;
}

// The folders of a typical installation of Windows, in which DefaultDir is judged as the setup
// program judges the destination: the system folders that none may take, and the users folder.
const char* TypicalFolder(PlaceholderId id)
{
    switch (id) {
    case PLACEHOLDER_PROGRAMFILES:
        return "C:\\Program Files";
    case PLACEHOLDER_PROGRAMFILESX86:
        return "C:\\Program Files (x86)";
    case PLACEHOLDER_WINDOWS:
        return "C:\\Windows";
    case PLACEHOLDER_SYSTEM:
        return "C:\\Windows\\System32";
    case PLACEHOLDER_SYSTEMX86:
        return "C:\\Windows\\SysWOW64";
    case PLACEHOLDER_COMMONAPPDATA:
        return "C:\\ProgramData";
    case PLACEHOLDER_COMMONPROGRAMS:
        return "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
    case PLACEHOLDER_COMMONDESKTOP:
        return "C:\\Users\\Public\\Desktop";
    case PLACEHOLDER_LOCALAPPDATA:
        return "C:\\Users\\User\\AppData\\Local";
    case PLACEHOLDER_PROGRAMS:
        return "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    case PLACEHOLDER_STARTUP:
        return "C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    case PLACEHOLDER_DESKTOP:
        return "C:\\Users\\User\\Desktop";
    case PLACEHOLDER_MYDOCUMENTS:
        return "C:\\Users\\User\\Documents";
    case PLACEHOLDER_TEMP:
        return "C:\\Users\\User\\AppData\\Local\\Temp";
    case PLACEHOLDER_SOURCEDIR:
        return "D:\\Setup\\";
    case PLACEHOLDER_SOURCEDRIVE:
        return "D:";
    default:
        return nullptr;
    }
}

const PlaceholderId kSystemFolderPlaceholders[] = {PLACEHOLDER_PROGRAMFILES, PLACEHOLDER_PROGRAMFILESX86,
                                                   PLACEHOLDER_WINDOWS,      PLACEHOLDER_SYSTEM,
                                                   PLACEHOLDER_SYSTEMX86,    PLACEHOLDER_COMMONAPPDATA};
const char kTypicalUsersFolder[] = "C:\\Users";

int TypicalFolderValue(PlaceholderId id, const char*, char* value, void* context)
{
    const char* text = id == PLACEHOLDER_PERCENT   ? "%"
                       : id == PLACEHOLDER_APPNAME ? static_cast<const std::string*>(context)->c_str()
                                                   : TypicalFolder(id);
    if (!text) {
        return 0;
    }
    snprintf(value, kPlaceholderValueSize, "%s", text);
    return 1;
}

// What is wrong with the "%" at offset at of text.
std::string DescribeBadPercent(const std::string& text, size_t at)
{
    if (MatchPlaceholder(text.c_str() + at) == PLACEHOLDER_MAINDIR) {
        return "it uses %MAINDIR%, which has no value until the user has chosen the destination folder";
    }
    if (text.compare(at, sizeof kTextPlaceholderStart - 1, kTextPlaceholderStart) == 0) {
        return "its %TEXT: is no %TEXT:KEY% (a KEY of 1 to 64 letters A-Z and a-z, digits and \"_\", then \"%\")";
    }
    size_t close = text.find('%', at + 1);
    std::string name = close == std::string::npos ? std::string() : text.substr(at, close - at + 1);
    bool looksLikeName = name.size() > 2 && name.find_first_not_of(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", 1) == name.size() - 1;
    if (!looksLikeName) {
        return "it holds a \"%\" that starts no placeholder (write \"%%\" for a percent sign)";
    }
    PlaceholderId upper = MatchPlaceholder(Upper(name).c_str());
    if (upper != PLACEHOLDER_COUNT && Upper(name) == PlaceholderName(upper)) {
        return "placeholder names are upper case: " + name + " must be written " + PlaceholderName(upper);
    }
    return "it holds the unknown placeholder " + name + " (known are " + KnownPlaceholderList() + " and %%)";
}

}  // namespace

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool IsBlankLine(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// The lines of the file as the setup program sees them: split at LF, each cut at its first CR,
// and nothing after the first NUL.
std::vector<std::string> PhysicalLines(const std::string& text)
{
    std::string visible = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = visible.find('\n', start);
        std::string line = visible.substr(start, end == std::string::npos ? std::string::npos : end - start);
        lines.push_back(line.substr(0, line.find('\r')));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

// The fields of a line as the installation steps split it; empty when a field is missing.
std::vector<std::string> LineFields(const std::string& line, int count)
{
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    std::vector<char*> fields(count);
    if (!SplitFields(text.data(), fields.data(), count)) {
        return {};
    }
    return std::vector<std::string>(fields.begin(), fields.end());
}

// "12", "-3", "+4": a whole decimal number as the leading-integer rule reads it completely.
bool IsWholeNumber(const std::string& text)
{
    size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    return digits < text.size() && text.find_first_not_of("0123456789", digits) == std::string::npos;
}

std::string KnownPlaceholderList()
{
    std::string list;
    for (int id = PLACEHOLDER_PROGRAMFILES; id < PLACEHOLDER_COUNT; ++id) {
        list += (list.empty() ? "" : ", ") + std::string(PlaceholderName(static_cast<PlaceholderId>(id)));
    }
    return list;
}

// How the setup program judges DefaultDir, written as text, as the destination on a typical
// installation of Windows; DESTINATION_NOT_FULL_PATH when it cannot be expanded there.
DestinationVerdict JudgeTypicalDestination(const std::string& defaultDir, const std::string& appName)
{
    char* typical = ExpandPlaceholdersWith(defaultDir.c_str(), TypicalFolderValue,
                                           const_cast<std::string*>(&appName), nullptr);
    if (typical == nullptr) {
        return DESTINATION_NOT_FULL_PATH;
    }
    const char* systemFolders[sizeof kSystemFolderPlaceholders / sizeof kSystemFolderPlaceholders[0]];
    for (size_t i = 0; i < sizeof systemFolders / sizeof systemFolders[0]; ++i) {
        systemFolders[i] = TypicalFolder(kSystemFolderPlaceholders[i]);
    }
    const DestinationVerdict verdict =
        JudgeDestination(typical, systemFolders, sizeof systemFolders / sizeof systemFolders[0], kTypicalUsersFolder);
    free(typical);
    return verdict;
}

std::string ProjectTextStandIn(const CatalogReader* texts, const std::string& key)
{
    std::optional<std::string> text = texts ? texts->Value("Strings", key) : std::nullopt;
    if (!text)
        return "Text";
    std::string shown = text->substr(0, Utf8CutPoint(text->data(), text->size(), kProjectTextSize - 1));
    std::replace(shown.begin(), shown.end(), '|', '\n');
    return shown;
}

Expansion ExpandWithStandIns(const std::string& text, const std::string& appName, bool mainDirKnown,
                             const CatalogReader* texts)
{
    StandIns standIns{appName, mainDirKnown, texts};
    size_t failedAt = 0;
    char* result = ExpandPlaceholdersWith(text.c_str(), StandInValue, &standIns, &failedAt);
    if (result == nullptr) {
        return {false, std::string(), DescribeBadPercent(text, failedAt)};
    }
    std::string expanded = result;
    free(result);
    return {true, expanded, std::string()};
}

// The first placeholder written in text that wanted accepts ("%%" included), or "" for none.
std::string FirstPlaceholder(const std::string& text, bool (*wanted)(PlaceholderId))
{
    PlaceholderId id = FindPlaceholder(text.c_str(), wanted);
    return id == PLACEHOLDER_COUNT ? std::string() : PlaceholderName(id);
}

// Why the setup program refuses to record path, with the stand-ins for the machine's folders;
// empty when it records it (normalised, as the uninstaller finds it).
std::string UnrecordablePath(const std::string& path)
{
    std::vector<char> normal(path.begin(), path.end());
    normal.push_back('\0');
    switch (NormalizeInstallPath(normal.data())) {
    case PATH_REVERSIBLE:
        return std::string();
    case PATH_RELATIVE:
        return Quoted(path) + " is not a full path (X:\\... or \\\\server\\share\\..., or a placeholder for "
               "a folder): it would depend on the folder the setup program happens to run in, and the "
               "uninstaller could not find it";
    case PATH_ROOT:
        return Quoted(path) + " names a drive or share root, which no installation creates or removes";
    case PATH_BAD_LEVEL:
        break;
    }
    return Quoted(path) + " has a level of dots and blanks only, or a character that no file name holds "
           "(* ? \" < > | :)";
}

// The current user's own Start menu, startup and desktop folders.
bool IsCurrentUserShortcutFolder(PlaceholderId id)
{
    return id == PLACEHOLDER_PROGRAMS || id == PLACEHOLDER_DESKTOP || id == PLACEHOLDER_STARTUP;
}

// Every folder of the current user's own.
bool PlaceholderIsCurrentUserFolder(PlaceholderId id)
{
    return IsCurrentUserShortcutFolder(id) || id == PLACEHOLDER_MYDOCUMENTS || id == PLACEHOLDER_LOCALAPPDATA;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

// Whether text uses a placeholder for a folder (or for a file in one, %UNINSTALLER%), which may
// hold a blank on the user's machine.
bool HasFolderPlaceholder(const std::string& text)
{
    for (int id = PLACEHOLDER_PROGRAMFILES; id < PLACEHOLDER_COUNT; ++id) {
        PlaceholderId placeholder = static_cast<PlaceholderId>(id);
        if ((PlaceholderIsFolder(placeholder) || placeholder == PLACEHOLDER_UNINSTALLER) &&
            text.find(PlaceholderName(placeholder)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace check_rules
}  // namespace builder
