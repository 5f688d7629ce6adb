// [Global] and [Background]: the settings, the identity, the scope and architecture, the
// destination, the colours and images, and the licence file.
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

// Reports a flag written other than TRUE or FALSE; returns whether the flag is on.
bool ProjectChecker::CheckFlag(const char* section, const char* key)
{
    // The value is read twice. The copy cut to kFlagBuffer decides the flag, and the whole text
    // goes into the message; when the two differ, the message also shows the cut text. An absent
    // key is never reported.
    std::string read = ReadValue(section, key, "FALSE", kFlagBuffer);
    if (HasKey(section, key) && read != "TRUE" && read != "FALSE") {
        std::string written = ReadValue(section, key, "FALSE");
        std::string how = written == read ? std::string() : " (it reads only " + Quoted(read) + ")";
        Warning(ValueLine(section, key), std::string(key) + " = " + Quoted(written) +
                                             " counts as FALSE" + how +
                                             ": only the exact text TRUE, in capitals, switches it on");
    }
    // Only the exact, case-sensitive text "TRUE" counts, so "True" or "yes" returns false.
    return read == "TRUE";
}

// Parses InstallScope into m_scope, on which CheckPerUserFolder, CheckGlobal and CheckShortcuts
// branch, so it has to run before them.
void ProjectChecker::CheckInstallScope()
{
    std::string written = ReadValue("Global", "InstallScope", "");
    if (!ParseInstallScope(written.c_str(), &m_scope)) {
        Error(ValueLine("Global", "InstallScope"),
              "InstallScope = " + Quoted(written) + " is neither PerMachine, PerUser nor Ask (written exactly); the "
              "setup program installs for all users and asks for administrator rights");
    }
}

void ProjectChecker::CheckArchitecture()
{
    std::string written = ReadValue("Global", "Architecture", "");
    Architecture architecture;
    // Only whether the text parses matters here; the parsed value is not kept.
    if (!ParseArchitecture(written.c_str(), &architecture)) {
        Error(ValueLine("Global", "Architecture"),
              "Architecture = " + Quoted(written) + " is neither x86 nor x64 (written exactly); the setup "
              "program installs a 32-bit product");
    }
}

// A per-user installation runs without administrator rights: a folder only they may write to
// stops it. The per-user choice of an Ask project writes the all-users Start menu, desktop
// and application data into the user's own, but has no such counterpart for the rest.
void ProjectChecker::CheckPerUserFolder(int line, const std::string& what, const std::string& text)
{
    // PerUser refuses every all-users placeholder. Ask refuses only machine-only folders.
    // PerMachine is not checked at all. Only the first matching placeholder is named.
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
void ProjectChecker::CheckAskDefaultDir(const std::string& defaultDir)
{
    // Warned only when DefaultDir is written; when it is absent, CheckGlobal has already
    // substituted the proposed default.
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
void ProjectChecker::CheckDefaultDirFolder(const std::string& defaultDir)
{
    // Without a name there is no product folder to judge; the setup program stops anyway.
    if (m_appName.empty()) {
        return;
    }
    const DestinationVerdict verdict = JudgeTypicalDestination(defaultDir, m_appName);
    // Only the two verdicts that the setup program refuses lead to an error; every other verdict
    // passes silently.
    if (verdict != DESTINATION_ROOT && verdict != DESTINATION_SYSTEM_FOLDER) {
        return;
    }
    // With no DefaultDir key, the error points at the [Global] header, because the value judged is
    // then the proposed default.
    Error(HasKey("Global", "DefaultDir") ? ValueLine("Global", "DefaultDir") : HeaderLine("Global"),
          "DefaultDir = " + Quoted(defaultDir) + " names " +
              (verdict == DESTINATION_ROOT ? "a drive root"
                                           : "a folder that Windows and its users share (Windows, Program "
                                             "Files, ProgramData, Users, a profile or Public)") +
              ", which the setup program refuses as the destination: write a folder of the product's own "
              "such as %PROGRAMFILES%%APPNAME% (or leave DefaultDir out)");
}

// Sets m_appName, which CheckDefaultDirFolder, CheckIdentity and CheckFiles read, so it must run
// after CheckInstallScope and before those.
void ProjectChecker::CheckGlobal()
{
    std::string appName = ReadValue("Global", "ApplicationName", "");
    if (!HasKey("Global", "ApplicationName")) {
        // The three cases exclude one another: a missing key, an empty value and an overlong value
        // each give exactly one message.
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
    // The name is cut to kAppNameLength whether or not it was reported, so every later check works
    // with the name the setup program keeps for %APPNAME%.
    m_appName = appName.substr(0, kAppNameLength);

    // When DefaultDir is absent, the value judged is the one ProposedDefaultDir gives for the
    // scope; HasKey then decides which line the messages point to.
    std::string defaultDir = ReadValue("Global", "DefaultDir", ProposedDefaultDir(m_scope, m_scope, nullptr));
    // Expansion substitutes m_appName, so it must follow the truncation above.
    Expansion expansion = ExpandWithStandIns(defaultDir, m_appName, false);
    if (!expansion.ok) {
        int line = HasKey("Global", "DefaultDir") ? ValueLine("Global", "DefaultDir") : HeaderLine("Global");
        Error(line, "DefaultDir cannot be expanded: " + expansion.problem +
                        "; the setup program cannot propose a destination folder");
    }
    // Runs even when expansion failed, on the text as written.
    CheckDefaultDirFolder(defaultDir);
    // Ask gets the warning about a current-user DefaultDir; the other scopes go through
    // CheckPerUserFolder, which checks nothing for PerMachine.
    if (m_scope == SCOPE_ASK) {
        CheckAskDefaultDir(defaultDir);
    } else {
        CheckPerUserFolder(ValueLine("Global", "DefaultDir"), "DefaultDir", defaultDir);
    }
    CheckFlag("Global", "AllowChangeInstallDir");
    CheckFlag("Global", "ShowEULAPage");
    // Folder names are judged only on an expanded path, so a failed expansion skips this check.
    if (expansion.ok) {
        CheckFolderNames(ValueLine("Global", "DefaultDir"), "DefaultDir", expansion.text);
    }
}

// A level that ends in "." or a blank is created without them: the folder on disk is not
// the one named, and the installation records the one on disk.
void ProjectChecker::CheckFolderNames(int line, const std::string& what, const std::string& path)
{
    // Splits at each backslash. For "C:\A\" the levels are "C:", "A" and "": start equals
    // path.size() for the empty last level and then passes it, which ends the loop. Only the first
    // offending level is reported.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string level = path.substr(start, end - start);
        // "." and ".." are path steps rather than folder names, so they are skipped.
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
void ProjectChecker::CheckIdentity()
{
    // Uses m_appName, so CheckGlobal must have run first; the name judged is the truncated one.
    if (WindowsChangesName(m_appName.c_str())) {
        Warning(ValueLine("Global", "ApplicationName"),
                "ApplicationName ends in a dot or a blank, which Windows drops from a folder name: "
                "folders named with %APPNAME% are created without it");
    }
    // A written AppId is judged on its own. Without one, the warning arises only when DefaultAppId
    // could derive an identity from the name and the name ends in a version.
    if (HasKey("Global", "AppId")) {
        const std::string appId = ReadValue("Global", "AppId", "");
        if (!IsValidAppId(appId.c_str())) {
            Error(ValueLine("Global", "AppId"),
                  "AppId = " + Quoted(appId) + " cannot name the installation's record and store: it must hold 1 "
                  "to 100 characters, none of \\ / : * ? \" < > |, and not begin with a blank nor end in a dot "
                  "or a blank; the setup program stops with the message INVALID_APP_ID");
        }
    } else if (!m_appName.empty()) {
        // Filled by DefaultAppId and read only when that call returns true.
        char appId[kAppIdSize];
        if (DefaultAppId(m_appName.c_str(), appId) && HasTrailingVersion(m_appName.c_str())) {
            Warning(ValueLine("Global", "ApplicationName"),
                    "ApplicationName ends in a version and the project has no AppId: the installation is "
                    "known as " + Quoted(appId) + ", so every version upgrades the one installed; write AppId "
                    "to say so, or a different AppId for each version that is to stay beside the others");
        }
    }
    // Only a written AppVersion is checked; an absent one gives no message.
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

void ProjectChecker::CheckColour(const char* key, const char* defaultValue)
{
    if (!HasKey("Background", key)) {
        return;
    }
    std::string written = ReadValue("Background", key, defaultValue);
    std::string read = ReadValue("Background", key, defaultValue, kColourBuffer);
    // One to six hexadecimal digits pass as written. Anything else is reported together with the
    // colour rebuilt below from the cut text.
    if (!written.empty() && written.size() <= 6 &&
        written.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
        return;
    }
    unsigned int colour = 0;
    // "%x" reads leading hexadecimal digits and stops at the first other character; if there are
    // none, colour stays 0. Example: "#0000FF" begins with "#", so nothing is read and the message
    // gives 000000.
    sscanf(read.c_str(), "%x", &colour);
    char parsed[16];
    // Printed as at least six upper-case digits; 16 bytes hold any 32-bit value written this way.
    snprintf(parsed, sizeof(parsed), "%06X", colour);
    Warning(ValueLine("Background", key),
            std::string(key) + " = " + Quoted(written) + " is read as at most six characters, " + Quoted(read) +
                ", taken as one hexadecimal number: the colour is " + parsed +
                "; write six hexadecimal digits in the order blue, green, red (\"0000FF\" is red)");
}

void ProjectChecker::CheckImagePath(const char* key)
{
    std::string written = ReadValue("Background", key, "");
    // Only a warning: an overlong image path does not stop the build.
    if (written.size() >= kPathBuffer) {
        Warning(ValueLine("Background", key), std::string(key) + " is longer than 259 characters; the setup "
                                              "program reads only the first 259 and looks for another file name");
    }
}

void ProjectChecker::CheckBackground()
{
    // Reports a misspelt UseBackground and, through its result, gates every other [Background]
    // check.
    if (!CheckFlag("Background", "UseBackground")) {
        return;  // the other keys are read only for a background
    }
    CheckColour("TopColor", "0000FF");
    CheckColour("BottomColor", "000000");
    CheckImagePath("Bitmap");
    CheckImagePath("Metafile");
    // BitmapPlacement is judged only when Bitmap, read cut to kPathBuffer, is non-empty and
    // BitmapPlacement is written.
    if (ReadValue("Background", "Bitmap", "", kPathBuffer).empty() || !HasKey("Background", "BitmapPlacement")) {
        return;
    }
    std::string placement = ReadValue("Background", "BitmapPlacement", "STRETCH");
    // The comparison is case-sensitive, so "Center" is reported.
    if (placement != "STRETCH" && placement != "CENTER" && placement != "TILE") {
        Warning(ValueLine("Background", "BitmapPlacement"),
                "BitmapPlacement = " + Quoted(placement) + " is none of STRETCH, CENTER and TILE (written "
                "exactly, in capitals): the bitmap is not drawn as intended");
    }
}

// [Global] EULAFile: the licence file, packed under its file name.
void ProjectChecker::CheckLicenceFile()
{
    std::string value = ReadValue("Global", "EULAFile", "");
    // An absent key and an empty value are both treated as no licence file.
    if (value.empty()) {
        return;
    }
    int line = ValueLine("Global", "EULAFile");
    // An overlong path is refused before any file access.
    if (value.size() >= kPathBuffer) {
        Error(line, "EULAFile is longer than 259 characters; the setup program cannot find the file");
        return;
    }
    // Reads ShowEULAPage the same way CheckFlag does, but without reporting its spelling again.
    if (ReadValue("Global", "ShowEULAPage", "FALSE", kFlagBuffer) != "TRUE") {
        Warning(line, "EULAFile is packed, but ShowEULAPage is not TRUE: the licence is never shown");
    }
    std::string text;
    std::string path;
    try {
        // The value is resolved against the folder of the project file; ResolveSourcePath reports
        // failure by throwing BuildError.
        path = ResolveSourcePath(value, std::filesystem::path(m_input.projectName).parent_path().string());
    } catch (const BuildError& e) {
        Error(line, std::string("EULAFile: ") + e.what());
        return;
    }
    // A folder or an unreadable file is an error. The byte order mark test runs only on text that
    // was read, and a file shorter than a mark never matches.
    if (std::filesystem::is_directory(path) || !ReadFile(path, &text)) {
        Error(line, "EULAFile: cannot read " + path + "; the installer cannot be built");
    } else if (text.compare(0, 3, "\xEF\xBB\xBF") == 0 || text.compare(0, 2, "\xFF\xFE") == 0 ||
               text.compare(0, 2, "\xFE\xFF") == 0) {
        Warning(line, "EULAFile " + path + " begins with a byte order mark (UTF-8 or UTF-16): the licence "
                                           "is shown as plain text in the system's code page, so save it as "
                                           "such (ANSI)");
    }
}

}  // namespace check_rules
}  // namespace builder
