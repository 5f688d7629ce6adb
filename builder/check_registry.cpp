// [SysRegUninstall], [SysRegInt], [SysRegString] and [Environment]: the registry.
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

// Reports a registry root name that is not accepted, or one that a per-user installation
// cannot write to; false then.
bool ProjectChecker::CheckRoot(int line, const std::string& root, const std::string& consequence)
{
    // The root is compared with its exact spelling, so a differently cased name skips these scope
    // checks and is reported below as an unknown root. The scope checks run before the list
    // lookup, so a root that the scope forbids returns false even when its name is listed.
    if (m_scope == SCOPE_PER_USER && root == "HKEY_LOCAL_MACHINE") {
        Error(line, "a per-user installation (InstallScope = PerUser) cannot write HKEY_LOCAL_MACHINE without "
                    "administrator rights; use HKEY_CURRENT_USER (its uninstall entry goes to HKEY_CURRENT_USER/"
                    "Software/Microsoft/Windows/CurrentVersion/Uninstall); " + consequence);
        // Returning false makes each caller in this file skip the rest of the line's checks, so
        // only one message is given for a forbidden root.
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
    // With the Ask scope this is only a warning and does not return, so the root name is still
    // checked below and the result can be true.
    if (m_scope == SCOPE_ASK && root == "HKEY_CLASSES_ROOT") {
        Warning(line, "the per-user choice of InstallScope = Ask cannot write HKEY_CLASSES_ROOT: " + classesHint +
                          " (or HKEY_LOCAL_MACHINE/Software/Classes, which that choice writes for the user)");
    }
    // Membership decides the result: std::find compares root with each listed name by ==, so the
    // match is exact and case-sensitive.
    if (std::find(std::begin(kRegistryRootNames), std::end(kRegistryRootNames), root) !=
        std::end(kRegistryRootNames)) {
        return true;
    }
    std::string hint = "the root key must be HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or "
                       "HKEY_CURRENT_CONFIG, written exactly";
    Error(line, "unknown root key " + Quoted(root) + ": " + hint + "; " + consequence);
    return false;
}

void ProjectChecker::CheckUninstallKeys()
{
    std::vector<std::string> lines = SectionLines("SysRegUninstall");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int number = EntryLine("SysRegUninstall", static_cast<int>(i));
        // Expansion failures are reported here, because this section calls ExpandWithStandIns
        // directly rather than ExpandEntry.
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
        // root receives an index into kRegistryRootNames and normalKeyPath the key path as the
        // setup program records it. keyPath copies that path into a std::string before it is used
        // below.
        const KeyVerdict verdict = NormalizeRegistryPath(normal.data(), &root, &normalKeyPath);
        const std::string notRecorded = "the setup program does not record it, so the key stays at uninstall";
        if (verdict == KEY_NO_SLASH) {
            Error(number, "[SysRegUninstall] line has no \"/\" after the root key name (write ROOT/key path); " +
                              notRecorded);
            continue;
        }
        if (verdict == KEY_UNKNOWN_ROOT) {
            // KEY_NO_SLASH was handled above, so the text before the first "/" is the written
            // root. CheckRoot then reports it, and its result is not needed because the line is
            // skipped either way.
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
        // Only kError and kWarning produce a message; any other level leaves the line silent. The
        // file type hint is looked up on the full "ROOT/key path" string and is appended only when
        // it is non-empty.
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

// Serves [SysRegString] and [SysRegInt]: every section other than SysRegString is checked as
// integer data, and its messages name [SysRegInt].
void ProjectChecker::CheckRegistryValues(const char* section)
{
    const bool strings = std::string(section) == "SysRegString";
    const std::string stop = "the installation stops at this line";
    std::vector<std::string> lines = SectionLines(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int number = EntryLine(section, static_cast<int>(i));
        // A failed expansion adds no message here. ExpandEntry is given the line number and the
        // consequence text, and the line is skipped.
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
        // The root is checked only after the split succeeds, because parts.root is filled by
        // SplitRegistryValueLine.
        if (!CheckRoot(number, parts.root, stop)) {
            continue;
        }
        if (strings) {
            // The raw line is passed, not the expansion, so folder placeholders are still present
            // for HasFolderPlaceholder to see.
            CheckUnquotedProgramValue(number, line);
        }
        // parts.data may be null, for example when the line has no "=". Null and an empty string
        // are both treated as empty data.
        std::string data = parts.data ? parts.data : "";
        if (strings && data.empty()) {
            Error(number, "[SysRegString] line has no data after \"=\": an empty or missing string cannot be "
                          "written; " + stop);
        } else if (!strings && data.empty()) {
            // For integer data an empty value only warns: the message tells the author that 0 is
            // written instead.
            Warning(number, "[SysRegInt] line has no data after \"=\"; the setup program writes 0");
        } else if (!strings && !IsWholeNumber(data)) {
            // The reported value is whatever LeadingInteger reads from the start of the data, so
            // the author sees what will actually be written.
            Warning(number, "the data " + Quoted(data) + " is not a whole decimal number; the setup program "
                                "writes " + std::to_string(LeadingInteger(data.c_str())));
        }
    }
}

void ProjectChecker::CheckEnvironment()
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
        // Each failing split sets problem; ENVIRONMENT_LINE_SPLIT, or any value not listed here,
        // leaves it null and lets the line go on to the scope checks.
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
        // Machine under a per-user installation is an error. User under a per-machine one is only
        // a warning. The Ask scope gets neither message.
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

}  // namespace check_rules
}  // namespace builder
