/*
 * Judges the risk of removing a registry key, given its root name and its key path, as an error, a
 * warning or the caller's own key, each error or warning with a reason. JudgeKeyRemoval splits the
 * path into lowercased levels, sends classes-tree paths (the HKEY_CLASSES_ROOT root, or
 * Software/Classes under any other root) to JudgeClassKey, and matches the rest against fixed
 * lists. IsListed joins a range of levels back with '/' and looks for an exact match, so list
 * entries only ever match when written in lowercase, '/'-separated and relative to their tree.
 */
#include "builder/shared_registry_keys.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace builder {

namespace {

// Keys below Software (and below Software/Wow6432Node) that Windows and many programs share.
const char* const kSharedSoftwareKeys[] = {
    "microsoft",
    "policies",
    "clients",
    "odbc",
    "registeredapplications",
    "microsoft/windows",
    "microsoft/windows/currentversion",
    "microsoft/windows/currentversion/uninstall",
    "microsoft/windows/currentversion/run",
    "microsoft/windows/currentversion/runonce",
    "microsoft/windows/currentversion/runonceex",
    "microsoft/windows/currentversion/runservices",
    "microsoft/windows/currentversion/runservicesonce",
    "microsoft/windows/currentversion/app paths",
    "microsoft/windows/currentversion/explorer",
    "microsoft/windows/currentversion/explorer/shell folders",
    "microsoft/windows/currentversion/explorer/user shell folders",
    "microsoft/windows/currentversion/explorer/fileexts",
    "microsoft/windows/currentversion/explorer/browser helper objects",
    "microsoft/windows/currentversion/explorer/shellexecutehooks",
    "microsoft/windows/currentversion/shell extensions",
    "microsoft/windows/currentversion/shell extensions/approved",
    "microsoft/windows/currentversion/policies",
    "microsoft/windows/currentversion/shareddlls",
    "microsoft/windows/currentversion/installer",
    "microsoft/windows/currentversion/setup",
    "microsoft/windows/currentversion/app management",
    "microsoft/windows/currentversion/internet settings",
    "microsoft/windows nt",
    "microsoft/windows nt/currentversion",
    "microsoft/windows nt/currentversion/winlogon",
    "microsoft/windows nt/currentversion/fonts",
    "microsoft/windows nt/currentversion/image file execution options",
    "microsoft/windows nt/currentversion/appcompatflags",
    "microsoft/active setup",
    "microsoft/active setup/installed components",
    "microsoft/internet explorer",
    "microsoft/office",
    "microsoft/.netframework",
    "microsoft/cryptography",
    "microsoft/command processor",
    "microsoft/shared tools",
    "policies/microsoft",
    "policies/microsoft/windows",
};

// Keys of the classes tree (HKEY_CLASSES_ROOT, Software/Classes) that file types, COM and the
// shell share.
const char* const kSharedClassKeys[] = {
    "*",
    "*/shell",
    "*/shellex",
    "*/shellex/contextmenuhandlers",
    "*/shellex/propertysheethandlers",
    "allfilesystemobjects",
    "allfilesystemobjects/shellex",
    "appid",
    "applications",
    "clsid",
    "component categories",
    "directory",
    "directory/background",
    "directory/background/shell",
    "directory/background/shellex",
    "directory/shell",
    "directory/shellex",
    "directory/shellex/contextmenuhandlers",
    "drive",
    "drive/shell",
    "drive/shellex",
    "exefile",
    "file",
    "folder",
    "folder/shell",
    "folder/shellex",
    "http",
    "https",
    "installer",
    "interface",
    "licenses",
    "lnkfile",
    "mailto",
    "mime",
    "mime/database",
    "mime/database/content type",
    "network",
    "protocols",
    "record",
    "systemfileassociations",
    "txtfile",
    "typelib",
    "unknown",
    "wow6432node",
};

// Keys outside Software that Windows keeps for everyone.
const char* const kSharedSystemKeys[] = {
    "system/currentcontrolset",
    "system/currentcontrolset/services",
    "system/currentcontrolset/control",
    "system/currentcontrolset/control/session manager",
    "system/currentcontrolset/control/session manager/environment",
    "system/currentcontrolset/enum",
    "system/controlset001",
    "system/controlset002",
    "control panel/desktop",
    "control panel/international",
    "control panel/colors",
    "control panel/keyboard",
    "control panel/mouse",
    "appevents/schemes",
    "appevents/schemes/apps",
    "appevents/eventlabels",
    "hardware/description",
    "hardware/devicemap",
};

typedef std::vector<std::string> Levels;

// Splits on both '/' and '\\' and drops empty levels, so doubled, leading or trailing separators
// change nothing: "Software\\Vendor//App\\" gives software, vendor, app. Only ASCII A-Z is
// lowercased.
Levels SplitLevels(const std::string& keyPath)
{
    Levels levels;
    std::string level;
    // The appended '/' flushes the last level without a separate step after the loop.
    for (char c : keyPath + "/") {
        if (c == '/' || c == '\\') {
            if (!level.empty())
                levels.push_back(level);
            level.clear();
        } else {
            level += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return levels;
}

// Matches the whole joined range only, not its prefixes: software/microsoft/windows/x is not
// listed even though microsoft/windows is.
template <size_t N>
bool IsListed(const char* const (&list)[N], Levels::const_iterator first, Levels::const_iterator last)
{
    std::string joined;
    for (auto level = first; level != last; ++level)
        joined += (joined.empty() ? "" : "/") + *level;
    return std::find(std::begin(list), std::end(list), joined) != std::end(list);
}

const char kShared[] = "Windows and other programs keep their settings there too";

// An empty range (the classes root itself, or Software/Classes alone) is always an error; a single
// level such as .txt or a ProgID is a warning, since other programs may register it too; deeper
// keys count as the caller's own.
KeyRemovalRisk JudgeClassKey(Levels::const_iterator first, Levels::const_iterator last)
{
    if (first == last || IsListed(kSharedClassKeys, first, last))
        return {KeyRemovalRisk::kError, std::string("it is a key of the classes tree that ") + kShared};
    if (last - first == 1)
        return {KeyRemovalRisk::kWarning, "other programs may keep settings there too, as file types often do"};
    return {KeyRemovalRisk::kOwnKey, std::string()};
}

}  // namespace

// The root is compared case-sensitively and only against HKEY_CLASSES_ROOT; every other root goes
// down the same path, whichever hive it names.
KeyRemovalRisk JudgeKeyRemoval(const std::string& root, const std::string& keyPath)
{
    const Levels levels = SplitLevels(keyPath);
    if (root == "HKEY_CLASSES_ROOT")
        return JudgeClassKey(levels.begin(), levels.end());
    // One level or none, such as "Software" or "System", is a whole branch of the hive.
    if (levels.size() <= 1)
        return {KeyRemovalRisk::kError, std::string("it is a top-level key: ") + kShared};
    // Keys outside Software count as shared only when exactly listed; anything deeper or unlisted
    // is the caller's own.
    if (levels[0] != "software") {
        if (IsListed(kSharedSystemKeys, levels.begin(), levels.end()))
            return {KeyRemovalRisk::kError, std::string("it is a system key: ") + kShared};
        return {KeyRemovalRisk::kOwnKey, std::string()};
    }
    // Software/Wow6432Node mirrors Software for 32-bit programs.
    auto first = levels.begin() + 1;
    // The && means first moves past Wow6432Node only when that level is there.
    // Software/Wow6432Node alone is an error; otherwise the rest is judged just as below plain
    // Software, so Software/Wow6432Node/Classes also reaches the classes tree.
    if (*first == "wow6432node" && ++first == levels.end())
        return {KeyRemovalRisk::kError, std::string("it holds the settings of every 32-bit program: ") + kShared};
    // Software/Classes mirrors HKEY_CLASSES_ROOT, so the levels after it are judged as class keys.
    if (*first == "classes")
        return JudgeClassKey(first + 1, levels.end());
    if (IsListed(kSharedSoftwareKeys, first, levels.end()))
        return {KeyRemovalRisk::kError, std::string("it is a well-known shared key: ") + kShared};
    // One level left means a vendor key: for "Software\\Wow6432Node\\Vendor", first points at
    // vendor, end - first is 1, so a warning; "Software\\Vendor\\App" has two left and is the
    // caller's own.
    if (levels.end() - first == 1)
        return {KeyRemovalRisk::kWarning,
                "a key right below Software is a vendor's key: it removes every product of that vendor, not "
                "only this one (name the product's own key below it)"};
    return {KeyRemovalRisk::kOwnKey, std::string()};
}

}  // namespace builder
