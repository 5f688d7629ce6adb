#include "uninstall/installation_record.h"

#include <string.h>

#include "common/path_rules.h"
#include "project/multibyte.h"

const char kInstallationsKey[] = "Software\\Quarrix Setup\\Installations";
const char kStoreSubfolder[] = "Quarrix Setup\\Installations";
const char kRecordFolder[] = "Folder";
const char kRecordScope[] = "Scope";
const char kRecordVersion[] = "Version";
const char kRecordArchitecture[] = "Architecture";
const char kRecordStore[] = "Store";
const char kRecordLanguage[] = "Language";
const char kRecordTasks[] = "Tasks";
const char kRecordLogDigest[] = "LogDigest";
const char kRecordCatalogueDigest[] = "CatalogueDigest";
const char kRecordUninstallerDigest[] = "UninstallerDigest";
const char kScopeNames[2][12] = {"PerMachine", "PerUser"};
const char kStoreUninstaller[] = "Uninstall.exe";
const char kStoreLog[] = "Uninstall.log";
const char kStoreCatalogue[] = "Translations.ini";
const char kStoreJournal[] = "Journal.log";

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsForbiddenInAppId(char c)
{
    return static_cast<unsigned char>(c) < 32 || strchr("\\/:*?\"<>|", c) != nullptr;
}

// The start of the trailing version of [name, end): a blank, then an optional "v", digits and
// dots beginning and ending with a digit, then letters; null when there is none.
const char* TrailingVersion(const char* name, const char* end)
{
    const char* p = end;
    while (p > name && IsLetter(p[-1]))
        --p;
    const char* numbersEnd = p;
    while (p > name && (IsDigit(p[-1]) || p[-1] == '.'))
        --p;
    if (p == numbersEnd || !IsDigit(*p) || !IsDigit(numbersEnd[-1]))
        return nullptr;
    if (p > name && (p[-1] == 'v' || p[-1] == 'V'))
        --p;
    if (p == name || p[-1] != ' ')
        return nullptr;
    // Letters alone after the numbers only when they are few: "2b", "3rc", not "2 Professional".
    if (end - numbersEnd > 3)
        return nullptr;
    return p - 1;
}

// [begin, end) without the dots and blanks that end it.
const char* TrimEnd(const char* begin, const char* end)
{
    while (end > begin && (end[-1] == '.' || end[-1] == ' '))
        --end;
    return end;
}

// Copies [begin, end) into appId (kAppIdSize bytes) with forbidden characters as "_", cut to
// fit, leading blanks and trailing dots and blanks left out; false when nothing is left.
bool CopyAsAppId(const char* begin, const char* end, char* appId)
{
    while (begin < end && *begin == ' ')
        ++begin;
    size_t length = 0;
    for (const char* p = begin; p < end;) {
        const char* next = NextChar(p);
        if (next > end || length + static_cast<size_t>(next - p) >= kAppIdSize)
            break;
        for (; p < next; ++p)
            appId[length++] = next - p == 1 && IsForbiddenInAppId(*p) ? '_' : *p;
    }
    length = static_cast<size_t>(TrimEnd(appId, appId + length) - appId);
    appId[length] = '\0';
    return length > 0;
}

// Reads a number of up to nine digits at *p and moves past it; -1 when none is there.
long ReadNumber(const char** p)
{
    long value = 0;
    int digits = 0;
    while (IsDigit(**p) && digits < 10) {
        value = value * 10 + (**p - '0');
        ++*p;
        ++digits;
    }
    return digits == 0 || digits > 9 ? -1 : value;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsValidAppId(const char* appId)
{
    const size_t length = strlen(appId);
    if (length == 0 || length >= kAppIdSize || appId[0] == ' ' || WindowsChangesName(appId))
        return false;
    for (const char* p = appId; *p; p = NextChar(p)) {
        if (NextChar(p) == p + 1 && IsForbiddenInAppId(*p))
            return false;
    }
    return true;
}

bool DefaultAppId(const char* applicationName, char* appId)
{
    const char* end = TrimEnd(applicationName, applicationName + strlen(applicationName));
    const char* version = TrailingVersion(applicationName, end);
    if (version && CopyAsAppId(applicationName, version, appId))
        return true;
    return CopyAsAppId(applicationName, end, appId);
}

bool HasTrailingVersion(const char* name)
{
    const char* end = TrimEnd(name, name + strlen(name));
    return TrailingVersion(name, end) != nullptr;
}

bool WindowsChangesName(const char* name)
{
    const size_t length = strlen(name);
    return length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ');
}

bool IsValidVersion(const char* version)
{
    const char* p = version;
    for (int count = 1; count <= 4; ++count) {
        if (ReadNumber(&p) < 0)
            return false;
        if (*p == '\0')
            return true;
        if (*p++ != '.')
            return false;
    }
    return false;
}

int CompareVersions(const char* a, const char* b)
{
    while (*a || *b) {
        const long left = *a ? ReadNumber(&a) : 0;
        const long right = *b ? ReadNumber(&b) : 0;
        if (left != right)
            return left < right ? -1 : 1;
        if (*a == '.')
            ++a;
        if (*b == '.')
            ++b;
    }
    return 0;
}

bool NormalizeFolderText(char* path)
{
    // "\\?\C:\..." is "C:\...", "\\?\UNC\server\share" is "\\server\share".
    if (strncmp(path, "\\\\?\\", 4) == 0 || strncmp(path, "\\\\.\\", 4) == 0) {
        const char* from = path + 4;
        if ((from[0] == 'U' || from[0] == 'u') && (from[1] == 'N' || from[1] == 'n') &&
            (from[2] == 'C' || from[2] == 'c') && from[3] == '\\')
            memmove(path + 2, from + 4, strlen(from + 4) + 1);
        else
            memmove(path, from, strlen(from) + 1);
    }
    const PathVerdict verdict = NormalizeInstallPath(path);
    return verdict == PATH_REVERSIBLE || verdict == PATH_ROOT;
}

bool SameFolderText(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b))
            return false;
    }
    return *a == *b;
}
