#include "uninstall/undo_records.h"

#include <string.h>

#include "common/path_rules.h"
#include "project/multibyte.h"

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
    case UNDO_FILE:
    case UNDO_FOLDER:
        if (NormalizeInstallPath(value) != PATH_REVERSIBLE)
            record.kind = UNDO_MALFORMED;
        break;
    case UNDO_INI_ENTRY:
        ParseIniEntry(value, &record);
        break;
    case UNDO_REGISTRY_KEY: {
        char* keyPath = nullptr;
        if (NormalizeRegistryPath(value, &record.root, &keyPath) != KEY_REVERSIBLE)
            record.kind = UNDO_MALFORMED;
        record.path = keyPath;
        break;
    }
    default:
        break;
    }
    return record;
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
