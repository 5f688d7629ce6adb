#include "uninstall/log_merge.h"

#include <stdlib.h>
#include <string.h>

#include "project/multibyte.h"
#include "uninstall/undo_records.h"

namespace {

// Where a record's target (what it names) ends.
enum TargetEnd {
    END_LINE,       // the whole value
    END_BAR,        // "path|kept|attributes": at the first "|"
    END_INI_VALUE,  // "file,section,key=text": at the first "=" after the key's comma (a path or
                    // a section may hold "=", a key never does)
    END_REG_VALUE,  // "ROOT/key/name=data": at the first "=" after the first "/"
};

// What a repeated record does.
enum Repeat {
    KEEP_EARLIEST,  // the earliest record stays: what was there before the first run comes back
    KEEP_LATEST,    // the written value: the latest run's, in the earliest record's place
    ROLLBACK_ONLY,  // for the run's roll-back alone: never carried
    DROPS,          // the run took the thing away: it and the earlier record naming it go
};

struct PrefixRule {
    const char* prefix;
    char family;         // records of one family with one target name one thing
    TargetEnd targetEnd;
    Repeat repeat;
    const char* rewrite; // the prefix the uninstall log writes instead, or null
};

// Families: F file, D folder, I INI entry, i the INI entry's written text, N INI section,
// S key deleted whole, L DLL, K key, V registry value, v the value's written data.
const PrefixRule kRules[] = {
    {"FileCreated=", 'F', END_LINE, KEEP_EARLIEST, nullptr},
    {"FileReplaced=", 'F', END_BAR, KEEP_EARLIEST, "FileCreated="},
    {"FileKept=", 'F', END_BAR, ROLLBACK_ONLY, nullptr},
    {"FileRemoved=", 'F', END_BAR, DROPS, nullptr},
    {"IniFileCreated=", 'F', END_LINE, KEEP_EARLIEST, nullptr},
    {"DirectoryCreated=", 'D', END_LINE, KEEP_EARLIEST, nullptr},
    {"DirectoryRemoved=", 'D', END_LINE, DROPS, nullptr},
    {"IniFileEntryAdded=", 'I', END_INI_VALUE, KEEP_EARLIEST, nullptr},
    {"IniValueReplaced=", 'I', END_INI_VALUE, KEEP_EARLIEST, nullptr},
    {"IniEntryRemoved=", 'I', END_INI_VALUE, DROPS, nullptr},
    {"IniValueWritten=", 'i', END_INI_VALUE, KEEP_LATEST, nullptr},
    {"IniSectionAdded=", 'N', END_LINE, KEEP_EARLIEST, nullptr},
    {"SysRegSectionAdded=", 'S', END_LINE, KEEP_EARLIEST, nullptr},
    {"SysRegSectionExisted=", 'S', END_LINE, KEEP_EARLIEST, "SysRegSectionAdded="},
    {"DllRegistered=", 'L', END_LINE, KEEP_EARLIEST, nullptr},
    {"RegKeyCreated=", 'K', END_LINE, KEEP_EARLIEST, nullptr},
    {"RegKeyRemoved=", 'K', END_LINE, DROPS, nullptr},
    {"RegValueAdded=", 'V', END_LINE, KEEP_EARLIEST, nullptr},
    {"RegValueReplaced=", 'V', END_REG_VALUE, KEEP_EARLIEST, nullptr},
    {"RegValueRemoved=", 'V', END_REG_VALUE, DROPS, nullptr},
    {"RegValueWritten=", 'v', END_REG_VALUE, KEEP_LATEST, nullptr},
};

// The family whose records say what was written into the thing a family names, or 0.
char WrittenFamily(char family)
{
    return family == 'I' ? 'i' : family == 'V' ? 'v' : 0;
}

// A complete line of one of the inputs, as it goes out.
struct OutLine {
    const PrefixRule* rule;  // null for a line carried as it is
    const char* line;        // the whole line
    bool native;             // it starts with kNativeRecordMark: another key or file than without
    bool dropped;            // a later record took the thing away
    const char* end;         // its end (before the line feed)
    const char* target;
    const char* targetEnd;
};

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bounded search: the first ASCII c in [p, end), or end.
const char* FindIn(const char* p, const char* end, char c)
{
    while (p < end && *p != c)
        ++p;
    return p;
}

bool StartsWith(const char* text, const char* end, const char* prefix, size_t length)
{
    return static_cast<size_t>(end - text) >= length && memcmp(text, prefix, length) == 0;
}

void Identify(OutLine* out)
{
    out->rule = nullptr;
    const size_t markLength = sizeof kNativeRecordMark - 1;
    out->native = StartsWith(out->line, out->end, kNativeRecordMark, markLength);
    const char* record = out->line + (out->native ? markLength : 0);
    for (const PrefixRule& rule : kRules) {
        const size_t length = strlen(rule.prefix);
        if (StartsWith(record, out->end, rule.prefix, length)) {
            out->rule = &rule;
            out->target = record + length;
            break;
        }
    }
    if (!out->rule)
        return;
    const char* end = out->end;
    switch (out->rule->targetEnd) {
    case END_LINE:
        break;
    case END_BAR:
        end = FindIn(out->target, end, '|');
        break;
    case END_INI_VALUE: {
        // A file path holds no ",", nor does a section: [INIFiles] lines are split at commas.
        const char* sectionComma = FindIn(out->target, end, ',');
        const char* keyComma = sectionComma < end ? FindIn(sectionComma + 1, end, ',') : end;
        end = FindIn(keyComma, end, '=');
        break;
    }
    case END_REG_VALUE:
        end = FindIn(FindIn(out->target, end, '/'), end, '=');
        break;
    }
    out->targetEnd = end;
}

unsigned long Hash(char family, bool native, const char* target, const char* end)
{
    unsigned long hash = 2166136261ul ^ static_cast<unsigned char>(family) ^ (native ? 0x100u : 0u);
    for (const char* p = target; p < end; ++p)
        hash = (hash ^ static_cast<unsigned char>(LowerAscii(*p))) * 16777619ul;
    return hash;
}

// True when the first length bytes of a and b are the same text, ASCII case ignored.
bool SameText(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool Names(const OutLine& line, char family, bool native, const char* target, const char* targetEnd)
{
    return line.rule->family == family && line.native == native &&
           line.targetEnd - line.target == targetEnd - target &&
           SameText(line.target, target, static_cast<size_t>(targetEnd - target));
}

size_t CountLines(const char* text, size_t length)
{
    size_t count = 0;
    for (size_t i = 0; i < length; ++i)
        count += text[i] == '\n';
    return count;
}

// The lines so far, and a table of hashes for finding a record's earlier one (indexes + 1 into
// lines, 0 for a free slot).
struct MergeTable {
    OutLine* lines;
    size_t count;
    size_t* slots;
    size_t size;

    // The slot that holds the line naming that thing, or the free slot where it would go.
    size_t* Find(char family, bool native, const char* target, const char* targetEnd)
    {
        size_t slot = Hash(family, native, target, targetEnd) % size;
        for (; slots[slot]; slot = (slot + 1) % size) {
            if (Names(lines[slots[slot] - 1], family, native, target, targetEnd))
                break;
        }
        return &slots[slot];
    }
};

void Drop(MergeTable* table, char family, const OutLine& line)
{
    size_t* slot = table->Find(family, line.native, line.target, line.targetEnd);
    if (*slot)
        table->lines[*slot - 1].dropped = true;
}

// Adds the complete non-empty lines of text, each record by its family's rule.
void AddLines(const char* text, size_t length, MergeTable* table)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            return;  // an unfinished record
        OutLine line = {nullptr, p, false, false, lineEnd, nullptr, nullptr};
        p = lineEnd + 1;
        if (line.end == line.line || (line.end - line.line == 1 && line.line[0] == '\r'))
            continue;
        Identify(&line);
        if (!line.rule) {
            table->lines[table->count++] = line;
            continue;
        }
        const char family = line.rule->family;
        switch (line.rule->repeat) {
        case ROLLBACK_ONLY:
            continue;
        case DROPS:
            Drop(table, family, line);
            if (WrittenFamily(family))
                Drop(table, WrittenFamily(family), line);
            continue;
        case KEEP_EARLIEST:
        case KEEP_LATEST:
            break;
        }
        size_t* slot = table->Find(family, line.native, line.target, line.targetEnd);
        if (*slot) {
            OutLine& earlier = table->lines[*slot - 1];
            // A thing taken away by one run and installed again by a later one.
            if (line.rule->repeat == KEEP_LATEST || earlier.dropped)
                earlier = line;
            continue;
        }
        *slot = table->count + 1;
        table->lines[table->count++] = line;
    }
}

// The folder or key that the container names holds what the line names: the line's target
// starts with the container's and a separator.
bool Holds(const OutLine& container, const OutLine& line)
{
    if (!line.rule || line.dropped || line.native != container.native)
        return false;
    const char family = line.rule->family;
    const bool folder = container.rule->family == 'D';
    if (folder ? !strchr("FDILN", family) : !strchr("KSVv", family))
        return false;
    const size_t length = static_cast<size_t>(container.targetEnd - container.target);
    return static_cast<size_t>(line.targetEnd - line.target) > length + 1 &&
           line.target[length] == (folder ? '\\' : '/') && SameText(line.target, container.target, length);
}

// A folder or key is undone after what it holds only if its record comes first. One that an
// earlier run found in place and a later run created (the user had deleted it in between)
// has its record after those of its content: it moves up to just before the first of them.
void PlaceContainersFirst(OutLine* lines, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const OutLine container = lines[i];
        if (!container.rule || container.dropped || (container.rule->family != 'D' && container.rule->family != 'K'))
            continue;
        size_t first = 0;
        while (first < i && !Holds(container, lines[first]))
            ++first;
        if (first == i)
            continue;
        memmove(lines + first + 1, lines + first, (i - first) * sizeof(OutLine));
        lines[first] = container;
    }
}

}  // namespace

char* MergeUninstallLogs(const char* earlier, size_t earlierLength, const char* run, size_t runLength,
                         size_t* length)
{
    const size_t most = CountLines(earlier, earlierLength) + CountLines(run, runLength);
    MergeTable table = {nullptr, 0, nullptr, 2 * most + 1};
    table.lines = static_cast<OutLine*>(malloc((most ? most : 1) * sizeof(OutLine)));
    table.slots = static_cast<size_t*>(calloc(table.size, sizeof(size_t)));
    char* text = static_cast<char*>(malloc(earlierLength + runLength + 1));
    if (!table.lines || !table.slots || !text) {
        free(table.lines);
        free(table.slots);
        free(text);
        return nullptr;
    }
    AddLines(earlier, earlierLength, &table);
    AddLines(run, runLength, &table);
    PlaceContainersFirst(table.lines, table.count);

    // Every rewrite is shorter than what it replaces, so the text fits in the inputs' size.
    char* out = text;
    for (size_t i = 0; i < table.count; ++i) {
        const OutLine& line = table.lines[i];
        if (line.dropped)
            continue;
        const char* from = line.line;
        const char* to = line.end;
        if (line.rule && line.rule->rewrite) {
            if (line.native) {
                memcpy(out, kNativeRecordMark, sizeof kNativeRecordMark - 1);
                out += sizeof kNativeRecordMark - 1;
            }
            const size_t prefixLength = strlen(line.rule->rewrite);
            memcpy(out, line.rule->rewrite, prefixLength);
            out += prefixLength;
            from = line.target;
            to = line.targetEnd;
        }
        memcpy(out, from, static_cast<size_t>(to - from));
        out += to - from;
        *out++ = '\n';
    }
    *out = '\0';
    *length = static_cast<size_t>(out - text);
    free(table.lines);
    free(table.slots);
    return text;
}

void ForEachKeptCopy(const char* run, size_t runLength, void (*found)(const char* kept, void* context),
                     void* context)
{
    const char* p = run;
    const char* end = run + runLength;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            return;
        OutLine line = {nullptr, p, false, false, lineEnd, nullptr, nullptr};
        Identify(&line);
        if (line.rule && line.rule->targetEnd == END_BAR) {
            const char* kept = line.targetEnd;
            const char* keptEnd = kept < lineEnd ? FindIn(kept + 1, lineEnd, '|') : lineEnd;
            char path[260];
            const size_t keptLength = kept < lineEnd ? static_cast<size_t>(keptEnd - kept - 1) : 0;
            if (keptLength > 0 && keptLength < sizeof path) {
                memcpy(path, kept + 1, keptLength);
                path[keptLength] = '\0';
                found(path, context);
            }
        }
        p = lineEnd + 1;
    }
}

void ForEachDroppedRecord(const char* earlier, size_t earlierLength, const char* run, size_t runLength,
                          void (*dropped)(const char* record, size_t length, void* context), void* context)
{
    const size_t runLines = CountLines(run, runLength);
    const size_t earlierLines = CountLines(earlier, earlierLength);
    MergeTable table = {nullptr, 0, nullptr, 2 * runLines + 1};
    table.lines = static_cast<OutLine*>(malloc((runLines + earlierLines + 1) * sizeof(OutLine)));
    table.slots = static_cast<size_t*>(calloc(table.size, sizeof(size_t)));
    if (!table.lines || !table.slots) {
        free(table.lines);
        free(table.slots);
        return;
    }
    // Everything the run names, a copy it changed in place included.
    for (const char* p = run; p < run + runLength;) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(run + runLength - p)));
        if (!lineEnd)
            break;
        OutLine line = {nullptr, p, false, false, lineEnd, nullptr, nullptr};
        p = lineEnd + 1;
        Identify(&line);
        if (!line.rule || line.rule->repeat == DROPS)
            continue;
        size_t* slot = table.Find(line.rule->family, line.native, line.target, line.targetEnd);
        if (!*slot) {
            *slot = table.count + 1;
            table.lines[table.count++] = line;
        }
    }
    const size_t named = table.count;
    for (const char* p = earlier; p < earlier + earlierLength;) {
        const char* lineEnd =
            static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(earlier + earlierLength - p)));
        if (!lineEnd)
            break;
        OutLine line = {nullptr, p, false, false, lineEnd, nullptr, nullptr};
        p = lineEnd + 1;
        Identify(&line);
        if (line.rule && strchr("FIVDKL", line.rule->family) && line.rule->repeat == KEEP_EARLIEST)
            table.lines[table.count++] = line;
    }
    // Contents before containers: the earlier records from the last.
    for (size_t i = table.count; i-- > named;) {
        const OutLine& line = table.lines[i];
        const char family = line.rule->family;
        if (family == 'L' || *table.Find(family, line.native, line.target, line.targetEnd))
            continue;
        // A registered DLL stays with its registration, which only the uninstaller undoes; a
        // folder or key stays with what the run put into it.
        bool kept = false;
        for (size_t j = family == 'F' ? named : 0; j < table.count && !kept; ++j) {
            const OutLine& other = table.lines[j];
            kept = family == 'F' ? other.rule->family == 'L' && Names(other, 'L', line.native, line.target, line.targetEnd)
                                 : (family == 'D' || family == 'K') && j < named && Holds(line, other);
        }
        if (!kept)
            dropped(line.line, static_cast<size_t>(line.end - line.line), context);
    }
    free(table.lines);
    free(table.slots);
}

void ForEachRemovedFolder(const char* run, size_t runLength, void (*found)(const char* folder, void* context),
                          void* context)
{
    for (const char* p = run; p < run + runLength;) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(run + runLength - p)));
        if (!lineEnd)
            return;
        OutLine line = {nullptr, p, false, false, lineEnd, nullptr, nullptr};
        Identify(&line);
        char path[260];
        const size_t length = line.rule ? static_cast<size_t>(line.targetEnd - line.target) : 0;
        if (line.rule && line.rule->family == 'D' && line.rule->repeat == DROPS && length > 0 && length < sizeof path) {
            memcpy(path, line.target, length);
            path[length] = '\0';
            found(path, context);
        }
        p = lineEnd + 1;
    }
}
