/*
 * Handles a project's optional tasks: their names, declaration lines, recorded choices and the
 * "{name}" mark that ties a line to one. ApplyTaskChoice filters a text line by line, using
 * TaskMark to find a mark and TaskListHolds to look names up in comma-separated lists, compared
 * case-insensitively for ASCII.
 */
#include "project/tasks.h"

#include <string.h>

#include "actions/action_lines.h"

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

bool IsTaskName(const char* name, size_t length)
{
    // A name is 1 to 32 bytes of ASCII letters, digits, "_" and "-".
    if (length == 0 || length > 32)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

bool SplitTaskLine(char* line, TaskDeclaration* task)
{
    char* fields[3];
    if (!SplitTrimmedFields(line, fields, 3))
        return false;
    task->name = fields[0];
    task->textKey = fields[1];
    // Only the exact "TRUE" checks the task; "true" or anything else leaves it unchecked.
    task->checked = strcmp(fields[2], "TRUE") == 0;
    // The fields are filled even when the line is refused; it needs a valid name and a non-empty
    // text key.
    return IsTaskName(fields[0], strlen(fields[0])) && *fields[1];
}

size_t TaskMark(const char* line, const char** name, size_t* nameLength)
{
    if (line[0] != '{')
        return 0;
    size_t end = 1;
    while (line[end] && line[end] != '}' && line[end] != '\r' && line[end] != '\n')
        ++end;
    // "{a" without "}" on the same line, or "{}", is no mark and gives 0.
    if (line[end] != '}' || !IsTaskName(line + 1, end - 1))
        return 0;
    *name = line + 1;
    *nameLength = end - 1;
    ++end;
    while (IsBlank(line[end]))
        ++end;
    // Returns the bytes to strip: "{opt} x" gives 6, the braces, the name and the blank after
    // them.
    return end;
}

bool TaskListHolds(const char* list, const char* name, size_t length)
{
    for (const char* p = list; *p;) {
        while (IsBlank(*p) || *p == ',')
            ++p;
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        const char* end = p;
        while (end > start && IsBlank(end[-1]))
            --end;
        // Entries are trimmed of blanks and compared by length first, so "desk" does not match
        // "desktop".
        if (static_cast<size_t>(end - start) == length) {
            size_t i = 0;
            while (i < length && LowerAscii(start[i]) == LowerAscii(name[i]))
                ++i;
            if (i == length)
                return true;
        }
    }
    return false;
}

bool RecordedTaskChoice(const char* recorded, const char* name, size_t length, bool* chosen)
{
    if (TaskListHolds(recorded, name, length)) {
        *chosen = true;
        return true;
    }
    // "!" and a name of at most 32 bytes.
    char declined[34];
    // A name over 32 bytes cannot be written as declined, so it has no recorded choice.
    if (length > 32)
        return false;
    declined[0] = '!';
    memcpy(declined + 1, name, length);
    if (!TaskListHolds(recorded, declined, length + 1))
        return false;
    *chosen = false;
    return true;
}

size_t ApplyTaskChoice(char* text, size_t size, const char* declared, const char* chosen)
{
    char* out = text;
    for (size_t at = 0; at < size;) {
        size_t end = at;
        while (end < size && text[end] != '\n')
            ++end;
        if (end < size)
            ++end;  // with its line feed
        const char* name = nullptr;
        size_t nameLength = 0;
        size_t mark = TaskMark(text + at, &name, &nameLength);
        // A mark naming an undeclared task counts as none: the line is kept whole, braces
        // included.
        if (mark && !TaskListHolds(declared, name, nameLength))
            mark = 0;
        // A declared task that was not chosen loses its line, line feed included.
        if (mark && !TaskListHolds(chosen, name, nameLength)) {
            at = end;
            continue;
        }
        // out never passes at, as it moves by at most as much, so the text is rewritten in place
        // with memmove.
        memmove(out, text + at + mark, end - at - mark);
        out += end - at - mark;
        at = end;
    }
    *out = '\0';
    return static_cast<size_t>(out - text);
}
