/*
 * Splits the lines of the action sections in place, writing NUL bytes where fields end and
 * returning pointers into the same buffer, so every result lives only as long as the line it was
 * cut from. The comma fields build on CutField. A [Files] entry name comes from
 * EntryPathBelowPlaceholder and then, once the rest is expanded, from MakeEntryPath. The
 * [Execute], registry and environment splitters each return an enum that names the check that
 * failed.
 */
#include "actions/action_lines.h"

#include "common/path_rules.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"

#include <string.h>

namespace {

char* SkipSpaces(char* text)
{
    while (*text == ' ')
        ++text;
    return text;
}

char* Find(char* text, char c)
{
    // FindChar works on const text; the cast gives back the writable pointer the caller passed in.
    return const_cast<char*>(FindChar(text, c));
}

}  // namespace

char* CutField(char* text)
{
    char* comma = Find(text, ',');
    if (!comma)
        return nullptr;
    *comma = '\0';
    return SkipSpaces(comma + 1);
}

bool SplitFields(char* line, char** fields, int count)
{
    char* field = line;
    for (int i = 0; i + 1 < count; ++i) {
        fields[i] = field;
        field = CutField(field);
        // A missing comma, or a comma followed only by spaces, is a missing field: "a, " split
        // into two fields fails, as its second field starts at the NUL.
        if (!field || *field == '\0')
            return false;
    }
    fields[count - 1] = field;
    return true;
}

bool SplitTrimmedFields(char* line, char** fields, int count)
{
    if (!SplitFields(line, fields, count))
        return false;
    for (int i = 0; i < count; ++i)
        TrimTrailingBlanks(fields[i]);
    return true;
}

const char* EntryPathBelowPlaceholder(const char* destination)
{
    size_t length = 0;
    // PLACEHOLDER_COUNT means no placeholder matches at the start; length receives the matched
    // placeholder's length.
    PlaceholderId leading = MatchPlaceholder(destination, &length);
    if (leading == PLACEHOLDER_COUNT || !PlaceholderIsFolder(leading))
        return nullptr;
    const char* rest = destination + length;
    // p moves past each matched placeholder, so the second "%" of "%%" is not read as the start of
    // another one. "%MAINDIR%%APPNAME%\a.dll" gives "%APPNAME%\a.dll".
    for (const char* p = FindChar(rest, '%'); p; p = FindChar(p, '%')) {
        PlaceholderId id = MatchPlaceholder(p, &length);
        if (id != PLACEHOLDER_PERCENT && id != PLACEHOLDER_APPNAME)
            return nullptr;
        p += length;
    }
    return rest;
}

bool MakeEntryPath(char* path)
{
    char* start = path;
    while (*start == '\\' || *start == '/')
        ++start;
    // The shift copies the NUL too and keeps the name at the start of the caller's buffer.
    memmove(path, start, strlen(start) + 1);
    // The length is counted after the leading separators are dropped: "\\a" counts one byte.
    if (strlen(path) >= 260)
        return false;
    const char* folder = path;
    for (char* p = path;; p = const_cast<char*>(NextChar(p))) {
        const bool end = *p == '\0';
        if (end || *p == '\\' || *p == '/') {
            const size_t length = static_cast<size_t>(p - folder);
            // A doubled separator or a trailing one leaves an empty folder, so "a\\b" and "a\"
            // both fail.
            if (length == 0 || (folder[0] == '.' && (length == 1 || (length == 2 && folder[1] == '.'))))
                return false;
            if (end)
                return true;
            *p = '\\';
            folder = p + 1;
        }
    }
}

void CutAtBlank(char* text)
{
    for (char* p = text; *p; p = const_cast<char*>(NextChar(p))) {
        if (*p == ' ' || *p == '\r' || *p == '\n') {
            *p = '\0';
            return;
        }
    }
}

void TrimTrailingBlanks(char* text)
{
    char* end = text;
    for (char* p = text; *p; p = const_cast<char*>(NextChar(p))) {
        // end stays just past the last character that is not blank: "ab  " is cut at index 2, and
        // text of blanks only becomes empty.
        if (*p != ' ' && *p != '\t')
            end = const_cast<char*>(NextChar(p));
    }
    *end = '\0';
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char* SkipBlanks(char* text)
{
    while (IsBlank(*text))
        ++text;
    return text;
}

bool SameWord(const char* word, size_t length, const char* name)
{
    size_t i = 0;
    for (; i < length && name[i]; ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    // Both words must end together, so "now" does not match "nowait"; only ASCII capitals are
    // folded, and name is compared as lowercase.
    return i == length && name[i] == '\0';
}

const struct {
    const char* name;
    unsigned int options;
} kExecuteOptions[] = {
    {"nowait", EXECUTE_NOWAIT},
    {"skipifsilent", EXECUTE_SKIPIFSILENT},
    {"afterfinish", EXECUTE_AFTERFINISH},
    {"launch", EXECUTE_LAUNCH | EXECUTE_NOWAIT | EXECUTE_AFTERFINISH},
};

// The words between "<" and ">", separated by blanks or commas; null when one is unknown or
// the ">" is missing (then *bad is the word, or the "<").
char* ReadExecuteOptions(char* text, unsigned int* options, const char** bad)
{
    *bad = text;
    char* p = text + 1;
    while (true) {
        while (IsBlank(*p) || *p == ',')
            ++p;
        if (*p == '>')
            return p + 1;
        // The line ended before a ">": *bad still points at the "<".
        if (*p == '\0')
            return nullptr;
        char* word = p;
        while (*p && !IsBlank(*p) && *p != ',' && *p != '>')
            ++p;
        unsigned int found = 0;
        // The table's names differ, so at most one matches. Bits are ORed, so a repeated word
        // changes nothing, and "launch" also sets nowait and afterfinish.
        for (const auto& option : kExecuteOptions) {
            if (SameWord(word, static_cast<size_t>(p - word), option.name))
                found = option.options;
        }
        if (!found) {
            *bad = word;
            return nullptr;
        }
        *options |= found;
    }
}

}  // namespace

ExecuteLineSplit SplitExecuteLine(char* line, ExecuteLine* parts, const char** badOption)
{
    const char* bad = nullptr;
    parts->options = 0;
    parts->program = nullptr;
    parts->arguments = nullptr;
    char* p = SkipBlanks(line);
    if (*p == '<') {
        p = ReadExecuteOptions(p, &parts->options, &bad);
        if (!p) {
            if (badOption)
                *badOption = bad;
            return EXECUTE_LINE_BAD_OPTION;
        }
        p = SkipBlanks(p);
    }
    char* end;
    if (*p == '"') {
        parts->program = ++p;
        end = Find(p, '"');
        if (!end)
            return EXECUTE_LINE_OPEN_QUOTE;
    } else {
        parts->program = p;
        end = p;
        while (*end && !IsBlank(*end))
            end = const_cast<char*>(NextChar(end));
    }
    // An empty pair of quotes, or a line of blanks after the options, leaves no program.
    if (end == parts->program)
        return EXECUTE_LINE_NO_PROGRAM;
    // rest is taken before the NUL is written, since writing it erases the quote or blank that end
    // points at; at the line's end there is nothing to skip.
    char* rest = *end ? end + 1 : end;
    *end = '\0';
    parts->arguments = SkipBlanks(rest);
    return EXECUTE_LINE_SPLIT;
}

ProgramPathKind ClassifyProgramPath(const char* program)
{
    if (IsFullFolderPath(program))
        return PROGRAM_FULL_PATH;
    if (FindChar(program, '\\') || FindChar(program, '/') || FindChar(program, ':'))
        return PROGRAM_RELATIVE;
    // "." and ".." are folders, not names.
    return FindChar(program, '.') == program ? PROGRAM_RELATIVE : PROGRAM_SYSTEM_NAME;
}

bool ProgramNeedsExtension(const char* program)
{
    return !FindChar(program, '.');
}

RegistryLineSplit SplitRegistryValueLine(char* line, RegistryValueLine* parts)
{
    char* firstSlash = Find(line, '/');
    if (!firstSlash)
        return REGISTRY_LINE_NO_SECTION;
    parts->data = nullptr;
    // The "=" is only looked for after the first "/", so an "=" in the root name is not the start
    // of the data.
    char* equals = Find(firstSlash, '=');
    if (equals) {
        *equals = '\0';
        char* data = SkipSpaces(equals + 1);
        if (*data)
            parts->data = data;
    }
    // The data has been cut off already, so a "/" in it is not the last slash:
    // "HKLM/Software/App/Path=C:/x" gives the key "Software/App", the value "Path" and the data
    // "C:/x".
    char* lastSlash = const_cast<char*>(FindLastChar(firstSlash, '/'));
    if (lastSlash == firstSlash)
        return REGISTRY_LINE_NO_ENTRY;
    *firstSlash = '\0';
    *lastSlash = '\0';
    parts->root = line;
    parts->keyPath = firstSlash + 1;
    parts->valueName = lastSlash + 1;
    return REGISTRY_LINE_SPLIT;
}

EnvironmentLineSplit SplitEnvironmentLine(char* line, EnvironmentLine* parts)
{
    char* fields[4];
    if (!SplitTrimmedFields(line, fields, 4))
        return ENVIRONMENT_LINE_MISSING_FIELD;
    if (strcmp(fields[0], "User") == 0)
        parts->scope = ENVIRONMENT_USER;
    else if (strcmp(fields[0], "Machine") == 0)
        parts->scope = ENVIRONMENT_MACHINE;
    else
        return ENVIRONMENT_LINE_BAD_SCOPE;
    if (strcmp(fields[2], "Append") != 0 && strcmp(fields[2], "Prepend") != 0)
        return ENVIRONMENT_LINE_BAD_CHANGE;
    // Only "Append" and "Prepend" pass the check above, so the first letter decides.
    parts->prepend = fields[2][0] == 'P';
    parts->name = fields[1];
    parts->entry = fields[3];
    // The checks run in this order, so a line with both a bad scope and a bad name reports the
    // scope.
    if (!*fields[1] || FindChar(fields[1], '=') || FindChar(fields[1], '/') || FindChar(fields[1], '\\'))
        return ENVIRONMENT_LINE_BAD_NAME;
    if (FindChar(fields[3], ';'))
        return ENVIRONMENT_LINE_BAD_ENTRY;
    return ENVIRONMENT_LINE_SPLIT;
}

const char* EnvironmentKeyPath(EnvironmentScope scope)
{
    return scope == ENVIRONMENT_USER ? "Environment" : "System/CurrentControlSet/Control/Session Manager/Environment";
}
