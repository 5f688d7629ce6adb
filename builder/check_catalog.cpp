// The message catalogue: the keys the setup program shows, and how it shows them.
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

namespace {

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
    {"CHOOSE_LANGUAGE", -1, Shown::AsLookedUp, false},
    {"LANGUAGE_PAGE_TEXT", -1, Shown::Expanded, true},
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

// The tasks page's keys, looked for only when the project declares tasks.
const CatalogKey kTaskPageKeys[] = {
    {"SELECT_TASKS", -1, Shown::AsLookedUp, false},
    {"TASKS_PAGE_TEXT", -1, Shown::Expanded, false},
};

}  // namespace

// Runs every catalogue check on one catalogue text, with file as the name findings carry. The
// project's task keys come first, then each fixed key, then the tasks page's keys. When
// reportMissing is false, a key the text lacks is skipped silently rather than warned about. Every
// finding added here is a warning, never an error.
void ProjectChecker::CheckCatalog(const std::string& file, const std::string& catalogText, bool reportMissing)
{
    CatalogReader reader(catalogText);
    // Each task key named by the project is only checked for presence. Its text gets none of the
    // format, expansion or placeholder checks that the fixed keys get below.
    for (const std::string& key : m_taskKeys) {
        if (reportMissing && !reader.Value("Strings", key)) {
            Add(false, file, 0, "[Strings] has no key " + key + " of a task: the setup program shows \"" + key +
                                    "\" in its place");
        }
    }
    for (const CatalogKey& key : kCatalogKeys) {
        CheckCatalogKey(file, reader, key, reportMissing);
    }
    // The tasks page's two keys are checked only when the project declared at least one task.
    // Otherwise their absence would be reported for a page that the setup program does not show.
    if (!m_taskKeys.empty()) {
        for (const CatalogKey& key : kTaskPageKeys) {
            CheckCatalogKey(file, reader, key, reportMissing);
        }
    }
}

// Checks one key in a fixed order: presence, length, format arguments, expansion, then unexpanded
// placeholders. A present key can collect several warnings, all on the line where the key is
// written.
void ProjectChecker::CheckCatalogKey(const std::string& file, const CatalogReader& reader, const CatalogKey& key,
                                     bool reportMissing)
{
    std::optional<std::string> value = reader.Value("Strings", key.key);
    // A missing key in a catalogue whose gaps are not reported ends the check here. No warning is
    // added.
    if (!value && !reportMissing) {
        return;
    }
    if (!value) {
        // The warning names the English text when CatalogFallback knows one. Otherwise it names
        // the bare key, which is quoted as the text the user sees.
        const char* fallback = CatalogFallback(key.key);
        Add(false, file, 0, std::string("[Strings] has no key ") + key.key + ": the setup program shows " +
                                (fallback ? "its English text " + Quoted(fallback) : Quoted(key.key)) +
                                " in its place");
        return;
    }
    int line = reader.LineOf("Strings", key.key);
    // The checks below all read the cut text, not the whole value. So a %s or placeholder beyond
    // the cut is neither counted nor reported.
    std::string text = value->substr(0, kCatalogTextLength);
    if (value->size() > kCatalogTextLength) {
        Add(false, file, line, std::string(key.key) + " is longer than 2000 characters; only the first "
                                                      "2000 are shown");
    }
    // Runs only for keys whose formatArguments is 0 or more; -1 marks a text that is never filled
    // in as a format. With formatArguments 2, as for NOT_ENOUGH_SPACE, a text holding three %s
    // fails IsSafeFormat. CountFormatArguments then returns 3, and the warning reads "has 3 %s but
    // only 2 names are filled in". A negative count means a "%" that is neither %s nor %%.
    if (key.formatArguments >= 0 && !IsSafeFormat(text.c_str(), key.formatArguments)) {
        int count = CountFormatArguments(text.c_str());
        // Picks singular or plural: 1 gives "1 name is", 2 gives "2 names are".
        std::string names = std::to_string(key.formatArguments) +
                            (key.formatArguments == 1 ? " name is" : " names are");
        std::string why = count < 0 ? "holds a \"%\" other than %s and %% (write %% for a percent sign)"
                                    : "has " + std::to_string(count) + " %s but only " + names + " filled in";
        Add(false, file, line, std::string(key.key) + " " + why +
                                   ": the message is shown as written, without the names");
    }
    // Both Expanded and AsLookedUpThenExpanded texts are expanded at install time, so both are
    // trial-expanded here. The expansion uses the project's application name and, when present,
    // the default texts.
    if (key.shown != Shown::AsLookedUp) {
        // beforeDestination is passed inverted as the third argument. m_defaultTexts is optional,
        // so it is handed over as a pointer or as nullptr.
        Expansion expansion = ExpandWithStandIns(text, m_appName, !key.beforeDestination,
                                                 m_defaultTexts ? &*m_defaultTexts : nullptr);
        // A failed expansion is only a warning. The problem text comes from ExpandWithStandIns
        // unchanged.
        if (!expansion.ok) {
            Add(false, file, line, std::string(key.key) + " cannot be expanded: " + expansion.problem);
        }
    }
    // A format with a placeholder is reported above as a "%" other than %s and %%.
    std::string placeholder = FirstPlaceholder(text);
    // Only keys that are looked up without full expansion and are not formats can show a
    // placeholder literally. Expanded keys are covered by the expansion check above. For example,
    // NEXT is AsLookedUpThenExpanded, so it is both trial-expanded and warned about here, with "
    // when the dialog opens" appended. Only the first placeholder found is reported.
    if (key.shown != Shown::Expanded && key.formatArguments < 0 && !placeholder.empty()) {
        std::string when = key.shown == Shown::AsLookedUpThenExpanded ? " when the dialog opens" : "";
        Add(false, file, line, std::string(key.key) + " holds the placeholder " + placeholder +
                                   ", but the setup program shows this text without expanding "
                                   "placeholders" + when + ": the user reads " + Quoted(placeholder));
    }
}

}  // namespace check_rules
}  // namespace builder
