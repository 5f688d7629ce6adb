#include "uninstall/undo_records.h"

#include <string.h>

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

void ParseRegistryKey(char* value, UndoRecord* record)
{
    record->kind = UNDO_MALFORMED;
    char* slash = const_cast<char*>(FindChar(value, '/'));
    if (!slash)
        return;
    *slash = '\0';
    record->path = slash + 1;
    if (!IsDeletableKeyPath(record->path))
        return;
    for (int i = 0; i < 4; ++i) {
        if (strcmp(value, kUndoableRegistryRoots[i]) == 0) {
            record->root = i;
            record->kind = UNDO_REGISTRY_KEY;
            return;
        }
    }
}

}  // namespace

UndoRecord ParseUndoRecord(char* line)
{
    UndoRecord record = {UNDO_SKIP, nullptr, nullptr, nullptr, 0};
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
    case UNDO_REGISTRY_KEY:
        ParseRegistryKey(value, &record);
        break;
    default:
        break;
    }
    return record;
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
