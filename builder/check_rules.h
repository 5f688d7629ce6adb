// The project check's rules, one file for each family of sections: check.cpp runs them (and holds
// what every section shares: headers, names, fields), check_global.cpp [Global], [Background] and
// the licence, check_tasks.cpp [Tasks], check_files.cpp [Files], [Shortcuts] and [INIFiles],
// check_registry.cpp the registry sections and [Environment], check_programs.cpp [RegisterDlls]
// and [Execute], check_catalog.cpp the catalogue, check_project_texts.cpp the project's texts in
// each language (%TEXT:KEY%); check_text.cpp holds the text helpers they use.
// Private to the builder's check (builder/check.h is its interface).
#pragma once

#include "builder/check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
namespace check_rules {

const char* const kListSections[] = {"Tasks",        "Files",        "Shortcuts",   "INIFiles",
                                     "SysRegUninstall", "SysRegInt", "SysRegString", "Environment",
                                     "RegisterDlls", "Execute",      "KeepOnUpgrade", "Languages"};
const char* const kGlobalKeys[] = {"ApplicationName", "DefaultDir", "AllowChangeInstallDir", "ShowEULAPage",
                                   "EULAFile", "InstallScope", "Architecture", "AppId", "AppVersion",
                                   "AllowDowngrade", "ShowLanguagePage"};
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

struct Expansion {
    bool ok;
    std::string text;     // the expanded text when ok
    std::string problem;  // why it failed otherwise
};

std::string Quoted(const std::string& text);

std::string Lower(std::string text);

std::string Upper(std::string text);

bool IsBlankLine(const std::string& line);

// The lines of the file as the setup program sees them: split at LF, each cut at its first CR,
// and nothing after the first NUL.
std::vector<std::string> PhysicalLines(const std::string& text);

// The fields of a line as the installation steps split it; empty when a field is missing.
std::vector<std::string> LineFields(const std::string& line, int count);

// "12", "-3", "+4": a whole decimal number as the leading-integer rule reads it completely.
bool IsWholeNumber(const std::string& text);

std::string KnownPlaceholderList();

// How the setup program judges DefaultDir, written as text, as the destination on a typical
// installation of Windows; DESTINATION_NOT_FULL_PATH when it cannot be expanded there.
DestinationVerdict JudgeTypicalDestination(const std::string& defaultDir, const std::string& appName);

// The text a project text (%TEXT:KEY%) stands for in the check: that of texts (the default
// language's catalogue) as the setup program shows it, or a word when texts lacks it.
std::string ProjectTextStandIn(const CatalogReader* texts, const std::string& key);

Expansion ExpandWithStandIns(const std::string& text, const std::string& appName, bool mainDirKnown,
                             const CatalogReader* texts = nullptr);

// The first placeholder written in text that wanted accepts ("%%" included), or "" for none.
std::string FirstPlaceholder(const std::string& text, bool (*wanted)(PlaceholderId) = nullptr);

// Why the setup program refuses to record path, with the stand-ins for the machine's folders;
// empty when it records it (normalised, as the uninstaller finds it).
std::string UnrecordablePath(const std::string& path);

// The current user's own Start menu, startup and desktop folders.
bool IsCurrentUserShortcutFolder(PlaceholderId id);

// Every folder of the current user's own.
bool PlaceholderIsCurrentUserFolder(PlaceholderId id);

bool EqualIgnoringCase(const std::string& a, const std::string& b);

// Whether text uses a placeholder for a folder (or for a file in one, %UNINSTALLER%), which may
// hold a blank on the user's machine.
bool HasFolderPlaceholder(const std::string& text);

bool ReadFile(const std::string& path, std::string* text);

class ProjectChecker {
public:
    explicit ProjectChecker(const CheckInput& input);

    std::vector<CheckFinding> Run();

private:
    void Add(bool error, const std::string& file, int line, const std::string& message);
    void Error(int line, const std::string& message) { Add(true, m_input.projectName, line, message); }
    void Warning(int line, const std::string& message) { Add(false, m_input.projectName, line, message); }

    // One-based line numbers; 0 when missing.
    int HeaderLine(const char* section) const { return m_parser.GetSectionHeaderLine(section) + 1; }
    int ValueLine(const char* section, const char* key) const { return m_parser.GetValueLine(section, key) + 1; }
    int EntryLine(const char* section, int index) const { return HeaderLine(section) + 1 + index; }

    bool HasKey(const char* section, const char* key) const { return ValueLine(section, key) != 0; }

    std::string ReadValue(const char* section, const char* key, const char* defaultValue,
                          unsigned int bufferSize = 0) const;

    std::vector<std::string> SectionLines(const char* section) const;

    // The rules of each family of sections, in the files named.
    // check.cpp
    Expansion ExpandEntry(const char* section, int line, const std::string& text, const std::string& consequence);
    bool ReportBlankEntry(const char* section, int line, const std::string& text, const std::string& consequence);
    void CheckNul();
    void CheckHeaders();
    void CheckUnknownNames();
    void CheckMisspeltHeader(const std::string& section);
    void CheckKeySection(const char* section, const char* const* keys, size_t keyCount);
    bool CheckFieldCount(const char* section, int line, const std::string& raw, const std::string& expanded,
                         int count, const std::string& layout);
    void CheckPlainLines(const char* section, const std::string& blankConsequence,
                         const std::string& expansionConsequence = "the installation stops at this line");
    // check_tasks.cpp
    void CheckTasks();
    // check_global.cpp
    bool CheckFlag(const char* section, const char* key);
    void CheckInstallScope();
    void CheckArchitecture();
    void CheckPerUserFolder(int line, const std::string& what, const std::string& text);
    void CheckAskDefaultDir(const std::string& defaultDir);
    void CheckDefaultDirFolder(const std::string& defaultDir);
    void CheckGlobal();
    void CheckFolderNames(int line, const std::string& what, const std::string& path);
    void CheckIdentity();
    void CheckColour(const char* key, const char* defaultValue);
    void CheckImagePath(const char* key);
    void CheckBackground();
    void CheckLicenceFile();
    // check_files.cpp
    void CheckFiles();
    void CheckShortcuts();
    void CheckIniFiles();
    // check_registry.cpp
    bool CheckRoot(int line, const std::string& root, const std::string& consequence);
    void CheckUninstallKeys();
    void CheckRegistryValues(const char* section);
    void CheckEnvironment();
    // check_programs.cpp
    void CheckDllMachines();
    void CheckUnquotedProgramValue(int number, const std::string& rawLine);
    void CheckProgramFolder(int number, const ExecuteLine& parts);
    void CheckSetupTempProgram(int number, const ExecuteLine& parts);
    void CheckSetupTempUses();
    void CheckExecuteLines();
    // check_catalog.cpp
    // A language's catalogue other than the default's (reportMissing false) has its missing keys
    // reported with the default's texts (builder/languages.h).
    void CheckCatalog(const std::string& file, const std::string& catalogText, bool reportMissing);
    void CheckCatalogKey(const std::string& file, const CatalogReader& reader, const CatalogKey& key,
                         bool reportMissing);
    // check_project_texts.cpp
    void CheckProjectTexts();
    void CheckProjectText(int line, const std::string& key, const char* where, bool lastField, const char* refused,
                          const char* why);

    const CheckInput& m_input;
    std::vector<std::string> m_lines;
    CFileParser m_parser;
    std::string m_appName;
    InstallScope m_scope = SCOPE_PER_MACHINE;
    std::vector<std::string> m_taskKeys;  // the catalogue keys of the tasks' texts
    std::optional<CatalogReader> m_defaultTexts;  // the default language's catalogue, when checked
    std::vector<CheckFinding> m_findings;
};

}  // namespace check_rules
}  // namespace builder
