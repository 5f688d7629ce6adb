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

// The lines of the first section of a name, up to the next section's header: the only
// section the system reads for that name.
class IniSectionLines {
public:
    IniSectionLines(const char* text, size_t length, const char* section) : m_lines(text, length)
    {
        const char* start;
        const char* end;
        while (!m_found && m_lines.Next(&start, &end))
            m_found = SectionName(&start, &end) && IsName(start, end, section);
        m_inSection = m_found;
    }
    bool Found() const { return m_found; }
    // The section's next line, blanks at both ends left out; false at its end.
    bool Next(const char** start, const char** end)
    {
        if (!m_inSection || !m_lines.Next(start, end))
            return false;
        const char* nameStart = *start;
        const char* nameEnd = *end;
        m_inSection = !SectionName(&nameStart, &nameEnd);
        return m_inSection;
    }

private:
    IniLines m_lines;
    bool m_found = false;
    bool m_inSection = false;
};

}  // namespace

IniEntry FindIniEntry(const char* text, size_t length, const char* section, const char* key)
{
    IniSectionLines lines(text, length, section);
    IniEntry entry = {lines.Found(), false, nullptr, 0};
    const char* start;
    const char* end;
    while (lines.Next(&start, &end)) {
        if (start == end)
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
    IniSectionLines lines(text, length, section);
    if (!lines.Found())
        return INI_SECTION_MISSING;
    const char* start;
    const char* end;
    while (lines.Next(&start, &end)) {
        if (start != end)
            return INI_SECTION_HOLDS;
    }
    return INI_SECTION_EMPTY;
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
