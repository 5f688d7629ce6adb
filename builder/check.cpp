#include "builder/check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "actions/action_lines.h"
#include "archive/archive_writer.h"
#include "builder/branding.h"
#include "builder/build_error.h"
#include "builder/check_names.h"
#include "builder/file_types.h"
#include "builder/prepared_project.h"
#include "builder/project_inputs.h"
#include "builder/shared_registry_keys.h"
#include "builder/text_encoding.h"
#include "common/destination_rules.h"
#include "common/path_rules.h"
#include "project/architecture.h"
#include "project/file_parser.h"
#include "project/install_scope.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"
#include "project/tasks.h"
#include "translations/catalog_fallbacks.h"
#include "translations/catalog_reader.h"
#include "translations/safe_format.h"
#include "uninstall/installation_record.h"

namespace builder {

namespace {

const char* const kListSections[] = {"Tasks",        "Files",        "Shortcuts",   "INIFiles",
                                     "SysRegUninstall", "SysRegInt", "SysRegString", "Environment",
                                     "RegisterDlls", "Execute",      "KeepOnUpgrade"};
const char* const kGlobalKeys[] = {"ApplicationName", "DefaultDir", "AllowChangeInstallDir", "ShowEULAPage",
                                   "EULAFile", "InstallScope", "Architecture", "AppId", "AppVersion",
                                   "AllowDowngrade"};
const char* const kBackgroundKeys[] = {"UseBackground", "TopColor", "BottomColor",
                                       "Bitmap",        "BitmapPlacement", "Metafile"};

// Buffers the setup program reads settings into, NUL included.
const unsigned int kFlagBuffer = 6;
const unsigned int kColourBuffer = 7;
const unsigned int kPathBuffer = 260;
const size_t kAppNameLength = kAppNameSize - 1;
const size_t kCatalogTextLength = 2000;

// How the setup program shows a catalogue text. The uninstaller has no project file: it expands
// only UNINSTALL_CAPTION, with the product's name that the installation recorded.
enum class Shown {
    AsLookedUp,              // placeholders stay as written
    Expanded,                // placeholders are expanded
    AsLookedUpThenExpanded,  // the Next label: as looked up when the dialog opens, expanded later
};

// Catalogue keys the program asks for. formatArguments: how many names a format text is filled
// with (-1: shown as it stands). beforeDestination: an expanded text is first shown before the
// destination folder is chosen, when %MAINDIR% has no value.
struct CatalogKey {
    const char* key;
    int formatArguments;
    Shown shown;
    bool beforeDestination;
};

const CatalogKey kCatalogKeys[] = {
    {"WELCOME", -1, Shown::AsLookedUp, false},
    {"SETUP_CAPTION", -1, Shown::Expanded, true},
    {"BACK", -1, Shown::AsLookedUp, false},
    {"NEXT", -1, Shown::AsLookedUpThenExpanded, true},
    {"BROWSE", -1, Shown::AsLookedUp, false},
    {"DESTINATION_FOLDER", -1, Shown::AsLookedUp, false},
    {"CANCEL", -1, Shown::AsLookedUp, false},
    {"WELCOME_PAGE_TEXT", -1, Shown::Expanded, true},
    {"EULA", -1, Shown::AsLookedUp, false},
    {"ACCEPT", -1, Shown::Expanded, true},
    {"EULA_PAGE_TEXT", -1, Shown::Expanded, true},
    {"EULA_BOX_TEXT", -1, Shown::Expanded, true},
    {"CHOOSE_INSTALL_SCOPE", -1, Shown::AsLookedUp, false},
    {"INSTALL_SCOPE_PAGE_TEXT", -1, Shown::Expanded, true},
    {"INSTALL_FOR_ALL_USERS", -1, Shown::AsLookedUp, false},
    {"INSTALL_FOR_CURRENT_USER", -1, Shown::AsLookedUp, false},
    {"CHOOSE_DESITNATION_LOCATION", -1, Shown::AsLookedUp, false},
    {"CHOOSEDESTINATION_PAGE_TEXT", -1, Shown::Expanded, true},
    {"SPACE_REQUIRED", 1, Shown::AsLookedUp, false},
    {"SPACE_AVAILABLE", 1, Shown::AsLookedUp, false},
    {"NOT_ENOUGH_SPACE", 2, Shown::AsLookedUp, false},
    {"SELECT_DIRECTORY", -1, Shown::AsLookedUp, false},
    {"PLEASE_ENTER_PATH_TO_INSTALL_DIR", -1, Shown::AsLookedUp, false},
    {"START_INSTALLATION", -1, Shown::AsLookedUp, false},
    {"STARTINSTALLATION_PAGE_TEXT", -1, Shown::Expanded, false},
    {"READY_DESTINATION", -1, Shown::Expanded, false},
    {"INSTALL", -1, Shown::Expanded, false},
    {"INSTALLING", -1, Shown::AsLookedUp, false},
    {"INSTALLING_PAGE_TEXT", -1, Shown::Expanded, false},
    {"PROGRESS", -1, Shown::AsLookedUp, false},
    {"COPYING_FILES", -1, Shown::AsLookedUp, false},
    {"INSTALL_PROGRESS", -1, Shown::AsLookedUp, false},
    {"COPYING_FILE", -1, Shown::AsLookedUp, false},
    {"FINALIZING", -1, Shown::AsLookedUp, false},
    {"FINISH", -1, Shown::Expanded, false},
    {"FINISHED", -1, Shown::AsLookedUp, false},
    {"PROGRAM_WAS_SUCCESSFULLY_INSTALLED", -1, Shown::Expanded, false},
    {"INSTALL_TITLE", -1, Shown::AsLookedUp, false},
    {"DO_YOU_REALY_WANT_TO_QUIT", -1, Shown::AsLookedUp, false},
    {"FAILED_TO_CREATE_UNINSTALL_EXE", -1, Shown::AsLookedUp, false},
    {"ERROR", -1, Shown::AsLookedUp, false},
    {"DISK_IS_FULL", -1, Shown::AsLookedUp, false},
    {"INSTALLATION_FILE_IS_CORRUPT", -1, Shown::AsLookedUp, false},
    {"INSTALLER_DAMAGED", -1, Shown::AsLookedUp, false},
    {"UNSPECIFIED_ERROR_OCCURED", -1, Shown::AsLookedUp, false},
    {"NO_APP_NAME_DEFINED", -1, Shown::AsLookedUp, false},
    {"NEEDS_64BIT_WINDOWS", -1, Shown::AsLookedUp, false},
    {"CREATE_TEMP_BITMAP_FAILED", -1, Shown::AsLookedUp, false},
    {"COPY_EMBEDDED_BITMAP_FAILED", -1, Shown::AsLookedUp, false},
    {"CREATE_TEMP_WMF_FAILED", -1, Shown::AsLookedUp, false},
    {"COPY_ENBEDDED_WMF_FAILED", -1, Shown::AsLookedUp, false},
    {"COULD_NOT_CREATE_SHORTCUT", 2, Shown::AsLookedUp, false},
    {"COULD_NOT_CREATE_SHORTCUT_DIR_PATH", 1, Shown::AsLookedUp, false},
    {"COULD_NOT_CREATE_INI_FILE_DIR_PATH", 1, Shown::AsLookedUp, false},
    {"COULD_NOT_CREATE_INI_FILE", 1, Shown::AsLookedUp, false},
    {"COULD_NOT_WRITE_TO_INI_FILE", 1, Shown::AsLookedUp, false},
    {"COULD_NOT_WRITE_LINE_TO_REGESTRY", 1, Shown::AsLookedUp, false},
    {"COULD_NOT_EXECUTE_FILE", 1, Shown::AsLookedUp, false},
    {"DESTINATION_IS_A_LINK", 1, Shown::AsLookedUp, false},
    {"DESTINATION_NOT_PROTECTED", 1, Shown::AsLookedUp, false},
    {"INVALID_APP_ID", -1, Shown::AsLookedUp, false},
    {"INVALID_APP_VERSION", -1, Shown::AsLookedUp, false},
    {"NEWER_VERSION_INSTALLED", 2, Shown::AsLookedUp, false},
    {"INSTALLED_IN_OTHER_FOLDER", 1, Shown::AsLookedUp, false},
    {"INSTALLED_FOR_ALL_USERS", 1, Shown::AsLookedUp, false},
    {"INSTALLED_FOR_CURRENT_USER", 1, Shown::AsLookedUp, false},
    {"UPGRADE_FOUND", 1, Shown::AsLookedUp, false},
    {"REINSTALL_FOUND", -1, Shown::Expanded, false},
    {"INSTALLATION_FOUND", -1, Shown::Expanded, false},
    {"UNINSTALL_TITLE", -1, Shown::AsLookedUp, false},
    {"UNINSTALL_CAPTION", -1, Shown::Expanded, true},
    {"YOU_ARE_ABOUT_TO_UNINSTALL", -1, Shown::AsLookedUp, false},
    {"PLEASE_WAIT_WHILE_UNINSTALLING", -1, Shown::AsLookedUp, false},
    {"UNINSTALLATION_IS_NOW_FINISHED", -1, Shown::AsLookedUp, false},
    {"COULD_NOT_FIND_UNINSTALL_LOG_FILE", -1, Shown::AsLookedUp, false},
    {"UINSTALL_PROCESS_FAILED", -1, Shown::AsLookedUp, false},
    {"FOLDER_CONTAINS_NEW_FILES_OR_SUBFOLDERS", 1, Shown::AsLookedUp, false},
    {"FOLDER_CONTAINS_LOCKED_FILES_OR_SUBFOLDERS", 1, Shown::AsLookedUp, false},
    {"DELETING_INSTALLED_FILES_AND_FOLDERS", -1, Shown::AsLookedUp, false},
    {"LAUNCH_PRODUCT", -1, Shown::Expanded, false},
    {"EMBEDDED_FILE_NOT_FOUND", 1, Shown::AsLookedUp, false},
    {"FILE_IN_USE", 1, Shown::AsLookedUp, false},
    {"PATH_TOO_LONG", 1, Shown::AsLookedUp, false},
    {"ACCESS_DENIED", 1, Shown::AsLookedUp, false},
    {"FILE_NOT_WRITTEN", 1, Shown::AsLookedUp, false},
    {"NEW_FILES_IN_FOLDER", 1, Shown::AsLookedUp, false},
    {"UNINSTALL_FROM", 1, Shown::AsLookedUp, false},
    {"FILE_IN_USE_UNINSTALL", 1, Shown::AsLookedUp, false},
    {"SKIP", -1, Shown::AsLookedUp, false},
    {"NOT_REMOVED", 1, Shown::AsLookedUp, false},
    {"REMOVED_AT_RESTART", 1, Shown::AsLookedUp, false},
    {"FOLDERS_KEPT", 1, Shown::AsLookedUp, false},
    {"UNINSTALL_FINISHED_AT_RESTART", -1, Shown::AsLookedUp, false},
    {"INSTALLATION_CANCELLED", -1, Shown::Expanded, false},
    {"INSTALLATION_FAILED", -1, Shown::Expanded, false},
    {"DRIVE_MISSING", 1, Shown::AsLookedUp, false},
    {"DRIVE_NOT_READY", 1, Shown::AsLookedUp, false},
    {"SPACE_DRIVE_NOT_AVAILABLE", -1, Shown::AsLookedUp, false},
};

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

struct StandIns {
    std::string appName;
    bool mainDirKnown;
};

// Values that stand in for the machine's folders at build time; only %APPNAME% is known.
int StandInValue(PlaceholderId id, char* value, void* context)
{
    const StandIns* standIns = static_cast<const StandIns*>(context);
    std::string text = "C:\\Folder";
    if (id == PLACEHOLDER_PERCENT) {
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

int TypicalFolderValue(PlaceholderId id, char* value, void* context)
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

struct Expansion {
    bool ok;
    std::string text;     // the expanded text when ok
    std::string problem;  // why it failed otherwise
};

// What is wrong with the "%" at offset at of text.
std::string DescribeBadPercent(const std::string& text, size_t at)
{
    if (MatchPlaceholder(text.c_str() + at) == PLACEHOLDER_MAINDIR) {
        return "it uses %MAINDIR%, which has no value until the user has chosen the destination folder";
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

Expansion ExpandWithStandIns(const std::string& text, const std::string& appName, bool mainDirKnown)
{
    StandIns standIns{appName, mainDirKnown};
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
std::string FirstPlaceholder(const std::string& text, bool (*wanted)(PlaceholderId) = nullptr)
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

// Whether text uses a placeholder for a folder, which may hold a blank on the user's machine.
bool HasFolderPlaceholder(const std::string& text)
{
    for (int id = PLACEHOLDER_PROGRAMFILES; id < PLACEHOLDER_COUNT; ++id) {
        PlaceholderId placeholder = static_cast<PlaceholderId>(id);
        if (PlaceholderIsFolder(placeholder) && text.find(PlaceholderName(placeholder)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ReadFile(const std::string& path, std::string* text);

class ProjectChecker {
public:
    explicit ProjectChecker(const CheckInput& input)
        : m_input(input), m_lines(PhysicalLines(input.projectText))
    {
    }

    std::vector<CheckFinding> Run()
    {
        if (m_parser.LoadText(m_input.projectText.data(),
                              static_cast<unsigned int>(m_input.projectText.size())) != 1) {
            Error(1, "the file does not begin with \"RVX40\" (in capitals, after at most a UTF-8 byte order mark): "
                     "the setup program refuses to load it and stops with \"Failed to load default.rvx.\"");
        } else {
            CheckNul();
            CheckHeaders();
            CheckTasks();
            CheckUnknownNames();
            CheckKeySection("Global", kGlobalKeys, std::size(kGlobalKeys));
            CheckKeySection("Background", kBackgroundKeys, std::size(kBackgroundKeys));
            CheckKeySection("Branding", kBrandingKeys, std::size(kBrandingKeys));
            CheckInstallScope();
            CheckArchitecture();
            CheckGlobal();
            CheckIdentity();
            CheckBackground();
            CheckFiles();
            CheckShortcuts();
            CheckIniFiles();
            CheckUninstallKeys();
            CheckRegistryValues("SysRegInt");
            CheckRegistryValues("SysRegString");
            CheckEnvironment();
            CheckPlainLines("RegisterDlls", "the DLL cannot be loaded and the installation stops");
            CheckPlainLines("KeepOnUpgrade", "it keeps nothing", "the line keeps nothing");
            CheckDllMachines();
            CheckExecuteLines();
            CheckLicenceFile();
        }
        if (m_input.catalogText) {
            CheckCatalog();
        }
        return m_findings;
    }

private:
    void Add(bool error, const std::string& file, int line, const std::string& message)
    {
        m_findings.push_back({error, file, line, message});
    }
    void Error(int line, const std::string& message) { Add(true, m_input.projectName, line, message); }
    void Warning(int line, const std::string& message) { Add(false, m_input.projectName, line, message); }

    // One-based line numbers; 0 when missing.
    int HeaderLine(const char* section) const { return m_parser.GetSectionHeaderLine(section) + 1; }
    int ValueLine(const char* section, const char* key) const { return m_parser.GetValueLine(section, key) + 1; }
    int EntryLine(const char* section, int index) const { return HeaderLine(section) + 1 + index; }

    bool HasKey(const char* section, const char* key) const { return ValueLine(section, key) != 0; }

    // The value as the setup program reads it into a buffer of bufferSize bytes (0: any length).
    std::string ReadValue(const char* section, const char* key, const char* defaultValue,
                          unsigned int bufferSize = 0) const
    {
        if (bufferSize == 0) {
            bufferSize = std::max(1u, m_parser.GetValue(section, key, defaultValue, nullptr, 0));
        }
        std::vector<char> buffer(bufferSize, '\0');
        m_parser.GetValue(section, key, defaultValue, buffer.data(), bufferSize);
        return buffer.data();
    }

    std::vector<std::string> SectionLines(const char* section) const
    {
        std::vector<std::string> lines;
        int count = m_parser.GetLineCount(section);
        for (int i = 0; i < count; ++i) {
            unsigned int size = m_parser.GetLine(section, i, nullptr, 0);
            std::vector<char> line(std::max(1u, size), '\0');
            m_parser.GetLine(section, i, line.data(), size);
            // A task's line is checked as the setup program reads it once the task is chosen.
            const char* name = nullptr;
            size_t length = 0;
            lines.push_back(line.data() + TaskMark(line.data(), &name, &length));
        }
        return lines;
    }

    // [Tasks]: each declaration, and each action line marked for a task that [Tasks] declares.
    void CheckTasks()
    {
        std::vector<std::string> declared;
        const std::vector<std::string> lines = SectionLines("Tasks");
        for (size_t i = 0; i < lines.size(); ++i) {
            const int number = EntryLine("Tasks", static_cast<int>(i));
            std::vector<char> text(lines[i].begin(), lines[i].end());
            text.push_back('\0');
            TaskDeclaration task;
            if (!SplitTaskLine(text.data(), &task)) {
                Error(number, "a [Tasks] line is \"name, CATALOGUE_KEY, TRUE|FALSE\": the name of 1 to 32 letters, "
                              "digits, \"_\" and \"-\", the catalogue key of its check box's text, and TRUE when the "
                              "box starts checked; the setup program leaves this task out");
                continue;
            }
            const std::string third = lines[i].substr(lines[i].find_last_of(',') + 1);
            if (!task.checked && third.find("FALSE") == std::string::npos) {
                Warning(number, "the third field is neither TRUE nor FALSE: the task starts unchecked");
            }
            if (std::any_of(declared.begin(), declared.end(),
                            [&task](const std::string& name) { return EqualIgnoringCase(name, task.name); })) {
                Error(number, std::string("the task ") + task.name + " is declared twice");
            }
            declared.push_back(task.name);
            m_taskKeys.push_back(task.textKey);
        }
        for (const char* section : kListSections) {
            const int count = m_parser.GetLineCount(section);
            for (int i = 0; i < count; ++i) {
                const unsigned int size = m_parser.GetLine(section, i, nullptr, 0);
                std::vector<char> line(std::max(1u, size), '\0');
                m_parser.GetLine(section, i, line.data(), size);
                const char* name = nullptr;
                size_t length = 0;
                if (!TaskMark(line.data(), &name, &length)) {
                    continue;
                }
                const std::string task(name, length);
                if (std::string(section) == "Tasks") {
                    Error(EntryLine(section, i), "a [Tasks] line cannot itself run only for a task");
                } else if (std::none_of(declared.begin(), declared.end(),
                                        [&task](const std::string& name) { return EqualIgnoringCase(name, task); })) {
                    Error(EntryLine(section, i), "the line runs only for the task " + task +
                                                     ", which [Tasks] does not declare: the setup program reads "
                                                     "\"{" + task + "}\" as part of the line, which then fails");
                }
            }
        }
    }

    // Reports a line whose placeholders cannot be expanded; the expansion otherwise.
    Expansion ExpandEntry(const char* section, int line, const std::string& text, const std::string& consequence)
    {
        Expansion expansion = ExpandWithStandIns(text, m_appName, true);
        if (!expansion.ok) {
            Error(line, "[" + std::string(section) + "] line cannot be expanded: " + expansion.problem + "; " +
                            consequence);
        }
        return expansion;
    }

    bool ReportBlankEntry(const char* section, int line, const std::string& text, const std::string& consequence)
    {
        if (!IsBlankLine(text)) {
            return false;
        }
        Error(line, "empty line in [" + std::string(section) + "]: every line up to the next section is an entry, "
                    "an empty one too; " + consequence);
        return true;
    }

    void CheckNul()
    {
        size_t nul = m_input.projectText.find('\0');
        if (nul != std::string::npos) {
            int line = static_cast<int>(std::count(m_input.projectText.begin(), m_input.projectText.begin() + nul, '\n')) + 1;
            Warning(line, "the file holds a NUL byte here; the setup program reads nothing after it");
        }
    }

    void CheckHeaders()
    {
        std::vector<std::string> sections(std::begin(kListSections), std::end(kListSections));
        sections.insert(sections.begin(), {"Global", "Background"});
        for (const std::string& section : sections) {
            std::string header = "[" + section + "]";
            std::vector<int> proper;
            for (size_t i = 0; i < m_lines.size(); ++i) {
                if (m_lines[i].compare(0, header.size(), header) == 0) {
                    proper.push_back(static_cast<int>(i));
                }
            }
            int first = m_parser.GetSectionHeaderLine(section.c_str());
            if (first < 0) {
                CheckMisspeltHeader(section);
                continue;
            }
            size_t start = m_lines[first].find_first_not_of(" \t");
            bool indented = start != std::string::npos && m_lines[first].compare(start, header.size(), header) == 0;
            auto later = std::upper_bound(proper.begin(), proper.end(), first);
            if (!indented && (proper.empty() || proper.front() != first)) {
                std::string where = later == proper.end() ? std::string()
                                                          : " (the header on line " + std::to_string(*later + 1) +
                                                                " and the lines below it are ignored)";
                Warning(first + 1, header + " appears inside this line, and the first \"" + header +
                                       "\" anywhere in the file is what the setup program takes as the section "
                                       "header: it reads the lines after this one as " + header + where);
                continue;
            }
            if (later != proper.end()) {
                Warning(*later + 1, "a second " + header + " section is never read: only the first \"" + header +
                                        "\" in the file counts (line " + std::to_string(first + 1) + ")");
            }
        }
        for (size_t i = 0; i < m_lines.size(); ++i) {
            size_t start = m_lines[i].find_first_not_of(" \t");
            if (start != std::string::npos && start > 0 && m_lines[i][start] == '[' &&
                m_lines[i].find(']', start) != std::string::npos) {
                Warning(static_cast<int>(i) + 1, "indented section header: only a line that begins with \"[\" ends "
                                                 "the section above it, so the setup program reads this line and "
                                                 "those after it as part of that section");
            }
        }
    }

    void CheckUnknownNames()
    {
        std::vector<std::string> sections = {"Global", "Background", "Branding"};
        sections.insert(sections.end(), std::begin(kListSections), std::end(kListSections));
        const std::vector<std::pair<std::string, std::vector<std::string>>> keys = {
            {"Global", {std::begin(kGlobalKeys), std::end(kGlobalKeys)}},
            {"Background", {std::begin(kBackgroundKeys), std::end(kBackgroundKeys)}},
            {"Branding", {std::begin(kBrandingKeys), std::end(kBrandingKeys)}},
        };
        for (const UnknownName& unknown : FindUnknownNames(m_input.projectText, sections, keys)) {
            Warning(unknown.line, unknown.message);
        }
    }

    void CheckMisspeltHeader(const std::string& section)
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            std::string squeezed;
            for (char c : m_lines[i]) {
                if (c != ' ' && c != '\t') {
                    squeezed += c;
                }
            }
            if (EqualIgnoringCase(squeezed, "[" + section + "]")) {
                Warning(static_cast<int>(i) + 1, "section header " + Quoted(m_lines[i]) + " is not read as [" + section +
                                                     "]: section names must be written exactly, in the same case "
                                                     "and without blanks");
                return;
            }
        }
    }

    void CheckKeySection(const char* section, const char* const* keys, size_t keyCount)
    {
        std::vector<std::string> lines = SectionLines(section);
        int firstBracket = -1;
        std::map<std::string, std::vector<int>> seen;
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            int number = EntryLine(section, static_cast<int>(i));
            if (firstBracket < 0 && line.find('[') != std::string::npos) {
                firstBracket = static_cast<int>(i);
            }
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos) {
                continue;
            }
            size_t end = line.find_first_of(" \t=", start);
            std::string name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            for (size_t k = 0; k < keyCount; ++k) {
                std::string key = keys[k];
                if (name == key && start > 0) {
                    Warning(number, key + " is indented: a key must begin its line, so the setup program does not "
                                          "find it and uses the default");
                } else if (name == key && end != std::string::npos && line[end] == '\t') {
                    Warning(number, "a tab follows " + key + ": only spaces and \"=\" separate a key from its "
                                          "value, so the setup program does not find it and uses the default");
                } else if (name == key) {
                    seen[key].push_back(static_cast<int>(i));
                } else if (EqualIgnoringCase(name, key)) {
                    Warning(number, Quoted(name) + " is not the key " + key + ": keys are matched exactly, "
                                          "including case, so the setup program uses the default");
                }
            }
        }
        std::vector<std::string> hidden;
        for (const auto& [key, at] : seen) {
            if (at.size() > 1) {
                Warning(EntryLine(section, at[1]), key + " is written twice; only the first, on line " +
                                                       std::to_string(EntryLine(section, at[0])) + ", is read");
            }
            if (firstBracket >= 0 && at.front() > firstBracket) {
                hidden.push_back(key);
            }
        }
        if (firstBracket >= 0) {
            std::string message = "this line holds \"[\", and the setup program stops looking for keys of [" +
                                  std::string(section) + "] at the first \"[\" after the section header";
            if (hidden.empty()) {
                message += "; any key written below this line is not read";
            } else {
                std::string list;
                for (const std::string& key : hidden) {
                    list += (list.empty() ? "" : ", ") + key;
                }
                message += ": " + list + " below it " + (hidden.size() > 1 ? "are" : "is") +
                           " not read and the default is used";
            }
            Warning(EntryLine(section, firstBracket), message);
        }
    }

    // Reports a flag written other than TRUE or FALSE; returns whether the flag is on.
    bool CheckFlag(const char* section, const char* key)
    {
        std::string read = ReadValue(section, key, "FALSE", kFlagBuffer);
        if (HasKey(section, key) && read != "TRUE" && read != "FALSE") {
            std::string written = ReadValue(section, key, "FALSE");
            std::string how = written == read ? std::string() : " (it reads only " + Quoted(read) + ")";
            Warning(ValueLine(section, key), std::string(key) + " = " + Quoted(written) +
                                                 " counts as FALSE" + how +
                                                 ": only the exact text TRUE, in capitals, switches it on");
        }
        return read == "TRUE";
    }

    void CheckInstallScope()
    {
        std::string written = ReadValue("Global", "InstallScope", "");
        if (!ParseInstallScope(written.c_str(), &m_scope)) {
            Error(ValueLine("Global", "InstallScope"),
                  "InstallScope = " + Quoted(written) + " is neither PerMachine, PerUser nor Ask (written exactly); the "
                  "setup program installs for all users and asks for administrator rights");
        }
    }

    void CheckArchitecture()
    {
        std::string written = ReadValue("Global", "Architecture", "");
        Architecture architecture;
        if (!ParseArchitecture(written.c_str(), &architecture)) {
            Error(ValueLine("Global", "Architecture"),
                  "Architecture = " + Quoted(written) + " is neither x86 nor x64 (written exactly); the setup "
                  "program installs a 32-bit product");
        }
    }

    // A per-user installation runs without administrator rights: a folder only they may write to
    // stops it. The per-user choice of an Ask project writes the all-users Start menu, desktop
    // and application data into the user's own, but has no such counterpart for the rest.
    void CheckPerUserFolder(int line, const std::string& what, const std::string& text)
    {
        if (m_scope == SCOPE_PER_USER) {
            std::string placeholder = FirstPlaceholder(text, PlaceholderIsAllUsersFolder);
            if (!placeholder.empty()) {
                Error(line, what + " uses " + placeholder + ", which a per-user installation (InstallScope = "
                            "PerUser) cannot write to without administrator rights; use %LOCALAPPDATA%, %MAINDIR% "
                            "or the user's own folders");
            }
        } else if (m_scope == SCOPE_ASK) {
            std::string placeholder = FirstPlaceholder(text, IsMachineOnlyFolder);
            if (!placeholder.empty()) {
                Error(line, what + " uses " + placeholder + ", which the per-user choice of InstallScope = Ask "
                            "cannot write to without administrator rights; use %MAINDIR%, or %COMMONPROGRAMS%, "
                            "%COMMONDESKTOP% and %COMMONAPPDATA%, which that choice makes the user's own");
            }
        }
    }

    // Per user, an Ask project proposes its own default in place of a DefaultDir in a folder only
    // administrators may write to; per machine it proposes DefaultDir as written.
    void CheckAskDefaultDir(const std::string& defaultDir)
    {
        std::string userFolder = FirstPlaceholder(defaultDir, PlaceholderIsCurrentUserFolder);
        if (HasKey("Global", "DefaultDir") && !userFolder.empty()) {
            Warning(ValueLine("Global", "DefaultDir"),
                    "DefaultDir uses " + userFolder + ": the per-machine choice of InstallScope = Ask installs "
                    "into the folder of whoever approves the administrator prompt; write %PROGRAMFILES%%APPNAME% "
                    "(or leave DefaultDir out), which the per-user choice replaces with " +
                        std::string(kPerUserDefaultDir));
        }
    }

    // The setup program refuses a drive root or a folder that Windows and its users share as the
    // destination itself, in the wizard and in a silent run.
    void CheckDefaultDirFolder(const std::string& defaultDir)
    {
        // Without a name there is no product folder to judge; the setup program stops anyway.
        if (m_appName.empty()) {
            return;
        }
        const DestinationVerdict verdict = JudgeTypicalDestination(defaultDir, m_appName);
        if (verdict != DESTINATION_ROOT && verdict != DESTINATION_SYSTEM_FOLDER) {
            return;
        }
        Error(HasKey("Global", "DefaultDir") ? ValueLine("Global", "DefaultDir") : HeaderLine("Global"),
              "DefaultDir = " + Quoted(defaultDir) + " names " +
                  (verdict == DESTINATION_ROOT ? "a drive root"
                                               : "a folder that Windows and its users share (Windows, Program "
                                                 "Files, ProgramData, Users, a profile or Public)") +
                  ", which the setup program refuses as the destination: write a folder of the product's own "
                  "such as %PROGRAMFILES%%APPNAME% (or leave DefaultDir out)");
    }

    void CheckGlobal()
    {
        std::string appName = ReadValue("Global", "ApplicationName", "");
        if (!HasKey("Global", "ApplicationName")) {
            Error(HeaderLine("Global"), "[Global] has no ApplicationName: the setup program stops at once with the "
                                        "message NO_APP_NAME_DEFINED");
        } else if (appName.empty()) {
            Error(ValueLine("Global", "ApplicationName"),
                  "ApplicationName is empty: the setup program stops at once with the message NO_APP_NAME_DEFINED");
        } else if (appName.size() > kAppNameLength) {
            Error(ValueLine("Global", "ApplicationName"),
                  "ApplicationName is longer than 255 characters: the setup program keeps only the first 255 for "
                  "%APPNAME%, so the names built from it would not be found; shorten it");
        }
        m_appName = appName.substr(0, kAppNameLength);

        std::string defaultDir = ReadValue("Global", "DefaultDir", ProposedDefaultDir(m_scope, m_scope, nullptr));
        Expansion expansion = ExpandWithStandIns(defaultDir, m_appName, false);
        if (!expansion.ok) {
            int line = HasKey("Global", "DefaultDir") ? ValueLine("Global", "DefaultDir") : HeaderLine("Global");
            Error(line, "DefaultDir cannot be expanded: " + expansion.problem +
                            "; the setup program cannot propose a destination folder");
        }
        CheckDefaultDirFolder(defaultDir);
        if (m_scope == SCOPE_ASK) {
            CheckAskDefaultDir(defaultDir);
        } else {
            CheckPerUserFolder(ValueLine("Global", "DefaultDir"), "DefaultDir", defaultDir);
        }
        CheckFlag("Global", "AllowChangeInstallDir");
        CheckFlag("Global", "ShowEULAPage");
        if (expansion.ok) {
            CheckFolderNames(ValueLine("Global", "DefaultDir"), "DefaultDir", expansion.text);
        }
    }

    // A level that ends in "." or a blank is created without them: the folder on disk is not
    // the one named, and the installation records the one on disk.
    void CheckFolderNames(int line, const std::string& what, const std::string& path)
    {
        size_t start = 0;
        while (start <= path.size()) {
            size_t end = path.find('\\', start);
            if (end == std::string::npos) {
                end = path.size();
            }
            const std::string level = path.substr(start, end - start);
            if (level != "." && level != ".." && WindowsChangesName(level.c_str())) {
                Warning(line, what + " names the folder " + Quoted(level) + ", which Windows creates without its "
                                     "trailing dots and blanks; the installation is found under that name");
                return;
            }
            start = end + 1;
        }
    }

    // The installation's identity: AppId (or the one ApplicationName gives), AppVersion, and
    // whether an older version may replace a newer one (docs/upgrades.md).
    void CheckIdentity()
    {
        if (WindowsChangesName(m_appName.c_str())) {
            Warning(ValueLine("Global", "ApplicationName"),
                    "ApplicationName ends in a dot or a blank, which Windows drops from a folder name: "
                    "folders named with %APPNAME% are created without it");
        }
        if (HasKey("Global", "AppId")) {
            const std::string appId = ReadValue("Global", "AppId", "");
            if (!IsValidAppId(appId.c_str())) {
                Error(ValueLine("Global", "AppId"),
                      "AppId = " + Quoted(appId) + " cannot name the installation's record and store: it must hold 1 "
                      "to 100 characters, none of \\ / : * ? \" < > |, and not begin with a blank nor end in a dot "
                      "or a blank; the setup program stops with the message INVALID_APP_ID");
            }
        } else if (!m_appName.empty()) {
            char appId[kAppIdSize];
            if (DefaultAppId(m_appName.c_str(), appId) && HasTrailingVersion(m_appName.c_str())) {
                Warning(ValueLine("Global", "ApplicationName"),
                        "ApplicationName ends in a version and the project has no AppId: the installation is "
                        "known as " + Quoted(appId) + ", so every version upgrades the one installed; write AppId "
                        "to say so, or a different AppId for each version that is to stay beside the others");
            }
        }
        if (HasKey("Global", "AppVersion")) {
            const std::string version = ReadValue("Global", "AppVersion", "");
            if (!IsValidVersion(version.c_str())) {
                Error(ValueLine("Global", "AppVersion"),
                      "AppVersion = " + Quoted(version) + " is not one to four numbers joined by dots (\"1.2\", "
                      "\"10.0.3.1\"); the setup program stops with the message INVALID_APP_VERSION");
            }
        }
        CheckFlag("Global", "AllowDowngrade");
    }

    void CheckColour(const char* key, const char* defaultValue)
    {
        if (!HasKey("Background", key)) {
            return;
        }
        std::string written = ReadValue("Background", key, defaultValue);
        std::string read = ReadValue("Background", key, defaultValue, kColourBuffer);
        if (!written.empty() && written.size() <= 6 &&
            written.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            return;
        }
        unsigned int colour = 0;
        sscanf(read.c_str(), "%x", &colour);
        char parsed[16];
        snprintf(parsed, sizeof(parsed), "%06X", colour);
        Warning(ValueLine("Background", key),
                std::string(key) + " = " + Quoted(written) + " is read as at most six characters, " + Quoted(read) +
                    ", taken as one hexadecimal number: the colour is " + parsed +
                    "; write six hexadecimal digits in the order blue, green, red (\"0000FF\" is red)");
    }

    void CheckImagePath(const char* key)
    {
        std::string written = ReadValue("Background", key, "");
        if (written.size() >= kPathBuffer) {
            Warning(ValueLine("Background", key), std::string(key) + " is longer than 259 characters; the setup "
                                                  "program reads only the first 259 and looks for another file name");
        }
    }

    void CheckBackground()
    {
        if (!CheckFlag("Background", "UseBackground")) {
            return;  // the other keys are read only for a background
        }
        CheckColour("TopColor", "0000FF");
        CheckColour("BottomColor", "000000");
        CheckImagePath("Bitmap");
        CheckImagePath("Metafile");
        if (ReadValue("Background", "Bitmap", "", kPathBuffer).empty() || !HasKey("Background", "BitmapPlacement")) {
            return;
        }
        std::string placement = ReadValue("Background", "BitmapPlacement", "STRETCH");
        if (placement != "STRETCH" && placement != "CENTER" && placement != "TILE") {
            Warning(ValueLine("Background", "BitmapPlacement"),
                    "BitmapPlacement = " + Quoted(placement) + " is none of STRETCH, CENTER and TILE (written "
                    "exactly, in capitals): the bitmap is not drawn as intended");
        }
    }

    void CheckFiles()
    {
        std::vector<EntryRequest> requests;
        std::vector<int> requestLines;
        std::vector<std::string> lines = SectionLines("Files");
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            int number = EntryLine("Files", static_cast<int>(i));
            const std::string stop = "the installation stops at this line";
            if (ReportBlankEntry("Files", number, line, "it names no file, and " + stop)) {
                continue;
            }
            size_t comma = line.find(',');
            if (comma == std::string::npos) {
                Error(number, "[Files] line has no comma between the source path and the destination; " + stop);
                continue;
            }
            size_t start = line.find_first_not_of(' ', comma + 1);
            std::string destination = start == std::string::npos ? std::string() : line.substr(start);
            if (destination.empty()) {
                Error(number, "[Files] line has no destination after its comma; " + stop);
                continue;
            }
            Expansion expansion = ExpandEntry("Files", number, destination, stop);
            if (!expansion.ok) {
                continue;
            }
            CheckPerUserFolder(number, "the destination", destination);
            std::string refusal = UnrecordablePath(expansion.text);
            if (!refusal.empty()) {
                Error(number, "the destination " + refusal + "; " + stop);
                continue;
            }
            if (EndsWithPathSeparator(expansion.text.c_str(), expansion.text.size())) {
                continue;  // a folder to create
            }
            DestinationNames names = NamesOfDestination(destination, m_appName);
            if (names.file.size() >= kPathBuffer) {
                Error(number, "the destination's file name is longer than 259 characters; " + stop);
                continue;
            }
            try {
                archive::CheckEntryName(names.file);
            } catch (const archive::ArchiveWriteError& e) {
                Error(number, "the destination's file name cannot name an archive entry: " + std::string(e.what()));
                continue;
            }
            if (destination.back() == ' ') {
                Warning(number, "the destination ends with spaces, which belong to the file name " +
                                    Quoted(names.file) + " that the setup program looks for in the archive");
            }
            // Sources are paths on the build machine, written with either separator.
            std::string source = line.substr(0, comma);
            std::replace(source.begin(), source.end(), '\\', '/');
            requests.push_back({names, source});
            requestLines.push_back(number);
        }
        std::pair<int, int> conflict;
        if (AssignEntryNames(requests, &conflict).size() != requests.size()) {
            const EntryRequest& first = requests[static_cast<size_t>(conflict.first)];
            Error(requestLines[static_cast<size_t>(conflict.second)],
                  "the setup program would install the file of line " +
                      std::to_string(requestLines[static_cast<size_t>(conflict.first)]) + " (entry " +
                      Quoted(first.names.path.empty() ? first.names.file : first.names.path) +
                      "; entry names ignore case) here, but the sources differ: install files of one name under "
                      "different paths below a placeholder such as %MAINDIR%");
        }
    }

    // Lines of a fixed number of fields. A comma in the application name splits a field once
    // %APPNAME% is expanded, unless it falls in the last field, which takes the rest of the line.
    bool CheckFieldCount(const char* section, int line, const std::string& raw, const std::string& expanded,
                         int count, const std::string& layout)
    {
        int rawFields = static_cast<int>(std::count(raw.begin(), raw.end(), ',')) + 1;
        if (rawFields < count) {
            Error(line, "[" + std::string(section) + "] line has " + std::to_string(rawFields) + " field" +
                            (rawFields == 1 ? "" : "s") + " but needs " + std::to_string(count) +
                            ", separated by commas: " + layout + "; the installation stops at this line");
            return false;
        }
        std::vector<std::string> fields = LineFields(raw, count);
        if (fields.empty() || LineFields(expanded, count).empty()) {
            Error(line, "[" + std::string(section) + "] line ends right after a comma (nothing but spaces follow "
                            "it), so its last field is missing: " + layout + "; the installation stops at this "
                            "line");
            return false;
        }
        bool split = m_appName.find(',') != std::string::npos &&
                     std::any_of(fields.begin(), fields.end() - 1, [](const std::string& field) {
                         return field.find(PlaceholderName(PLACEHOLDER_APPNAME)) != std::string::npos;
                     });
        if (split) {
            Error(line, "ApplicationName " + Quoted(m_appName) + " holds a comma, which splits the fields of this "
                        "line once %APPNAME% is expanded; the installation stops or goes wrong at this line");
            return false;
        }
        return true;
    }

    void CheckShortcuts()
    {
        const std::string layout = "shortcut file, target, arguments, working folder, description, icon file, "
                                   "icon index";
        std::vector<std::string> lines = SectionLines("Shortcuts");
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            int number = EntryLine("Shortcuts", static_cast<int>(i));
            if (ReportBlankEntry("Shortcuts", number, line, "it has none of the seven fields, and the installation "
                                                            "stops at this line")) {
                continue;
            }
            Expansion expansion = ExpandEntry("Shortcuts", number, line, "the installation stops at this line");
            if (!expansion.ok || !CheckFieldCount("Shortcuts", number, line, expansion.text, 7, layout)) {
                continue;
            }
            std::string shortcut = LineFields(line, 7)[0];
            CheckPerUserFolder(number, "the shortcut", shortcut);
            std::string userFolder = FirstPlaceholder(shortcut, IsCurrentUserShortcutFolder);
            if (m_scope != SCOPE_PER_USER && !userFolder.empty()) {
                Warning(number, "the shortcut uses " + userFolder + ", the folder of whoever approves the "
                                "administrator prompt; a per-machine installation puts its shortcuts where every "
                                "user sees them: %COMMONPROGRAMS%, %COMMONDESKTOP% " +
                                    (m_scope == SCOPE_ASK ? "(the user's own for the per-user choice of InstallScope = Ask)"
                                                          : "(or set InstallScope = PerUser)"));
            }
            std::string refusal = UnrecordablePath(LineFields(expansion.text, 7)[0]);
            if (!refusal.empty()) {
                Error(number, "the shortcut file " + refusal + "; the installation stops at this line");
            }
            std::string icon = LineFields(line, 7)[6];
            icon = icon.substr(0, icon.find(' '));
            if (!IsWholeNumber(icon)) {
                Warning(number, "the icon index " + Quoted(icon) + " is not a number; the setup program uses " +
                                    std::to_string(LeadingInteger(icon.c_str())));
            }
        }
    }

    void CheckIniFiles()
    {
        const std::string layout = "INI file, section, key, value";
        std::vector<std::string> lines = SectionLines("INIFiles");
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            int number = EntryLine("INIFiles", static_cast<int>(i));
            if (ReportBlankEntry("INIFiles", number, line, "it has none of the four fields, and the installation "
                                                           "stops at this line")) {
                continue;
            }
            // The value runs to the end of the line, blanks and commas included.
            Expansion expansion = ExpandEntry("INIFiles", number, line, "the installation stops at this line");
            if (expansion.ok && CheckFieldCount("INIFiles", number, line, expansion.text, 4, layout)) {
                CheckPerUserFolder(number, "the INI file", LineFields(line, 4)[0]);
                std::string refusal = UnrecordablePath(LineFields(expansion.text, 4)[0]);
                if (!refusal.empty()) {
                    Error(number, "the INI file " + refusal + "; the installation stops at this line");
                }
            }
        }
    }

    // Reports a registry root name that is not accepted, or one that a per-user installation
    // cannot write to; false then.
    bool CheckRoot(int line, const std::string& root, const std::string& consequence)
    {
        if (m_scope == SCOPE_PER_USER && root == "HKEY_LOCAL_MACHINE") {
            Error(line, "a per-user installation (InstallScope = PerUser) cannot write HKEY_LOCAL_MACHINE without "
                        "administrator rights; use HKEY_CURRENT_USER (its uninstall entry goes to HKEY_CURRENT_USER/"
                        "Software/Microsoft/Windows/CurrentVersion/Uninstall); " + consequence);
            return false;
        }
        // New keys under HKEY_CLASSES_ROOT are stored under HKEY_LOCAL_MACHINE/Software/Classes.
        const std::string classesHint = "new keys there are created under HKEY_LOCAL_MACHINE/Software/Classes, "
                                        "which needs administrator rights; use HKEY_CURRENT_USER/Software/Classes";
        if (m_scope == SCOPE_PER_USER && root == "HKEY_CLASSES_ROOT") {
            Error(line, "a per-user installation (InstallScope = PerUser) cannot write HKEY_CLASSES_ROOT: " +
                            classesHint + "; " + consequence);
            return false;
        }
        if (m_scope == SCOPE_ASK && root == "HKEY_CLASSES_ROOT") {
            Warning(line, "the per-user choice of InstallScope = Ask cannot write HKEY_CLASSES_ROOT: " + classesHint +
                              " (or HKEY_LOCAL_MACHINE/Software/Classes, which that choice writes for the user)");
        }
        if (std::find(std::begin(kRegistryRootNames), std::end(kRegistryRootNames), root) !=
            std::end(kRegistryRootNames)) {
            return true;
        }
        std::string hint = "the root key must be HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or "
                           "HKEY_CURRENT_CONFIG, written exactly";
        Error(line, "unknown root key " + Quoted(root) + ": " + hint + "; " + consequence);
        return false;
    }

    void CheckUninstallKeys()
    {
        std::vector<std::string> lines = SectionLines("SysRegUninstall");
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            int number = EntryLine("SysRegUninstall", static_cast<int>(i));
            Expansion expansion = ExpandWithStandIns(line, m_appName, true);
            if (!expansion.ok) {
                Error(number, "[SysRegUninstall] line cannot be expanded: " + expansion.problem +
                                  "; the setup program skips the line, so the key is not removed at uninstall");
                continue;
            }
            // Checked as the setup program records it: levels joined by one "/".
            std::vector<char> normal(expansion.text.begin(), expansion.text.end());
            normal.push_back('\0');
            int root = 0;
            char* normalKeyPath = nullptr;
            const KeyVerdict verdict = NormalizeRegistryPath(normal.data(), &root, &normalKeyPath);
            const std::string notRecorded = "the setup program does not record it, so the key stays at uninstall";
            if (verdict == KEY_NO_SLASH) {
                Error(number, "[SysRegUninstall] line has no \"/\" after the root key name (write ROOT/key path); " +
                                  notRecorded);
                continue;
            }
            if (verdict == KEY_UNKNOWN_ROOT) {
                CheckRoot(number, expansion.text.substr(0, expansion.text.find('/')), notRecorded);
                continue;
            }
            if (verdict == KEY_WHOLE_ROOT) {
                Error(number, "[SysRegUninstall] line names no key below the root, only the whole root key; " +
                                  notRecorded);
                continue;
            }
            // A root the installation may not write (HKEY_LOCAL_MACHINE for a per-user one).
            if (!CheckRoot(number, kRegistryRootNames[root], notRecorded)) {
                continue;
            }
            std::string keyPath = normalKeyPath;
            KeyRemovalRisk risk = JudgeKeyRemoval(kRegistryRootNames[root], keyPath);
            const std::string removal = "at uninstall the whole key " + Quoted(keyPath) +
                                        " is deleted, with everything below it";
            if (risk.level == KeyRemovalRisk::kError) {
                Error(number, removal + ", but " + risk.reason + "; list only the product's own key, such as "
                              "Software/Vendor/Product");
            } else if (risk.level == KeyRemovalRisk::kWarning) {
                const std::string fileType = HandWrittenFileTypeHint(kRegistryRootNames[root] + std::string("/") + keyPath);
                Warning(number, removal + ": " + risk.reason + (fileType.empty() ? "" : "; " + fileType));
            }
        }
    }

    void CheckRegistryValues(const char* section)
    {
        const bool strings = std::string(section) == "SysRegString";
        const std::string stop = "the installation stops at this line";
        std::vector<std::string> lines = SectionLines(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            int number = EntryLine(section, static_cast<int>(i));
            Expansion expansion = ExpandEntry(section, number, line, stop);
            if (!expansion.ok) {
                continue;
            }
            const std::string layout = " (write ROOT/key path/value name=data)";
            std::vector<char> text(expansion.text.begin(), expansion.text.end());
            text.push_back('\0');
            RegistryValueLine parts;
            RegistryLineSplit split = SplitRegistryValueLine(text.data(), &parts);
            if (split == REGISTRY_LINE_NO_SECTION) {
                Error(number, "[" + std::string(section) + "] line has no \"/\" after the root key name" + layout +
                                  "; " + stop);
                continue;
            }
            if (split == REGISTRY_LINE_NO_ENTRY) {
                Error(number, "[" + std::string(section) + "] line names no value: it needs a key path and a value "
                                  "name after the root" + layout + "; " + stop);
                continue;
            }
            if (!CheckRoot(number, parts.root, stop)) {
                continue;
            }
            if (strings) {
                CheckUnquotedProgramValue(number, line);
            }
            std::string data = parts.data ? parts.data : "";
            if (strings && data.empty()) {
                Error(number, "[SysRegString] line has no data after \"=\": an empty or missing string cannot be "
                              "written; " + stop);
            } else if (!strings && data.empty()) {
                Warning(number, "[SysRegInt] line has no data after \"=\"; the setup program writes 0");
            } else if (!strings && !IsWholeNumber(data)) {
                Warning(number, "the data " + Quoted(data) + " is not a whole decimal number; the setup program "
                                    "writes " + std::to_string(LeadingInteger(data.c_str())));
            }
        }
    }

    void CheckEnvironment()
    {
        const std::vector<std::string> lines = SectionLines("Environment");
        const std::string stop = "the installation stops at this line";
        for (size_t i = 0; i < lines.size(); ++i) {
            const int number = EntryLine("Environment", static_cast<int>(i));
            const Expansion expansion = ExpandEntry("Environment", number, lines[i], stop);
            if (!expansion.ok) {
                continue;
            }
            std::vector<char> text(expansion.text.begin(), expansion.text.end());
            text.push_back('\0');
            EnvironmentLine parts;
            const char* problem = nullptr;
            switch (SplitEnvironmentLine(text.data(), &parts)) {
            case ENVIRONMENT_LINE_SPLIT:
                break;
            case ENVIRONMENT_LINE_MISSING_FIELD:
                problem = "it needs four fields: User or Machine, the variable's name, Append or Prepend, the entry "
                          "(User, PATH, Append, %MAINDIR%bin)";
                break;
            case ENVIRONMENT_LINE_BAD_SCOPE:
                problem = "the first field must be User or Machine, written exactly";
                break;
            case ENVIRONMENT_LINE_BAD_CHANGE:
                problem = "the third field must be Append or Prepend, written exactly";
                break;
            case ENVIRONMENT_LINE_BAD_NAME:
                problem = "the variable's name is empty or holds \"=\", \"/\" or \"\\\"";
                break;
            case ENVIRONMENT_LINE_BAD_ENTRY:
                problem = "the entry holds \";\", which separates the entries of the list: write one line per entry";
                break;
            }
            if (problem) {
                Error(number, std::string(problem) + "; " + stop);
                continue;
            }
            if (parts.scope == ENVIRONMENT_MACHINE && m_scope == SCOPE_PER_USER) {
                Error(number, "a per-user installation (InstallScope = PerUser) cannot change the machine's "
                              "environment, which needs administrator rights: write User; " + stop);
            } else if (parts.scope == ENVIRONMENT_USER && m_scope == SCOPE_PER_MACHINE) {
                Warning(number, "a per-machine installation runs with administrator rights, so User is the "
                                "environment of whoever approved the administrator prompt: write Machine for every "
                                "user");
            }
        }
    }

    void CheckPlainLines(const char* section, const std::string& blankConsequence,
                         const std::string& expansionConsequence = "the installation stops at this line")
    {
        std::vector<std::string> lines = SectionLines(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            int number = EntryLine(section, static_cast<int>(i));
            if (ReportBlankEntry(section, number, lines[i], blankConsequence)) {
                continue;
            }
            ExpandEntry(section, number, lines[i], expansionConsequence);
            if (m_scope != SCOPE_PER_MACHINE && std::string(section) == "RegisterDlls") {
                Warning(number, "a per-user installation (InstallScope = PerUser, or the per-user choice of "
                                "InstallScope = Ask) registers the DLL without "
                                "administrator rights: most DLLs register under HKEY_LOCAL_MACHINE and then fail, "
                                "which stops the installation");
            }
        }
    }

    // The setup program is a 32-bit process: it loads a 32-bit DLL to register it, and only for
    // a 64-bit product has the native regsvr32 register a 64-bit one. So a 32-bit product cannot
    // register a 64-bit DLL, and a 64-bit product's 32-bit DLL cannot lie in the native system
    // folder, which the loader of a 32-bit process never sees. The DLLs looked at are those a
    // [Files] line installs, named as its destination is written.
    void CheckDllMachines()
    {
        Architecture architecture;
        if (!ParseArchitecture(ReadValue("Global", "Architecture", "").c_str(), &architecture)) {
            return;
        }
        std::map<std::string, std::string> sourceOf;
        for (const std::string& line : SectionLines("Files")) {
            std::string source, destination;
            if (SplitFilesLine(line, &source, &destination)) {
                sourceOf.emplace(Upper(destination), source);
            }
        }
        const std::string folder = std::filesystem::path(m_input.projectName).parent_path().string();
        std::vector<std::string> dlls = SectionLines("RegisterDlls");
        for (size_t i = 0; i < dlls.size(); ++i) {
            const auto found = sourceOf.find(Upper(dlls[i]));
            std::string image;
            try {
                if (found == sourceOf.end() || !ReadFile(ResolveSourcePath(found->second, folder), &image)) {
                    continue;
                }
            } catch (const BuildError&) {
                continue;  // a source of another system: the build reports it
            }
            const PeMachine machine = ReadPeMachine(reinterpret_cast<const unsigned char*>(image.data()), image.size());
            const int line = EntryLine("RegisterDlls", static_cast<int>(i));
            if (architecture == ARCHITECTURE_X86 && machine == PE_64BIT) {
                Error(line, "a 32-bit product cannot register a 64-bit DLL (" + found->second + " is one); set "
                            "Architecture = x64");
            } else if (architecture == ARCHITECTURE_X64 && machine == PE_32BIT &&
                       MatchPlaceholder(dlls[i].c_str()) == PLACEHOLDER_SYSTEM) {
                Error(line, "the setup program cannot load the 32-bit DLL " + found->second + " from the native "
                            "system folder of a 64-bit product; install it in %SYSTEMX86%");
            }
        }
    }

    // [SysRegString] values that Windows runs or reads as a program path: unquoted with a
    // blank in it, "C:\Program Files\Product\Uninstall.exe" is taken as "C:\Program.exe"
    // when such a file exists.
    void CheckUnquotedProgramValue(int number, const std::string& rawLine)
    {
        std::vector<char> text(rawLine.begin(), rawLine.end());
        text.push_back('\0');
        RegistryValueLine parts;
        if (SplitRegistryValueLine(text.data(), &parts) != REGISTRY_LINE_SPLIT || !parts.data ||
            parts.data[0] == '"') {
            return;
        }
        std::string name = parts.valueName;
        bool program = EqualIgnoringCase(name, "UninstallString") || EqualIgnoringCase(name, "QuietUninstallString") ||
                       EqualIgnoringCase(name, "DisplayIcon");
        std::string data = parts.data;
        if (program && (data.find(' ') != std::string::npos || HasFolderPlaceholder(data))) {
            Warning(number, name + " holds a program path without quotes that has or may get a blank (a folder "
                                   "such as C:\\Program Files): Windows may then start another program, such as "
                                   "C:\\Program.exe; quote the path: " + name + "=\"%MAINDIR%Uninstall.exe\"");
        }
    }

    // "<options> program arguments": the program is started by its full path, or taken from the
    // system folder when it is a bare name; a relative path is refused.
    void CheckExecuteLines()
    {
        const std::string stop = "the installation stops at this line";
        std::vector<std::string> lines = SectionLines("Execute");
        for (size_t i = 0; i < lines.size(); ++i) {
            int number = EntryLine("Execute", static_cast<int>(i));
            if (ReportBlankEntry("Execute", number, lines[i], "no program can be started and the installation "
                                                              "stops") ||
                !ExpandEntry("Execute", number, lines[i], stop).ok) {
                continue;
            }
            std::vector<char> text(lines[i].begin(), lines[i].end());
            text.push_back('\0');
            ExecuteLine parts;
            const char* bad = nullptr;
            ExecuteLineSplit split = SplitExecuteLine(text.data(), &parts, &bad);
            if (split == EXECUTE_LINE_BAD_OPTION) {
                std::string word(bad, strcspn(bad, " \t,>"));
                Error(number, (*bad == '<' ? std::string("the options in \"<\" have no closing \">\"")
                                           : "unknown option " + Quoted(word)) +
                                  " (known are nowait, skipifsilent, afterfinish and launch); " + stop);
                continue;
            }
            if (split != EXECUTE_LINE_SPLIT) {
                Error(number, std::string(split == EXECUTE_LINE_OPEN_QUOTE ? "the program's quote is not closed"
                                                                           : "the line names no program") +
                                  "; " + stop);
                continue;
            }
            std::string program = ExpandWithStandIns(parts.program, m_appName, true).text;
            bool quoted = lines[i].find('"') < lines[i].find(parts.program);
            ProgramPathKind kind = ClassifyProgramPath(program.c_str());
            if (kind == PROGRAM_RELATIVE) {
                Error(number, "the program " + Quoted(parts.program) + " is not a full path: the setup program does "
                                  "not search for programs and refuses it; begin it with a placeholder such as "
                                  "%MAINDIR% or %SYSTEM%, or a drive; " + stop);
            } else if (kind == PROGRAM_SYSTEM_NAME) {
                Warning(number, "the program " + Quoted(parts.program) + " is taken from the system folder only (" +
                                    "%SYSTEM%" + parts.program + (ProgramNeedsExtension(parts.program) ? ".exe" : "") +
                                    "), never from the installer's folder or the PATH");
            } else if (!quoted && parts.arguments[0] && !FindChar(FileNamePart(parts.program), '.')) {
                Warning(number, "the program path is not quoted and ends at its first blank: the setup program "
                                    "starts " + Quoted(parts.program) + " with the arguments " +
                                    Quoted(parts.arguments) + "; quote a program path that holds blanks");
            }
        }
    }

    // [Global] EULAFile: the licence file, packed under its file name.
    void CheckLicenceFile()
    {
        std::string value = ReadValue("Global", "EULAFile", "");
        if (value.empty()) {
            return;
        }
        int line = ValueLine("Global", "EULAFile");
        if (value.size() >= kPathBuffer) {
            Error(line, "EULAFile is longer than 259 characters; the setup program cannot find the file");
            return;
        }
        if (ReadValue("Global", "ShowEULAPage", "FALSE", kFlagBuffer) != "TRUE") {
            Warning(line, "EULAFile is packed, but ShowEULAPage is not TRUE: the licence is never shown");
        }
        std::string text;
        std::string path;
        try {
            path = ResolveSourcePath(value, std::filesystem::path(m_input.projectName).parent_path().string());
        } catch (const BuildError& e) {
            Error(line, std::string("EULAFile: ") + e.what());
            return;
        }
        if (std::filesystem::is_directory(path) || !ReadFile(path, &text)) {
            Error(line, "EULAFile: cannot read " + path + "; the installer cannot be built");
        } else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0 || text.compare(0, 2, "\xFF\xFE") == 0 ||
                   text.compare(0, 2, "\xFE\xFF") == 0) {
            Warning(line, "EULAFile " + path + " begins with a byte order mark (UTF-8 or UTF-16): the licence "
                                               "is shown as plain text in the system's code page, so save it as "
                                               "such (ANSI)");
        }
    }

    void CheckCatalog()
    {
        const std::string& file = m_input.catalogName;
        CatalogReader reader(*m_input.catalogText);
        for (const std::string& key : m_taskKeys) {
            if (!reader.Value("Strings", key)) {
                Add(false, file, 0, "[Strings] has no key " + key + " of a task: the setup program shows \"" + key +
                                        "\" in its place");
            }
        }
        for (const CatalogKey& key : kCatalogKeys) {
            std::optional<std::string> value = reader.Value("Strings", key.key);
            if (!value) {
                const char* fallback = CatalogFallback(key.key);
                Add(false, file, 0, std::string("[Strings] has no key ") + key.key + ": the setup program shows " +
                                        (fallback ? "its English text " + Quoted(fallback) : Quoted(key.key)) +
                                        " in its place");
                continue;
            }
            int line = reader.LineOf("Strings", key.key);
            std::string text = value->substr(0, kCatalogTextLength);
            if (value->size() > kCatalogTextLength) {
                Add(false, file, line, std::string(key.key) + " is longer than 2000 characters; only the first "
                                                              "2000 are shown");
            }
            if (key.formatArguments >= 0 && !IsSafeFormat(text.c_str(), key.formatArguments)) {
                int count = CountFormatArguments(text.c_str());
                std::string names = std::to_string(key.formatArguments) +
                                    (key.formatArguments == 1 ? " name is" : " names are");
                std::string why = count < 0 ? "holds a \"%\" other than %s and %% (write %% for a percent sign)"
                                            : "has " + std::to_string(count) + " %s but only " + names + " filled in";
                Add(false, file, line, std::string(key.key) + " " + why +
                                           ": the message is shown as written, without the names");
            }
            if (key.shown != Shown::AsLookedUp) {
                Expansion expansion = ExpandWithStandIns(text, m_appName, !key.beforeDestination);
                if (!expansion.ok) {
                    Add(false, file, line, std::string(key.key) + " cannot be expanded: " + expansion.problem);
                }
            }
            // A format with a placeholder is reported above as a "%" other than %s and %%.
            std::string placeholder = FirstPlaceholder(text);
            if (key.shown != Shown::Expanded && key.formatArguments < 0 && !placeholder.empty()) {
                std::string when = key.shown == Shown::AsLookedUpThenExpanded ? " when the dialog opens" : "";
                Add(false, file, line, std::string(key.key) + " holds the placeholder " + placeholder +
                                           ", but the setup program shows this text without expanding "
                                           "placeholders" + when + ": the user reads " + Quoted(placeholder));
            }
        }
    }

    const CheckInput& m_input;
    std::vector<std::string> m_lines;
    CFileParser m_parser;
    std::string m_appName;
    InstallScope m_scope = SCOPE_PER_MACHINE;
    std::vector<std::string> m_taskKeys;  // the catalogue keys of the tasks' texts
    std::vector<CheckFinding> m_findings;
};

bool ReadFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The prepared files' own findings, then the check's, at lines of the files the author wrote.
std::vector<CheckFinding> CheckPrepared(const PreparedProject& project, const PreparedText& catalog)
{
    std::vector<CheckFinding> findings = project.findings;
    findings.insert(findings.end(), catalog.findings.begin(), catalog.findings.end());
    for (CheckFinding finding : CheckProjectText({project.name, project.text, catalog.name, catalog.text})) {
        if (finding.file == project.name) {
            finding.line = OriginLine(project, finding.line);
        }
        findings.push_back(finding);
    }
    // [Branding] names files whose content matters: the builder reads them as build would.
    CFileParser parser;
    if (parser.LoadText(project.text.data(), static_cast<unsigned int>(project.text.size())) == 1) {
        std::vector<BrandingProblem> problems;
        ReadBranding(parser, project.folder, &problems);
        for (const BrandingProblem& problem : problems)
            findings.push_back({true, project.name, OriginLine(project, problem.line), problem.message});
    }
    return findings;
}

int ReportFindings(const std::vector<CheckFinding>& findings, std::ostream& err)
{
    int errors = 0;
    for (const CheckFinding& finding : findings) {
        err << FormatFinding(finding) << "\n";
        errors += finding.error ? 1 : 0;
    }
    int warnings = static_cast<int>(findings.size()) - errors;
    err << errors << (errors == 1 ? " error, " : " errors, ") << warnings << (warnings == 1 ? " warning" : " warnings")
        << "\n";
    return errors;
}

// The author's line of a line of the prepared text (one-based), when there is an origin.
const PreparedProject* g_printOrigin;

int AuthorLine(int line)
{
    return g_printOrigin ? OriginLine(*g_printOrigin, line) : line;
}

void PrintSetting(std::ostream& out, const CFileParser& parser, const char* section, const char* key,
                  const char* defaultValue, unsigned int bufferSize, const std::string& meaning = std::string())
{
    unsigned int size = bufferSize != 0 ? bufferSize
                                        : std::max(1u, parser.GetValue(section, key, defaultValue, nullptr, 0));
    std::vector<char> value(size, '\0');
    parser.GetValue(section, key, defaultValue, value.data(), size);
    int line = parser.GetValueLine(section, key);
    out << "  " << key << " = " << Quoted(value.data());
    if (!meaning.empty()) {
        out << " -> " << meaning;
    }
    out << (line >= 0 ? "  (line " + std::to_string(AuthorLine(line + 1)) + ")" : "  (missing: the default)") << "\n";
}

std::string FlagMeaning(const CFileParser& parser, const char* section, const char* key)
{
    char value[kFlagBuffer] = "";
    parser.GetValue(section, key, "FALSE", value, sizeof(value));
    return std::string(value) == "TRUE" ? "on" : "off";
}

std::string ColourMeaning(const CFileParser& parser, const char* key, const char* defaultValue)
{
    char value[kColourBuffer] = "";
    parser.GetValue("Background", key, defaultValue, value, sizeof(value));
    unsigned int colour = 0;
    sscanf(value, "%x", &colour);
    char text[64];
    snprintf(text, sizeof(text), "red %02X, green %02X, blue %02X", colour & 0xFF, (colour >> 8) & 0xFF,
             (colour >> 16) & 0xFF);
    return text;
}

}  // namespace

std::vector<CheckFinding> CheckProjectText(const CheckInput& input)
{
    return ProjectChecker(input).Run();
}

std::string FormatFinding(const CheckFinding& finding)
{
    std::string where = finding.file + (finding.line > 0 ? ":" + std::to_string(finding.line) : std::string());
    return where + (finding.error ? ": error: " : ": warning: ") + finding.message;
}

void PrintProjectSettings(const std::string& projectText, std::ostream& out, const PreparedProject* origin)
{
    g_printOrigin = origin;
    CFileParser parser;
    if (parser.LoadText(projectText.data(), static_cast<unsigned int>(projectText.size())) != 1) {
        out << "(the setup program does not load this file)\n";
        return;
    }
    out << "[Global]\n";
    PrintSetting(out, parser, "Global", "ApplicationName", "", 0);
    std::vector<char> appName(std::max(1u, parser.GetValue("Global", "ApplicationName", "", nullptr, 0)), '\0');
    parser.GetValue("Global", "ApplicationName", "", appName.data(), static_cast<unsigned int>(appName.size()));
    char appId[kAppIdSize] = "";
    DefaultAppId(appName.data(), appId);
    PrintSetting(out, parser, "Global", "AppId", appId, 0);
    PrintSetting(out, parser, "Global", "AppVersion", "", 0);
    PrintSetting(out, parser, "Global", "AllowDowngrade", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Global", "AllowDowngrade"));
    std::vector<char> scopeText(std::max(1u, parser.GetValue("Global", "InstallScope", "", nullptr, 0)), '\0');
    parser.GetValue("Global", "InstallScope", "", scopeText.data(), static_cast<unsigned int>(scopeText.size()));
    InstallScope scope = SCOPE_PER_MACHINE;
    bool knownScope = ParseInstallScope(scopeText.data(), &scope);
    PrintSetting(out, parser, "Global", "InstallScope", "PerMachine", 0,
                 !knownScope               ? "unknown: per machine"
                 : scope == SCOPE_PER_USER ? "per user"
                 : scope == SCOPE_ASK      ? "chosen by the user"
                                           : "per machine");
    std::vector<char> architectureText(std::max(1u, parser.GetValue("Global", "Architecture", "", nullptr, 0)), '\0');
    parser.GetValue("Global", "Architecture", "", architectureText.data(),
                    static_cast<unsigned int>(architectureText.size()));
    Architecture architecture = ARCHITECTURE_X86;
    bool knownArchitecture = ParseArchitecture(architectureText.data(), &architecture);
    PrintSetting(out, parser, "Global", "Architecture", "x86", 0,
                 !knownArchitecture ? "unknown: 32-bit" : architecture == ARCHITECTURE_X64 ? "64-bit" : "32-bit");
    PrintSetting(out, parser, "Global", "DefaultDir", ProposedDefaultDir(scope, scope, nullptr), 0);
    PrintSetting(out, parser, "Global", "AllowChangeInstallDir", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Global", "AllowChangeInstallDir"));
    PrintSetting(out, parser, "Global", "ShowEULAPage", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Global", "ShowEULAPage"));
    PrintSetting(out, parser, "Global", "EULAFile", "", kPathBuffer);
    out << "[Background]\n";
    PrintSetting(out, parser, "Background", "UseBackground", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Background", "UseBackground"));
    if (FlagMeaning(parser, "Background", "UseBackground") == "on") {
        PrintSetting(out, parser, "Background", "TopColor", "0000FF", kColourBuffer,
                     ColourMeaning(parser, "TopColor", "0000FF"));
        PrintSetting(out, parser, "Background", "BottomColor", "000000", kColourBuffer,
                     ColourMeaning(parser, "BottomColor", "000000"));
        PrintSetting(out, parser, "Background", "Bitmap", "", kPathBuffer);
        char bitmap[kPathBuffer] = "";
        parser.GetValue("Background", "Bitmap", "", bitmap, sizeof(bitmap));
        if (bitmap[0] != '\0') {
            PrintSetting(out, parser, "Background", "BitmapPlacement", "STRETCH", 0);
        }
        PrintSetting(out, parser, "Background", "Metafile", "", kPathBuffer);
    } else {
        out << "  (the other [Background] keys are not read)\n";
    }
    out << "[Branding]\n";
    for (const char* key : kBrandingKeys)
        PrintSetting(out, parser, "Branding", key, "", 0);
    for (const char* section : kListSections) {
        int count = parser.GetLineCount(section);
        int header = parser.GetSectionHeaderLine(section);
        out << "[" << section << "] ";
        if (header < 0) {
            out << "(missing)\n";
            continue;
        }
        out << count << (count == 1 ? " line" : " lines") << "\n";
        for (int i = 0; i < count; ++i) {
            unsigned int size = parser.GetLine(section, i, nullptr, 0);
            std::vector<char> line(std::max(1u, size), '\0');
            parser.GetLine(section, i, line.data(), size);
            out << "  " << AuthorLine(header + 2 + i) << ": " << line.data() << "\n";
        }
    }
}

std::string DefaultCatalog(const std::string& projectPath)
{
    std::string beside = (std::filesystem::path(projectPath).parent_path() / "Translations.ini").string();
    return std::filesystem::exists(beside) ? beside : std::string();
}

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const char* usage = "usage: check PROJECT.rvx [--catalog FILE] [--codepage N] [--print]\n";
    std::string project;
    std::string catalog;
    unsigned codePage = kDefaultCodePage;
    bool print = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--print") {
            print = true;
        } else if (args[i] == "--catalog" && i + 1 < args.size()) {
            catalog = args[++i];
        } else if (args[i] == "--codepage" && i + 1 < args.size() && ParseCodePage(args[i + 1], &codePage)) {
            ++i;
        } else if (args[i].empty() || args[i][0] == '-' || !project.empty()) {
            err << usage;
            return 2;
        } else {
            project = args[i];
        }
    }
    if (project.empty()) {
        err << usage;
        return 2;
    }
    // The catalogue that build would pack.
    if (catalog.empty()) {
        catalog = DefaultCatalog(project);
    }
    std::vector<CheckFinding> findings;
    try {
        const PreparedProject prepared = PrepareProject(project, codePage);
        findings = CheckPrepared(prepared, PrepareCatalog(catalog, codePage));
        if (print) {
            PrintProjectSettings(prepared.text, out, &prepared);
        }
    } catch (const BuildError& e) {
        err << e.what() << "\n";
        return 1;
    }
    return ReportFindings(findings, err) > 0 ? 1 : 0;
}

bool CheckForBuild(const PreparedProject& project, const PreparedText& catalog, std::ostream& err)
{
    return ReportFindings(CheckPrepared(project, catalog), err) == 0;
}

bool ParseCodePage(const std::string& text, unsigned* codePage)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *codePage = static_cast<unsigned>(std::stoul(text));
    return *codePage != 0;
}

}  // namespace builder
