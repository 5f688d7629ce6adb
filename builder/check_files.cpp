// [Files], [Shortcuts] and [INIFiles]: what is installed where.
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

void ProjectChecker::CheckFiles()
{
    // Parallel to requests: requestLines[k] is the project line of requests[k], so an index that
    // AssignEntryNames reports maps back to a line number.
    std::vector<EntryRequest> requests;
    std::vector<int> requestLines;
    std::vector<std::string> lines = SectionLines("Files");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int number = EntryLine("Files", static_cast<int>(i));
        const std::string stop = "the installation stops at this line";
        // When ReportBlankEntry returns true it has dealt with the line, and nothing else is
        // checked on it.
        if (ReportBlankEntry("Files", number, line, "it names no file, and " + stop)) {
            continue;
        }
        // Only the first comma splits the line: "a.txt, %MAINDIR%\x,y" gives the source "a.txt"
        // and the destination "%MAINDIR%\x,y".
        size_t comma = line.find(',');
        if (comma == std::string::npos) {
            Error(number, "[Files] line has no comma between the source path and the destination; " + stop);
            continue;
        }
        // Blanks after the comma are dropped and blanks at the end are kept, so a line that ends
        // at the comma, or in blanks after it, has an empty destination.
        size_t start = line.find_first_not_of(' ', comma + 1);
        std::string destination = start == std::string::npos ? std::string() : line.substr(start);
        if (destination.empty()) {
            Error(number, "[Files] line has no destination after its comma; " + stop);
            continue;
        }
        // A failed expansion is skipped here without a message of its own. Later path checks use
        // expansion.text, while the per-user check and the destination names use the text as
        // written.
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
        // A destination ending in a separator names a folder rather than a file, so it gets no
        // archive entry and takes no part in the clash check after the loop.
        if (EndsWithPathSeparator(expansion.text.c_str(), expansion.text.size())) {
            continue;  // a folder to create
        }
        DestinationNames names = NamesOfDestination(destination, m_appName);
        // A name of kPathBuffer characters or more is refused before the archive check sees it.
        if (names.file.size() >= kPathBuffer) {
            Error(number, "the destination's file name is longer than 259 characters; " + stop);
            continue;
        }
        // CheckEntryName reports by throwing ArchiveWriteError; its message is passed on and the
        // entry is left out of requests.
        try {
            archive::CheckEntryName(names.file);
        } catch (const archive::ArchiveWriteError& e) {
            Error(number, "the destination's file name cannot name an archive entry: " + std::string(e.what()));
            continue;
        }
        // destination is known to be non-empty here, so back() is valid; it was trimmed only at
        // the front, so trailing blanks reach names.file.
        if (destination.back() == ' ') {
            Warning(number, "the destination ends with spaces, which belong to the file name " +
                                Quoted(names.file) + " that the setup program looks for in the archive");
        }
        // Sources are paths on the build machine, written with either separator.
        std::string source = line.substr(0, comma);
        std::replace(source.begin(), source.end(), '\\', '/');
        // Only entries that passed every check above are judged for clashes.
        requests.push_back({names, source});
        requestLines.push_back(number);
    }
    std::pair<int, int> conflict;
    // A result shorter than requests signals a clash. conflict then holds two indexes into
    // requests, and only that one pair is reported: at the line of the second, naming the line and
    // entry of the first.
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

// Checks each [Shortcuts] line: its seven fields, the folder the shortcut goes into for the
// install scope, whether the shortcut path can be recorded, and the icon index.
void ProjectChecker::CheckShortcuts()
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
        // A line that fails expansion or lacks seven fields gets no further checks.
        if (!expansion.ok || !CheckFieldCount("Shortcuts", number, line, expansion.text, 7, layout)) {
            continue;
        }
        // Placeholder checks use the fields as written, because expansion replaces the
        // placeholders; the recordability check below uses the expanded field.
        std::string shortcut = LineFields(line, 7)[0];
        CheckPerUserFolder(number, "the shortcut", shortcut);
        std::string userFolder = FirstPlaceholder(shortcut, IsCurrentUserShortcutFolder);
        // Applies to PerMachine and Ask alike; only the hint at the end of the message differs for
        // Ask.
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
        // The icon index is the seventh field up to its first blank, so a field "3 x" gives "3".
        // When it is not a whole number, the warning quotes the value LeadingInteger takes from
        // it.
        std::string icon = LineFields(line, 7)[6];
        icon = icon.substr(0, icon.find(' '));
        if (!IsWholeNumber(icon)) {
            Warning(number, "the icon index " + Quoted(icon) + " is not a number; the setup program uses " +
                                std::to_string(LeadingInteger(icon.c_str())));
        }
    }
}

// Checks each [INIFiles] line's four fields. Only the INI file path is examined further, against
// the scope's folder rules and for whether it can be recorded; section, key and value are not
// judged.
void ProjectChecker::CheckIniFiles()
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
            // As in CheckShortcuts, the placeholder rules use the written field and the record
            // check uses the expanded one.
            CheckPerUserFolder(number, "the INI file", LineFields(line, 4)[0]);
            std::string refusal = UnrecordablePath(LineFields(expansion.text, 4)[0]);
            if (!refusal.empty()) {
                Error(number, "the INI file " + refusal + "; the installation stops at this line");
            }
        }
    }
}

}  // namespace check_rules
}  // namespace builder
