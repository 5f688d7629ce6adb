/*
 * Turns lines of an uninstall log into UndoRecords by cutting the line itself with NULs, so every
 * pointer in a record points into that line. ParseUndoRecord strips an optional kNativeRecordMark,
 * takes the kind from the first matching prefix, then hands the value to a parser for that kind.
 * Each parser marks the record UNDO_MALFORMED first and restores its kind only once every part is
 * found and its paths pass the installer's rules. ReverseLogLines yields the log's complete lines
 * from last to first. WriteHexBytes writes registry data in the form DecodeHexBytes reads back.
 */
#include "uninstall/undo_records.h"

#include <string.h>

#include "common/path_rules.h"
#include "actions/action_lines.h"
#include "project/multibyte.h"

namespace {

struct RecordPrefix {
    const char* text;
    UndoRecordKind kind;
};

// Searched in order, and the first prefix the line starts with wins; several prefixes share one
// kind because their values share one layout.
const RecordPrefix kPrefixes[] = {
    {"FileCreated=", UNDO_FILE},
    {"DirectoryCreated=", UNDO_FOLDER},
    {"IniFileEntryAdded=", UNDO_INI_ENTRY},
    {"SysRegSectionAdded=", UNDO_REGISTRY_KEY},
    {"DllRegistered=", UNDO_DLL},
    {"FileReplaced=", UNDO_FILE_REPLACED},
    {"FileKept=", UNDO_FILE_REPLACED},
    {"IniValueReplaced=", UNDO_INI_REPLACED},
    {"RegKeyCreated=", UNDO_REGISTRY_CREATED},
    {"RegValueAdded=", UNDO_REGISTRY_VALUE},
    {"RegValueReplaced=", UNDO_REGISTRY_REPLACED},
    {"IniFileCreated=", UNDO_INI_FILE},
    {"IniSectionAdded=", UNDO_INI_SECTION},
    {"IniValueWritten=", UNDO_INI_WRITTEN},
    {"RegValueWritten=", UNDO_REGISTRY_WRITTEN},
    {"FileRemoved=", UNDO_FILE_REPLACED},
    {"DirectoryRemoved=", UNDO_FOLDER_REMOVED},
    {"IniEntryRemoved=", UNDO_INI_REPLACED},
    {"RegValueRemoved=", UNDO_REGISTRY_REPLACED},
    {"RegKeyRemoved=", UNDO_REGISTRY_REMOVED},
};

// "file,section" and, with a key, ",key"; with text, "=text" after the key (a key never holds
// "=": the INI file itself ends it there).
void ParseIniEntry(char* value, UndoRecord* record, bool withKey, bool withText)
{
    // The kind is kept aside and the record marked malformed, so any early return leaves it
    // malformed. For example, "a.ini,Sec,Key=v" with key and text gives file "a.ini", section
    // "Sec", key "Key" and data "v".
    const UndoRecordKind kind = record->kind;
    record->kind = UNDO_MALFORMED;
    char* fileEnd = const_cast<char*>(FindChar(value, ','));
    if (!fileEnd)
        return;
    *fileEnd = '\0';
    record->section = fileEnd + 1;
    if (withKey) {
        char* sectionEnd = const_cast<char*>(FindChar(fileEnd + 1, ','));
        if (!sectionEnd)
            return;
        *sectionEnd = '\0';
        record->key = sectionEnd + 1;
    }
    // Text is only asked for together with a key, as the search for "=" runs in record->key.
    if (withText) {
        char* equals = const_cast<char*>(FindChar(record->key, '='));
        if (!equals)
            return;
        *equals = '\0';
        record->data = equals + 1;
    }
    record->kind = kind;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads hexadecimal digits up to end or NUL into a number; false for anything else or none.
bool ParseHexNumber(const char* text, unsigned long* number)
{
    if (!*text)
        return false;
    unsigned long result = 0;
    for (; *text; ++text) {
        const int digit = HexDigit(*text);
        // A result above 0x0FFFFFFF would pass 32 bits with one more digit. "FFFFFFFF" passes, but
        // "100000000" fails at its ninth digit.
        if (digit < 0 || result > 0x0FFFFFFFul)
            return false;
        result = result * 16 + static_cast<unsigned long>(digit);
    }
    *number = result;
    return true;
}

// Turns the digits into bytes in place.
bool DecodeHexBytes(char* text, size_t* size)
{
    // The bytes overwrite the digits as they are read, and out moves one place for every two, so
    // it never passes p.
    char* out = text;
    for (const char* p = text; *p; p += 2) {
        const int high = HexDigit(p[0]);
        // p[1] is read only when p[0] is a digit, so a NUL at p[0] is never read past. An odd
        // count fails because p[1] is then the NUL. For example, "0aff" becomes the bytes 0x0a and
        // 0xff, with size 2.
        const int low = high < 0 ? -1 : HexDigit(p[1]);
        if (low < 0)
            return false;
        *out++ = static_cast<char>(high * 16 + low);
    }
    *size = static_cast<size_t>(out - text);
    return true;
}

void ParseReplacedFile(char* value, UndoRecord* record)
{
    record->kind = UNDO_MALFORMED;
    char* pathEnd = const_cast<char*>(FindChar(value, '|'));
    // Both "|" are required: "C:\a.dll|C:\a.old|20" gives path "C:\a.dll", kept copy "C:\a.old"
    // and attributes 0x20.
    char* keptEnd = pathEnd ? const_cast<char*>(FindChar(pathEnd + 1, '|')) : nullptr;
    if (!keptEnd)
        return;
    *pathEnd = '\0';
    *keptEnd = '\0';
    record->kept = pathEnd + 1;
    if (NormalizeInstallPath(value) == PATH_REVERSIBLE && NormalizeInstallPath(pathEnd + 1) == PATH_REVERSIBLE &&
        ParseHexNumber(keptEnd + 1, &record->number))
        record->kind = UNDO_FILE_REPLACED;
}

// "ROOT/key path/value name[=type,data]", split as the registry step splits its lines.
void ParseRegistryValue(char* value, UndoRecord* record)
{
    const UndoRecordKind kind = record->kind;
    record->kind = UNDO_MALFORMED;
    RegistryValueLine parts;
    // The key path must be non-empty and start right after the NUL that ended the root, so that
    // writing "/" back over that NUL restores the original text.
    if (SplitRegistryValueLine(value, &parts) != REGISTRY_LINE_SPLIT || !parts.keyPath[0] ||
        parts.keyPath != parts.root + strlen(parts.root) + 1)
        return;
    // The key path by the rule the installer records it by: the root and key put together again.
    parts.keyPath[-1] = '/';
    char* keyPath = nullptr;
    if (NormalizeRegistryPath(parts.root, &record->root, &keyPath) != KEY_REVERSIBLE)
        return;
    record->path = keyPath;
    record->key = parts.valueName;
    // Replaced and written values carry "type,hexadecimal data", both decoded in place; any other
    // kind with data is malformed.
    if (kind == UNDO_REGISTRY_REPLACED || kind == UNDO_REGISTRY_WRITTEN) {
        char* comma = parts.data ? const_cast<char*>(FindChar(parts.data, ',')) : nullptr;
        if (!comma)
            return;
        *comma = '\0';
        record->data = comma + 1;
        if (!ParseHexNumber(parts.data, &record->number) || !DecodeHexBytes(comma + 1, &record->dataSize))
            return;
    } else if (parts.data) {
        return;
    }
    record->kind = kind;
}

void ParseRegistryKey(char* value, UndoRecord* record)
{
    const UndoRecordKind kind = record->kind;
    record->kind = UNDO_MALFORMED;
    char* keyPath = nullptr;
    if (NormalizeRegistryPath(value, &record->root, &keyPath) == KEY_REVERSIBLE) {
        record->path = keyPath;
        record->kind = kind;
    }
}

}  // namespace

UndoRecord ParseUndoRecord(char* line)
{
    // An unmatched prefix leaves value null and kind UNDO_SKIP, which the switch passes over.
    UndoRecord record = {UNDO_SKIP, false, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
    // sizeof minus one leaves out the array's NUL, so only the four characters of the mark are
    // compared.
    if (strncmp(line, kNativeRecordMark, sizeof kNativeRecordMark - 1) == 0) {
        record.native = true;
        line += sizeof kNativeRecordMark - 1;
    }
    char* value = nullptr;
    for (const RecordPrefix& prefix : kPrefixes) {
        size_t length = strlen(prefix.text);
        if (strncmp(line, prefix.text, length) == 0) {
            record.kind = prefix.kind;
            value = line + length;
            break;
        }
    }
    // The whole value is taken as the path; the parsers cut it so that it holds only the path
    // part.
    record.path = value;
    switch (record.kind) {
    case UNDO_FILE:
    case UNDO_FOLDER:
    case UNDO_INI_FILE:
    case UNDO_FOLDER_REMOVED:
        if (NormalizeInstallPath(value) != PATH_REVERSIBLE)
            record.kind = UNDO_MALFORMED;
        break;
    case UNDO_INI_SECTION:
        ParseIniEntry(value, &record, false, false);
        break;
    case UNDO_INI_ENTRY:
        ParseIniEntry(value, &record, true, false);
        break;
    case UNDO_INI_REPLACED:
    case UNDO_INI_WRITTEN:
        ParseIniEntry(value, &record, true, true);
        break;
    case UNDO_REGISTRY_KEY:
    case UNDO_REGISTRY_CREATED:
    case UNDO_REGISTRY_REMOVED:
        ParseRegistryKey(value, &record);
        break;
    case UNDO_REGISTRY_VALUE:
    case UNDO_REGISTRY_REPLACED:
    case UNDO_REGISTRY_WRITTEN:
        ParseRegistryValue(value, &record);
        break;
    case UNDO_FILE_REPLACED:
        ParseReplacedFile(value, &record);
        break;
    default:
        break;
    }
    return record;
}

void WriteHexBytes(const unsigned char* bytes, size_t size, char* out)
{
    // The high nibble is written first, as DecodeHexBytes expects with high * 16 + low.
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 15];
    }
    *out = '\0';
}

ReverseLogLines::ReverseLogLines(char* text, size_t length) : m_start(text), m_cut(nullptr)
{
    // A line feed is never part of a double-byte character, so a byte scan finds the real ones.
    for (char* p = text + length; p > text;) {
        // Only the last line feed is cut here; text after it is dropped. With no line feed, m_cut
        // stays null and Previous returns null.
        if (*--p == '\n') {
            m_cut = p;
            *p = '\0';
            break;
        }
    }
}

char* ReverseLogLines::Previous()
{
    // For example, with "a\nb\n" the first call returns "b" and cuts the feed after "a", the
    // second returns "a" and sets m_cut to m_start, and the third returns null.
    if (!m_cut || m_cut == m_start)
        return nullptr;
    char* line = m_cut;
    while (line > m_start && line[-1] != '\n')
        --line;
    if (line > m_start) {
        m_cut = line - 1;
        *m_cut = '\0';
    } else {
        m_cut = m_start;
    }
    return line;
}
