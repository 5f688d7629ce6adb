#include "actions/action_lines.h"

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
        if (!field || *field == '\0')
            return false;
    }
    fields[count - 1] = field;
    return true;
}

const char* EntryPathBelowPlaceholder(const char* destination)
{
    PlaceholderId leading = MatchPlaceholder(destination);
    if (leading == PLACEHOLDER_COUNT || !PlaceholderIsFolder(leading))
        return nullptr;
    const char* rest = destination + strlen(PlaceholderName(leading));
    for (const char* p = FindChar(rest, '%'); p; p = FindChar(p, '%')) {
        PlaceholderId id = MatchPlaceholder(p);
        if (id != PLACEHOLDER_PERCENT && id != PLACEHOLDER_APPNAME)
            return nullptr;
        p += strlen(PlaceholderName(id));
    }
    return rest;
}

bool MakeEntryPath(char* path)
{
    char* start = path;
    while (*start == '\\' || *start == '/')
        ++start;
    memmove(path, start, strlen(start) + 1);
    if (strlen(path) >= 260)
        return false;
    const char* folder = path;
    for (char* p = path;; p = const_cast<char*>(NextChar(p))) {
        const bool end = *p == '\0';
        if (end || *p == '\\' || *p == '/') {
            const size_t length = static_cast<size_t>(p - folder);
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

RegistryLineSplit SplitRegistryValueLine(char* line, RegistryValueLine* parts)
{
    char* firstSlash = Find(line, '/');
    if (!firstSlash)
        return REGISTRY_LINE_NO_SECTION;
    parts->data = nullptr;
    char* equals = Find(firstSlash, '=');
    if (equals) {
        *equals = '\0';
        char* data = SkipSpaces(equals + 1);
        if (*data)
            parts->data = data;
    }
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
