#include "common/ini_text.h"

#include <string.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// [start, end) without the blanks at both ends.
void Trim(const char** start, const char** end)
{
    while (*start < *end && IsBlank(**start))
        ++*start;
    while (*end > *start && IsBlank((*end)[-1]))
        --*end;
}

// True when [start, end) is name, ASCII case ignored.
bool IsName(const char* start, const char* end, const char* name)
{
    const size_t length = strlen(name);
    if (static_cast<size_t>(end - start) != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (LowerAscii(start[i]) != LowerAscii(name[i]))
            return false;
    }
    return true;
}

// One line at a time, its blanks at both ends left out.
class IniLines {
public:
    IniLines(const char* text, size_t length) : m_next(text), m_end(text + length) {}
    bool Next(const char** start, const char** end)
    {
        if (m_next >= m_end)
            return false;
        const char* lineEnd = static_cast<const char*>(memchr(m_next, '\n', static_cast<size_t>(m_end - m_next)));
        if (!lineEnd)
            lineEnd = m_end;
        *start = m_next;
        *end = lineEnd;
        m_next = lineEnd + 1;
        Trim(start, end);
        return true;
    }

private:
    const char* m_next;
    const char* m_end;
};

// For a section header line, the name between "[" and "]" (or the line's end).
bool SectionName(const char** start, const char** end)
{
    if (*start == *end || **start != '[')
        return false;
    ++*start;
    const char* close = static_cast<const char*>(memchr(*start, ']', static_cast<size_t>(*end - *start)));
    if (close)
        *end = close;
    Trim(start, end);
    return true;
}

}  // namespace

IniEntry FindIniEntry(const char* text, size_t length, const char* section, const char* key)
{
    IniEntry entry = {false, false, nullptr, 0};
    IniLines lines(text, length);
    const char* start;
    const char* end;
    bool inSection = false;
    while (lines.Next(&start, &end)) {
        if (SectionName(&start, &end)) {
            if (entry.sectionFound && inSection)
                return entry;  // the first section of the name only
            inSection = IsName(start, end, section);
            entry.sectionFound = entry.sectionFound || inSection;
            continue;
        }
        if (!inSection || start == end)
            continue;
        const char* equals = static_cast<const char*>(memchr(start, '=', static_cast<size_t>(end - start)));
        const char* nameEnd = equals ? equals : end;
        const char* nameStart = start;
        Trim(&nameStart, &nameEnd);
        if (!IsName(nameStart, nameEnd, key))
            continue;
        entry.keyFound = true;
        entry.value = equals ? equals + 1 : end;
        const char* valueEnd = end;
        Trim(&entry.value, &valueEnd);
        entry.valueLength = static_cast<size_t>(valueEnd - entry.value);
        return entry;
    }
    return entry;
}

IniSectionState GetIniSectionState(const char* text, size_t length, const char* section)
{
    IniLines lines(text, length);
    const char* start;
    const char* end;
    bool inSection = false;
    while (lines.Next(&start, &end)) {
        if (SectionName(&start, &end)) {
            if (inSection)
                return INI_SECTION_EMPTY;
            inSection = IsName(start, end, section);
        } else if (inSection && start != end) {
            return INI_SECTION_HOLDS;
        }
    }
    return inSection ? INI_SECTION_EMPTY : INI_SECTION_MISSING;
}

bool IniTextIsBlank(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (!IsBlank(text[i]) && text[i] != '\n')
            return false;
    }
    return true;
}

bool IsUtf16IniText(const char* text, size_t length)
{
    return length >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
}
