#include "uninstall/log_merge.h"

#include <stdlib.h>
#include <string.h>

#include "project/multibyte.h"
#include "uninstall/undo_records.h"

namespace {

// What a record names, so that two records for one thing can be told apart from the rest.
struct RecordIdentity {
    char family;         // 0: no identity (carried as it is)
    const char* target;  // what follows the prefix, up to targetEnd
    const char* targetEnd;
};

struct PrefixRule {
    const char* prefix;
    char family;
    char targetEnd;        // the target ends at the first such character ('\0': the line's end)
    const char* rewrite;   // the prefix the uninstall log writes instead, or null
};

const PrefixRule kRules[] = {
    {"FileCreated=", 'F', '\0', nullptr},
    {"FileReplaced=", 'F', '|', "FileCreated="},
    {"FileKept=", 'X', '|', nullptr},  // a copy for the roll-back only: left out
    {"DirectoryCreated=", 'D', '\0', nullptr},
    {"IniFileEntryAdded=", 'I', '\0', nullptr},
    {"IniValueReplaced=", 'I', '=', nullptr},
    {"SysRegSectionAdded=", 'S', '\0', nullptr},
    {"SysRegSectionExisted=", 'S', '\0', "SysRegSectionAdded="},
    {"DllRegistered=", 'L', '\0', nullptr},
    {"RegKeyCreated=", 'K', '\0', nullptr},
    {"RegValueAdded=", 'V', '\0', nullptr},
    {"RegValueReplaced=", 'V', '=', nullptr},
};

// A complete line of one of the inputs, as it goes out.
struct OutLine {
    const PrefixRule* rule;  // null for a line carried as it is
    const char* line;        // the whole line
    bool native;             // it starts with kNativeRecordMark: another key or file than without
    const char* end;         // its end (before the line feed)
    const char* target;
    const char* targetEnd;
    unsigned long hash;
};

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bounded multibyte-aware search: the first c in [p, end), or end.
const char* FindIn(const char* p, const char* end, char c)
{
    while (p < end && *p != c) {
        const char* next = (IsLeadByte(static_cast<unsigned char>(*p)) && p + 1 < end) ? p + 2 : p + 1;
        p = next;
    }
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
    if (out->rule->targetEnd == '=' && out->rule->family == 'V') {
        // "ROOT/key/name=data": the data starts at the first "=" after the first "/".
        end = FindIn(FindIn(out->target, end, '/'), end, '=');
    } else if (out->rule->targetEnd) {
        end = FindIn(out->target, end, out->rule->targetEnd);
    }
    out->targetEnd = end;
    unsigned long hash = 2166136261ul ^ static_cast<unsigned char>(out->rule->family) ^ (out->native ? 0x100u : 0u);
    for (const char* p = out->target; p < end; ++p)
        hash = (hash ^ static_cast<unsigned char>(LowerAscii(*p))) * 16777619ul;
    out->hash = hash;
}

bool SameThing(const OutLine& a, const OutLine& b)
{
    if (a.rule->family != b.rule->family || a.native != b.native || a.targetEnd - a.target != b.targetEnd - b.target)
        return false;
    for (const char *p = a.target, *q = b.target; p < a.targetEnd; ++p, ++q) {
        if (LowerAscii(*p) != LowerAscii(*q))
            return false;
        // A trail byte is compared as it is.
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p + 1 < a.targetEnd) {
            if (*++p != *++q)
                return false;
        }
    }
    return true;
}

size_t CountLines(const char* text, size_t length)
{
    size_t count = 0;
    for (size_t i = 0; i < length; ++i)
        count += text[i] == '\n';
    return count;
}

// Adds the complete non-empty lines of text to lines, leaving out those that an earlier line
// names already (the table of hashes: indexes + 1 into lines, 0 for a free slot).
void AddLines(const char* text, size_t length, OutLine* lines, size_t* count, size_t* table, size_t tableSize)
{
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            return;  // an unfinished record
        OutLine line = {nullptr, p, false, lineEnd, nullptr, nullptr, 0};
        p = lineEnd + 1;
        if (line.end == line.line || (line.end - line.line == 1 && line.line[0] == '\r'))
            continue;
        Identify(&line);
        if (line.rule && line.rule->family == 'X')
            continue;
        if (line.rule) {
            size_t slot = line.hash % tableSize;
            bool repeated = false;
            for (; table[slot]; slot = (slot + 1) % tableSize) {
                if (SameThing(lines[table[slot] - 1], line)) {
                    repeated = true;
                    break;
                }
            }
            if (repeated)
                continue;
            table[slot] = *count + 1;
        }
        lines[(*count)++] = line;
    }
}

}  // namespace

char* MergeUninstallLogs(const char* earlier, size_t earlierLength, const char* run, size_t runLength,
                         size_t* length)
{
    const size_t most = CountLines(earlier, earlierLength) + CountLines(run, runLength);
    const size_t tableSize = 2 * most + 1;
    OutLine* lines = static_cast<OutLine*>(malloc((most ? most : 1) * sizeof(OutLine)));
    size_t* table = static_cast<size_t*>(calloc(tableSize, sizeof(size_t)));
    char* text = static_cast<char*>(malloc(earlierLength + runLength + 1));
    if (!lines || !table || !text) {
        free(lines);
        free(table);
        free(text);
        return nullptr;
    }
    size_t count = 0;
    AddLines(earlier, earlierLength, lines, &count, table, tableSize);
    AddLines(run, runLength, lines, &count, table, tableSize);

    // Every rewrite is shorter than what it replaces, so the text fits in the inputs' size.
    char* out = text;
    for (size_t i = 0; i < count; ++i) {
        const OutLine& line = lines[i];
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
    free(lines);
    free(table);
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
        OutLine line = {nullptr, p, false, lineEnd, nullptr, nullptr, 0};
        Identify(&line);
        if (line.rule && line.rule->targetEnd == '|') {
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
