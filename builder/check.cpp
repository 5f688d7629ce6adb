/*
 * Checks a prepared project file and its translation catalogues the way the setup program reads
 * them, reports what it finds, and can print the settings that program would see. ProjectChecker
 * loads the project text into a CFileParser and runs a fixed series of checks, each adding
 * warnings or errors to one list. The catalogues are checked even when the project does not load.
 * CheckPrepared puts the preparation's own findings first, maps project lines back to the author's
 * files and adds the [Branding] problems. Both RunCheck and CheckForBuild report through
 * ReportFindings, which counts the errors. PrintProjectSettings sets a file-scope origin pointer
 * on each call so that its printing helpers can map lines.
 */
#include "builder/check.h"
#include "builder/check_rules.h"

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
#include "builder/languages.h"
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

// False when the file cannot be opened or a read fails; an empty file reads as success with empty
// text.
bool ReadFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The text is split into lines once, for the header checks. A catalogue, when given, becomes the
// default texts that ExpandEntry passes to placeholder expansion.
ProjectChecker::ProjectChecker(const CheckInput& input)
    : m_input(input), m_lines(PhysicalLines(input.projectText))
{
    if (input.catalogText)
        m_defaultTexts.emplace(*input.catalogText);
}

std::vector<CheckFinding> ProjectChecker::Run()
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
        CheckSetupTempUses();
        CheckLicenceFile();
        CheckProjectTexts();
    }
    if (m_input.catalogText) {
        CheckCatalog(m_input.catalogName, *m_input.catalogText, true);
        for (const auto& [name, text] : m_input.languageCatalogs)
            CheckCatalog(name, text, false);
    }
    return m_findings;
}

// Findings keep the order in which they are added.
void ProjectChecker::Add(bool error, const std::string& file, int line, const std::string& message)
{
    m_findings.push_back({error, file, line, message});
}

// The value as the setup program reads it into a buffer of bufferSize bytes (0: any length).
std::string ProjectChecker::ReadValue(const char* section, const char* key, const char* defaultValue,
                      unsigned int bufferSize) const
{
    // With bufferSize 0, a first call without a buffer gives the length needed; it is raised to at
    // least 1 so the vector is never empty and data() always points at a NUL.
    if (bufferSize == 0) {
        bufferSize = std::max(1u, m_parser.GetValue(section, key, defaultValue, nullptr, 0));
    }
    std::vector<char> buffer(bufferSize, '\0');
    m_parser.GetValue(section, key, defaultValue, buffer.data(), bufferSize);
    // Read as a C string, so the value ends at the first NUL.
    return buffer.data();
}

// One string per line of the section, in the parser's order; index i is the i passed to EntryLine
// by the callers.
std::vector<std::string> ProjectChecker::SectionLines(const char* section) const
{
    std::vector<std::string> lines;
    int count = m_parser.GetLineCount(section);
    for (int i = 0; i < count; ++i) {
        // The first call without a buffer gives the size, and max(1u, ...) keeps the buffer valid
        // for an empty line.
        unsigned int size = m_parser.GetLine(section, i, nullptr, 0);
        std::vector<char> line(std::max(1u, size), '\0');
        m_parser.GetLine(section, i, line.data(), size);
        // A task's line is checked as the setup program reads it once the task is chosen.
        const char* name = nullptr;
        size_t length = 0;
        // TaskMark's result is an offset into the line, and the bytes before it are dropped; the
        // name and length it fills are not used here.
        lines.push_back(line.data() + TaskMark(line.data(), &name, &length));
    }
    return lines;
}

// Reports a line whose placeholders cannot be expanded; the expansion otherwise.
Expansion ProjectChecker::ExpandEntry(const char* section, int line, const std::string& text, const std::string& consequence)
{
    // The expansion is returned even when it failed, so callers can test ok themselves.
    Expansion expansion = ExpandWithStandIns(text, m_appName, true, m_defaultTexts ? &*m_defaultTexts : nullptr);
    if (!expansion.ok) {
        Error(line, "[" + std::string(section) + "] line cannot be expanded: " + expansion.problem + "; " +
                        consequence);
    }
    return expansion;
}

// Returns true only after reporting a blank line, so callers skip that line.
bool ProjectChecker::ReportBlankEntry(const char* section, int line, const std::string& text, const std::string& consequence)
{
    if (!IsBlankLine(text)) {
        return false;
    }
    Error(line, "empty line in [" + std::string(section) + "]: every line up to the next section is an entry, "
                "an empty one too; " + consequence);
    return true;
}

void ProjectChecker::CheckNul()
{
    size_t nul = m_input.projectText.find('\0');
    if (nul != std::string::npos) {
        int line = static_cast<int>(std::count(m_input.projectText.begin(), m_input.projectText.begin() + nul, '\n')) + 1;
        Warning(line, "the file holds a NUL byte here; the setup program reads nothing after it");
    }
}

// For Global, Background and each list section, proper holds the zero-based lines that begin
// exactly with the header, and first is the line the parser took as the header.
void ProjectChecker::CheckHeaders()
{
    std::vector<std::string> sections(std::begin(kListSections), std::end(kListSections));
    sections.insert(sections.begin(), {"Global", "Background"});
    for (const std::string& section : sections) {
        std::string header = "[" + section + "]";
        std::vector<int> proper;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            // Only a header at column 0 counts as proper; text after it on the same line is
            // allowed.
            if (m_lines[i].compare(0, header.size(), header) == 0) {
                proper.push_back(static_cast<int>(i));
            }
        }
        // Negative when the parser found no header; a misspelt variant is looked for instead.
        int first = m_parser.GetSectionHeaderLine(section.c_str());
        if (first < 0) {
            CheckMisspeltHeader(section);
            continue;
        }
        // An indented header is left to the loop at the end; here only a header matched inside
        // another line is reported.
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
        // A proper header after the one taken is a second section that is never read.
        if (later != proper.end()) {
            Warning(*later + 1, "a second " + header + " section is never read: only the first \"" + header +
                                    "\" in the file counts (line " + std::to_string(first + 1) + ")");
        }
    }
    // Any line with blanks before a '[' and a ']' later on is reported, whatever the section name
    // is.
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

// [Branding] is checked here for its key names, although CheckHeaders does not check where its
// header stands.
void ProjectChecker::CheckUnknownNames()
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

// Called only when the parser found no header. Blanks are removed and case is ignored, so "[
// global ]" matches [Global]; only the first such line is reported.
void ProjectChecker::CheckMisspeltHeader(const std::string& section)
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

// A key counts only when it begins its line and is followed by a space, '=' or the end of the
// line. Each indented, tab-separated or wrongly cased key gets its own warning, and firstBracket
// records the first line holding '[' anywhere.
void ProjectChecker::CheckKeySection(const char* section, const char* const* keys, size_t keyCount)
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
        // The name ends at the first blank or '=', so "Icon=x" and "Icon = x" both give Icon.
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
    // For a duplicate, the second occurrence is reported and the first is named. A key whose first
    // occurrence comes after the first '[' line is listed as hidden: a '[' at entry 2 and
    // ProductName at entry 4 list ProductName, while a key on the '[' line itself is not listed.
    for (const auto& [key, at] : seen) {
        if (at.size() > 1) {
            Warning(EntryLine(section, at[1]), key + " is written twice; only the first, on line " +
                                                   std::to_string(EntryLine(section, at[0])) + ", is read");
        }
        if (firstBracket >= 0 && at.front() > firstBracket) {
            hidden.push_back(key);
        }
    }
    // Reported at the first '[' line even when no key is hidden.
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

// Lines of a fixed number of fields. A comma in the application name splits a field once
// %APPNAME% is expanded, unless it falls in the last field, which takes the rest of the line.
bool ProjectChecker::CheckFieldCount(const char* section, int line, const std::string& raw, const std::string& expanded,
                     int count, const std::string& layout)
{
    // Fields are the commas plus one, counted before expansion: "a,b" has 2 and fails a layout of
    // 3.
    int rawFields = static_cast<int>(std::count(raw.begin(), raw.end(), ',')) + 1;
    if (rawFields < count) {
        Error(line, "[" + std::string(section) + "] line has " + std::to_string(rawFields) + " field" +
                        (rawFields == 1 ? "" : "s") + " but needs " + std::to_string(count) +
                        ", separated by commas: " + layout + "; the installation stops at this line");
        return false;
    }
    // An empty result from LineFields, for either the raw or the expanded line, is reported as a
    // missing last field.
    std::vector<std::string> fields = LineFields(raw, count);
    if (fields.empty() || LineFields(expanded, count).empty()) {
        Error(line, "[" + std::string(section) + "] line ends right after a comma (nothing but spaces follow "
                        "it), so its last field is missing: " + layout + "; the installation stops at this "
                        "line");
        return false;
    }
    // Only fields before the last count. With the ApplicationName "A, B", a %APPNAME% in the first
    // of three fields makes four fields, while in the last field the comma is absorbed.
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

// A blank line is reported with blankConsequence and skipped. For RegisterDlls, every line that is
// not blank also gets the per-user warning unless the scope is per machine.
void ProjectChecker::CheckPlainLines(const char* section, const std::string& blankConsequence,
                     const std::string& expansionConsequence)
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

}  // namespace check_rules

namespace {

using namespace check_rules;



// The prepared files' own findings, then the check's, at lines of the files the author wrote.
std::vector<CheckFinding> CheckPrepared(const PreparedProject& project, const PreparedText& catalog,
                                        const std::vector<PreparedLanguage>& languages)
{
    // The preparation's findings come first, then the catalogue's, then those of the checks.
    std::vector<CheckFinding> findings = project.findings;
    findings.insert(findings.end(), catalog.findings.begin(), catalog.findings.end());
    CheckInput input = {project.name, project.text, catalog.name, catalog.text, {}};
    for (const PreparedLanguage& language : languages)
        input.languageCatalogs.push_back({language.own.name, language.own.text});
    // Only findings in the project file are mapped to the author's lines; catalogue findings keep
    // their own.
    for (CheckFinding finding : CheckProjectText(input)) {
        if (finding.file == project.name) {
            finding.line = OriginLine(project, finding.line);
        }
        findings.push_back(finding);
    }
    for (const CheckFinding& finding : CheckLanguages(project, catalog, languages))
        findings.push_back(finding);
    // [Branding] names files whose content matters: the builder reads them as build would.
    CFileParser parser;
    // When the project does not load, the check above has already reported it, so branding is read
    // only after a successful load.
    if (parser.LoadText(project.text.data(), static_cast<unsigned int>(project.text.size())) == 1) {
        std::vector<BrandingProblem> problems;
        ReadBranding(parser, project.folder, &problems);
        for (const BrandingProblem& problem : problems)
            findings.push_back({true, project.name, OriginLine(project, problem.line), problem.message});
    }
    return findings;
}

// Prints every finding and then one summary line, and returns the error count alone: 2 errors and
// 1 warning print "2 errors, 1 warning" and return 2.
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

// Without an origin, the prepared line is returned unchanged.
int AuthorLine(int line)
{
    return g_printOrigin ? OriginLine(*g_printOrigin, line) : line;
}

// GetValueLine is zero-based and negative when the key is missing, hence the + 1 and the
// "(missing: the default)" text.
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

// Only the exact text "TRUE" is on; "true" and "Yes" are off.
std::string FlagMeaning(const CFileParser& parser, const char* section, const char* key)
{
    char value[kFlagBuffer] = "";
    parser.GetValue(section, key, "FALSE", value, sizeof(value));
    return std::string(value) == "TRUE" ? "on" : "off";
}

// Parsed as hexadecimal with the low byte as red: "0000FF" is 0xFF, so red FF, green 00, blue 00.
// Text that is not hexadecimal leaves colour 0, which is black.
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

// A fresh checker for each call, so no findings carry over.
std::vector<CheckFinding> CheckProjectText(const CheckInput& input)
{
    return ProjectChecker(input).Run();
}

// Gives "default.rvx:12: error: ..."; a line of 0 or below drops the ":12" part.
std::string FormatFinding(const CheckFinding& finding)
{
    std::string where = finding.file + (finding.line > 0 ? ":" + std::to_string(finding.line) : std::string());
    return where + (finding.error ? ": error: " : ": warning: ") + finding.message;
}

// The origin is set on every call, null included, so a call without one prints the lines of the
// prepared text.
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
    // The AppId shown when the key is missing is the one derived from ApplicationName.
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
    // The default DefaultDir depends on the scope parsed above.
    PrintSetting(out, parser, "Global", "DefaultDir", ProposedDefaultDir(scope, scope, nullptr), 0);
    PrintSetting(out, parser, "Global", "AllowChangeInstallDir", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Global", "AllowChangeInstallDir"));
    PrintSetting(out, parser, "Global", "ShowEULAPage", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Global", "ShowEULAPage"));
    PrintSetting(out, parser, "Global", "EULAFile", "", kPathBuffer);
    out << "[Background]\n";
    PrintSetting(out, parser, "Background", "UseBackground", "FALSE", kFlagBuffer,
                 FlagMeaning(parser, "Background", "UseBackground"));
    // The other [Background] keys are printed only when UseBackground is exactly TRUE.
    if (FlagMeaning(parser, "Background", "UseBackground") == "on") {
        PrintSetting(out, parser, "Background", "TopColor", "0000FF", kColourBuffer,
                     ColourMeaning(parser, "TopColor", "0000FF"));
        PrintSetting(out, parser, "Background", "BottomColor", "000000", kColourBuffer,
                     ColourMeaning(parser, "BottomColor", "000000"));
        PrintSetting(out, parser, "Background", "Bitmap", "", kPathBuffer);
        char bitmap[kPathBuffer] = "";
        parser.GetValue("Background", "Bitmap", "", bitmap, sizeof(bitmap));
        // BitmapPlacement is printed only when Bitmap is not empty.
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

// The language catalogue comes first, then Translations.ini in the project file's folder, then an
// empty string.
std::string DefaultCatalog(const PreparedProject& project)
{
    const std::string language = DefaultLanguageCatalog(project);
    if (!language.empty())
        return language;
    std::string beside = (std::filesystem::path(project.name).parent_path() / "Translations.ini").string();
    return std::filesystem::exists(beside) ? beside : std::string();
}

// Exit 2 for a usage mistake, and 1 when preparation fails or any error is found; otherwise 0,
// even with warnings.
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
    std::vector<CheckFinding> findings;
    try {
        const PreparedProject prepared = PrepareProject(project, codePage);
        // The catalogues that build would pack.
        const PreparedText defaultCatalog = PrepareCatalog(catalog.empty() ? DefaultCatalog(prepared) : catalog, codePage);
        findings = CheckPrepared(prepared, defaultCatalog, PrepareLanguages(prepared, defaultCatalog, codePage));
        if (print) {
            PrintProjectSettings(prepared.text, out, &prepared);
        }
    } catch (const BuildError& e) {
        err << e.what() << "\n";
        return 1;
    }
    return ReportFindings(findings, err) > 0 ? 1 : 0;
}

bool CheckForBuild(const PreparedProject& project, const PreparedText& catalog,
                   const std::vector<PreparedLanguage>& languages, std::ostream& err)
{
    // True when there are no errors; warnings do not stop a build.
    return ReportFindings(CheckPrepared(project, catalog, languages), err) == 0;
}

bool ParseCodePage(const std::string& text, unsigned* codePage)
{
    // At most five digits, so stoul cannot overflow. "932" gives 932 and true; "", "12a" and
    // "123456" give false and leave *codePage as it was. "0" stores 0 and returns false.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *codePage = static_cast<unsigned>(std::stoul(text));
    return *codePage != 0;
}

}  // namespace builder
