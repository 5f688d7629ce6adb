#include "project/file_parser.h"

#include "common/unicode_text.h"
#include "project/multibyte.h"
#include "project/tasks.h"
#include "project/text_file.h"

#include <algorithm>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kSignature[] = "RVX40";
const size_t kSignatureLength = sizeof(kSignature) - 1;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Length of the line content that starts at p: up to the first CR or LF or the end of the text.
size_t LineLength(const char* p)
{
    const char* q = p;
    while (*q != '\0' && !IsLineEnd(*q)) {
        q = NextChar(q);
    }
    return static_cast<size_t>(q - p);
}

// Copies length bytes of text, or as many as fit, into buffer with a NUL. Returns what the
// lookups return: the size needed, or the buffer size when the text was cut.
unsigned int CopyOut(const char* text, size_t length, char* buffer, unsigned int bufferSize)
{
    unsigned int needed = static_cast<unsigned int>(length + 1);
    if (buffer == nullptr || bufferSize == 0) {
        return needed;
    }
    if (bufferSize >= needed) {
        memcpy(buffer, text, length);
        buffer[length] = '\0';
        return needed;
    }
    memcpy(buffer, text, bufferSize - 1);
    buffer[bufferSize - 1] = '\0';
    return bufferSize;
}

}  // namespace

int LeadingInteger(const char* text)
{
    const char* p = text;
    while (*p == ' ') {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        value = -value;
    }
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
}

CFileParser::CFileParser()
    : m_text(nullptr),
      m_loaded(nullptr),
      m_textEnd(nullptr),
      m_lineCount(0),
      m_lineStarts(nullptr),
      m_runEnds(nullptr),
      m_bracketCount(0),
      m_brackets(nullptr),
      m_sectionNameCount(0),
      m_sectionNames(nullptr)
{
}

CFileParser::~CFileParser()
{
    Clear();
}

void CFileParser::Clear()
{
    free(m_text);
    free(m_loaded);
    free(m_lineStarts);
    free(m_runEnds);
    free(m_brackets);
    free(m_sectionNames);
    m_text = nullptr;
    m_loaded = nullptr;
    m_textEnd = nullptr;
    m_lineCount = 0;
    m_lineStarts = nullptr;
    m_runEnds = nullptr;
    m_bracketCount = 0;
    m_brackets = nullptr;
    m_sectionNameCount = 0;
    m_sectionNames = nullptr;
}

int CFileParser::Load(const char* path)
{
    Clear();
    if (path == nullptr) {
        return 0;
    }
    unsigned int size = 0;
    char* text = ReadTextFile(path, &size);
    if (text == nullptr) {
        return 0;
    }
    // An earlier builder's project is in the code page of the systems it was built for.
    if (size < kUtf8BomLength || memcmp(text, kUtf8Bom, kUtf8BomLength) != 0) {
        text = LegacyTextToUtf8(text, &size);
    }
    return text != nullptr ? Adopt(text, size) : 0;
}

int CFileParser::ChooseTasks(const char* declared, const char* chosen)
{
    if (m_text == nullptr) {
        return 0;
    }
    // The text as loaded stays, so that the next choice starts from it again.
    char* loaded = m_loaded != nullptr ? m_loaded : m_text;
    const size_t size = strlen(loaded);
    char* copy = static_cast<char*>(malloc(size + 1));
    if (copy != nullptr) {
        memcpy(copy, loaded, size + 1);
    }
    if (m_loaded == nullptr) {
        m_text = nullptr;
    }
    m_loaded = nullptr;
    Clear();
    if (copy == nullptr) {
        free(loaded);
        return 0;
    }
    const size_t chosenSize = ApplyTaskChoice(copy, size, declared, chosen);
    if (Adopt(copy, static_cast<unsigned int>(chosenSize)) == 0) {
        free(loaded);
        return 0;
    }
    m_loaded = loaded;
    return 1;
}

int CFileParser::LoadText(const char* text, unsigned int size)
{
    Clear();
    char* copy = text != nullptr ? static_cast<char*>(malloc(static_cast<size_t>(size) + 1)) : nullptr;
    if (copy == nullptr) {
        return 0;
    }
    memcpy(copy, text, size);
    return Adopt(copy, size);
}

int CFileParser::Adopt(char* text, unsigned int size)
{
    text[size] = '\0';
    // The builder writes a project that holds characters beyond ASCII as UTF-8 with its mark.
    if (size >= kUtf8BomLength && memcmp(text, kUtf8Bom, kUtf8BomLength) == 0) {
        size -= kUtf8BomLength;
        memmove(text, text + kUtf8BomLength, size + 1);
    }
    if (size < kSignatureLength || memcmp(text, kSignature, kSignatureLength) != 0) {
        free(text);
        return 0;
    }
    m_text = text;
    // Every scan stops at the first NUL, as it would in a C string.
    m_textEnd = m_text + strlen(m_text);
    if (!BuildIndex()) {
        Clear();
        return 0;
    }
    return 1;
}

bool CFileParser::BuildIndex()
{
    unsigned int lines = 1;
    unsigned int brackets = 0;
    for (const char* p = m_text; p < m_textEnd; p = NextChar(p)) {
        lines += (*p == '\n');
        brackets += (*p == '[');
    }
    m_lineStarts = static_cast<unsigned int*>(malloc(lines * sizeof(unsigned int)));
    m_runEnds = static_cast<unsigned int*>(malloc(lines * sizeof(unsigned int)));
    m_brackets = static_cast<unsigned int*>(malloc((brackets + 1) * sizeof(unsigned int)));
    m_sectionNames = static_cast<SectionName*>(malloc((brackets + 1) * sizeof(SectionName)));
    if (m_lineStarts == nullptr || m_runEnds == nullptr || m_brackets == nullptr ||
        m_sectionNames == nullptr) {
        return false;
    }

    m_lineStarts[0] = 0;
    m_lineCount = 1;
    for (const char* p = m_text; p < m_textEnd; p = NextChar(p)) {
        unsigned int offset = static_cast<unsigned int>(p - m_text);
        if (*p == '\n') {
            m_lineStarts[m_lineCount++] = offset + 1;
        } else if (*p == '[') {
            m_brackets[m_bracketCount++] = offset;
            if (const char* close = FindChar(p + 1, ']')) {
                SectionName name = {p, static_cast<unsigned int>(close - (p + 1))};
                m_sectionNames[m_sectionNameCount++] = name;
            }
        }
    }

    // A section's lines run until a line that starts with "[" or the end of the text.
    unsigned int runEnd = m_lineCount;
    for (unsigned int i = m_lineCount; i-- > 0;) {
        char first = m_text[m_lineStarts[i]];
        if (first == '[' || first == '\0') {
            runEnd = i;
        }
        m_runEnds[i] = runEnd;
    }

    // Sorted by name and then by position, so the first entry of a name is its first occurrence.
    qsort(m_sectionNames, m_sectionNameCount, sizeof(SectionName), CompareSectionNames);
    return true;
}

int CFileParser::CompareName(const SectionName& entry, const char* name, size_t length)
{
    int c = memcmp(entry.header + 1, name, std::min<size_t>(entry.length, length));
    if (c != 0) {
        return c;
    }
    return entry.length < length ? -1 : entry.length > length;
}

int CFileParser::CompareSectionNames(const void* left, const void* right)
{
    const SectionName* a = static_cast<const SectionName*>(left);
    const SectionName* b = static_cast<const SectionName*>(right);
    int c = CompareName(*a, b->header + 1, b->length);
    if (c != 0) {
        return c;
    }
    return a->header < b->header ? -1 : a->header > b->header;
}

// The first "[section]" anywhere in the text, or null.
const char* CFileParser::FindSection(const char* section) const
{
    if (section == nullptr || m_text == nullptr) {
        return nullptr;
    }
    size_t length = strlen(section);
    if (strchr(section, ']') != nullptr) {
        // Such a name does not end at the first "]": try every "[" in turn.
        for (unsigned int i = 0; i < m_bracketCount; ++i) {
            const char* p = m_text + m_brackets[i];
            if (strncmp(p + 1, section, length) == 0 && p[1 + length] == ']') {
                return p;
            }
        }
        return nullptr;
    }
    const SectionName* begin = m_sectionNames;
    const SectionName* end = begin + m_sectionNameCount;
    const SectionName* found = std::lower_bound(
        begin, end, section, [length](const SectionName& entry, const char* name) {
            return CompareName(entry, name, length) < 0;
        });
    if (found == end || CompareName(*found, section, length) != 0) {
        return nullptr;
    }
    return found->header;
}

// Index of the first line that starts after position, or m_lineCount: the lines of a section
// begin after the line feed that follows its header.
unsigned int CFileParser::FirstLineAfter(const char* position) const
{
    unsigned int offset = static_cast<unsigned int>(position - m_text);
    return static_cast<unsigned int>(
        std::upper_bound(m_lineStarts, m_lineStarts + m_lineCount, offset) - m_lineStarts);
}

unsigned int CFileParser::SectionLineCount(unsigned int firstLine) const
{
    return firstLine < m_lineCount ? m_runEnds[firstLine] - firstLine : 0;
}

int CFileParser::LineOfPosition(const char* position) const
{
    return static_cast<int>(FirstLineAfter(position)) - 1;
}

// The line that holds key in section, as the value lookup finds it: the first line after the
// header that starts with key followed by a space or "=", before the first "[" that follows
// the header line. Null when there is none.
const char* CFileParser::FindKeyLine(const char* section, const char* key) const
{
    const char* header = FindSection(section);
    if (header == nullptr) {
        return nullptr;
    }
    unsigned int line = FirstLineAfter(header);
    if (line >= m_lineCount) {
        return nullptr;
    }
    unsigned int headerLineFeed = m_lineStarts[line] - 1;
    const unsigned int* bracket =
        std::upper_bound(m_brackets, m_brackets + m_bracketCount, headerLineFeed);
    unsigned int regionEnd = (bracket != m_brackets + m_bracketCount)
                                 ? *bracket
                                 : static_cast<unsigned int>(m_textEnd - m_text);
    size_t keyLength = strlen(key);
    while (line < m_lineCount && m_lineStarts[line] - 1 < regionEnd) {
        const char* start = m_text + m_lineStarts[line];
        if (strncmp(start, key, keyLength) != 0) {
            ++line;
            continue;
        }
        char after = start[keyLength];
        if (after == ' ' || after == '=') {
            return start;
        }
        // Only a prefix of a longer key: go on searching from the character after it.
        unsigned int resume = m_lineStarts[line] + static_cast<unsigned int>(keyLength);
        while (line < m_lineCount && m_lineStarts[line] <= resume) {
            ++line;
        }
    }
    return nullptr;
}

unsigned int CFileParser::GetValue(const char* section, const char* key, const char* defaultValue,
                                   char* buffer, unsigned int bufferSize) const
{
    if (section == nullptr || key == nullptr || m_text == nullptr) {
        return 0;
    }
    const char* keyLine = FindKeyLine(section, key);
    if (keyLine == nullptr) {
        const char* fallback = defaultValue != nullptr ? defaultValue : "";
        return CopyOut(fallback, strlen(fallback), buffer, bufferSize);
    }
    const char* afterKey = keyLine + strlen(key);
    const char* lineEnd = afterKey + LineLength(afterKey);
    // "=" and " " lie below 0x40 and are never trail bytes: a byte scan is enough here.
    const char* value = afterKey;
    while (value < lineEnd && *value != '=') {
        ++value;
    }
    while (value < lineEnd && (*value == ' ' || *value == '=')) {
        ++value;
    }
    if (value >= lineEnd) {
        // Present without a value: an empty string, not the default.
        if (buffer != nullptr && bufferSize != 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    return CopyOut(value, static_cast<size_t>(lineEnd - value), buffer, bufferSize);
}

int CFileParser::GetIntValue(const char* section, const char* key, int defaultValue) const
{
    unsigned int size = GetValue(section, key, "", nullptr, 0);
    if (size <= 1) {
        return defaultValue;
    }
    char* value = static_cast<char*>(malloc(size));
    if (value == nullptr) {
        return defaultValue;
    }
    GetValue(section, key, "", value, size);
    int result = defaultValue;
    if (value[strspn(value, "0123456789+-. ")] == '\0') {
        result = LeadingInteger(value);
    }
    free(value);
    return result;
}

int CFileParser::GetLineCount(const char* section) const
{
    const char* header = FindSection(section);
    return header != nullptr ? static_cast<int>(SectionLineCount(FirstLineAfter(header))) : 0;
}

unsigned int CFileParser::GetLine(const char* section, int index, char* buffer,
                                  unsigned int bufferSize) const
{
    const char* header = FindSection(section);
    if (header == nullptr || index < 0) {
        return 0;
    }
    unsigned int first = FirstLineAfter(header);
    if (static_cast<unsigned int>(index) >= SectionLineCount(first)) {
        return 0;
    }
    if (buffer != nullptr && bufferSize == 0) {
        return 0;
    }
    const char* start = m_text + m_lineStarts[first + index];
    return CopyOut(start, LineLength(start), buffer, bufferSize);
}

int CFileParser::GetSectionHeaderLine(const char* section) const
{
    const char* header = FindSection(section);
    return header != nullptr ? LineOfPosition(header) : -1;
}

int CFileParser::GetValueLine(const char* section, const char* key) const
{
    if (key == nullptr) {
        return -1;
    }
    const char* keyLine = FindKeyLine(section, key);
    return keyLine != nullptr ? LineOfPosition(keyLine) : -1;
}
