#include "uninstall/undo_records.h"

#include <string.h>

#include "actions/action_lines.h"
#include "project/multibyte.h"

const char* const kUndoableRegistryRoots[4] = {
    "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_CONFIG"};

namespace {

struct RecordPrefix {
    const char* text;
    UndoRecordKind kind;
};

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
};

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The end of the level that starts at p (the next separator or the end of the text); named
// tells whether the level holds anything but dots and blanks, which the system strips.
const char* LevelEnd(const char* p, bool* named)
{
    *named = false;
    for (; *p && !IsPathSeparator(*p); p = NextChar(p)) {
        if (*p != '.' && *p != ' ')
            *named = true;
    }
    return p;
}

void ParseIniEntry(char* value, UndoRecord* record)
{
    char* sectionEnd = nullptr;
    char* fileEnd = const_cast<char*>(FindChar(value, ','));
    if (fileEnd)
        sectionEnd = const_cast<char*>(FindChar(fileEnd + 1, ','));
    if (!sectionEnd) {
        record->kind = UNDO_MALFORMED;
        return;
    }
    *fileEnd = '\0';
    *sectionEnd = '\0';
    record->section = fileEnd + 1;
    record->key = sectionEnd + 1;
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
    char* out = text;
    for (const char* p = text; *p; p += 2) {
        const int high = HexDigit(p[0]);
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
    char* keptEnd = pathEnd ? const_cast<char*>(FindChar(pathEnd + 1, '|')) : nullptr;
    if (!keptEnd)
        return;
    *pathEnd = '\0';
    *keptEnd = '\0';
    record->kept = pathEnd + 1;
    if (*value && *record->kept && ParseHexNumber(keptEnd + 1, &record->number))
        record->kind = UNDO_FILE_REPLACED;
}

// The root's index into kUndoableRegistryRoots; false for a root the log may not name.
bool FindRoot(const char* name, UndoRecord* record)
{
    for (int i = 0; i < 4; ++i) {
        if (strcmp(name, kUndoableRegistryRoots[i]) == 0) {
            record->root = i;
            return true;
        }
    }
    return false;
}

// The root of "ROOT/rest", cut off.
bool ParseRoot(char* value, UndoRecord* record)
{
    char* slash = const_cast<char*>(FindChar(value, '/'));
    if (!slash)
        return false;
    *slash = '\0';
    record->path = slash + 1;
    return FindRoot(value, record);
}

// "ROOT/key path/value name[=type,data]", split as the registry step splits its lines.
void ParseRegistryValue(char* value, UndoRecord* record)
{
    const UndoRecordKind kind = record->kind;
    record->kind = UNDO_MALFORMED;
    RegistryValueLine parts;
    if (SplitRegistryValueLine(value, &parts) != REGISTRY_LINE_SPLIT || !parts.keyPath[0] ||
        !FindRoot(parts.root, record) || !IsDeletableKeyPath(parts.keyPath))
        return;
    record->path = parts.keyPath;
    record->key = parts.valueName;
    if (kind == UNDO_REGISTRY_REPLACED) {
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
    if (ParseRoot(value, record) && IsDeletableKeyPath(record->path))
        record->kind = kind;
}

}  // namespace

UndoRecord ParseUndoRecord(char* line)
{
    UndoRecord record = {UNDO_SKIP, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0};
    char* value = nullptr;
    for (const RecordPrefix& prefix : kPrefixes) {
        size_t length = strlen(prefix.text);
        if (strncmp(line, prefix.text, length) == 0) {
            record.kind = prefix.kind;
            value = line + length;
            break;
        }
    }
    record.path = value;
    switch (record.kind) {
    case UNDO_FOLDER:
        if (!IsRemovableFolderPath(value))
            record.kind = UNDO_MALFORMED;
        break;
    case UNDO_INI_ENTRY:
        ParseIniEntry(value, &record);
        break;
    case UNDO_INI_REPLACED:
        ParseIniEntry(value, &record);
        if (record.kind == UNDO_INI_REPLACED) {
            // A key never holds "=": the INI file itself ends it there.
            char* equals = const_cast<char*>(FindChar(record.key, '='));
            if (equals) {
                *equals = '\0';
                record.data = equals + 1;
            } else {
                record.kind = UNDO_MALFORMED;
            }
        }
        break;
    case UNDO_REGISTRY_KEY:
    case UNDO_REGISTRY_CREATED:
        ParseRegistryKey(value, &record);
        break;
    case UNDO_REGISTRY_VALUE:
    case UNDO_REGISTRY_REPLACED:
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
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < size; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 15];
    }
    *out = '\0';
}

bool IsRemovableFolderPath(const char* path)
{
    const char* rest;
    bool named;
    const char c = path[0];
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':' && IsPathSeparator(path[2])) {
        rest = path + 3;
    } else if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
        const char* server = LevelEnd(path + 2, &named);
        if (!named || !*server)
            return false;
        const char* share = LevelEnd(server + 1, &named);
        if (!named || !*share)
            return false;
        rest = share + 1;
    } else {
        return false;
    }

    bool below = false;
    while (*rest) {
        const char* end = LevelEnd(rest, &named);
        if (end != rest) {
            if (!named)
                return false;
            below = true;
        }
        rest = *end ? end + 1 : end;
    }
    return below;
}

bool IsDeletableKeyPath(const char* keyPath)
{
    const char* p = keyPath;
    for (;;) {
        const char* level = p;
        while (*p && !IsPathSeparator(*p))
            p = NextChar(p);
        if (p == level)
            return false;
        if (!*p)
            return true;
        ++p;
    }
}

ReverseLogLines::ReverseLogLines(char* text, size_t length) : m_start(text), m_cut(nullptr)
{
    // A line feed is never part of a double-byte character, so a byte scan finds the real ones.
    for (char* p = text + length; p > text;) {
        if (*--p == '\n') {
            m_cut = p;
            *p = '\0';
            break;
        }
    }
}

char* ReverseLogLines::Previous()
{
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
