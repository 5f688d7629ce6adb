/*
 * Keeps paths as line-feed-ended lines of one heap block, matched case-insensitively under the
 * system locale, and writes them out for a message. Add stores only paths that Contains does not
 * find, and HoldsPathBelow tests folder prefixes. All scanning goes through AnyLine, which needs
 * each line, the last too, to end in a line feed, as Add writes them.
 */
#include "uninstall/removal_report.h"

#include "common/wide_calls.h"

#include <windows.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool SameText(const char* a, size_t aLength, const char* b, size_t bLength)
{
    return CompareStringU(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a, static_cast<int>(aLength), b,
                          static_cast<int>(bLength)) == CSTR_EQUAL;
}

// Calls visit(line, length) for each line until it returns true; true then.
template <typename Visit>
bool AnyLine(const char* text, Visit visit)
{
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        if (visit(line, static_cast<size_t>(end - line)))
            return true;
        line = end + 1;
    }
    return false;
}

}  // namespace

PathList::~PathList()
{
    free(m_text);
}

void PathList::Add(const char* path)
{
    if (Contains(path))
        return;
    const size_t length = strlen(path);
    // Room for the path, its line feed and the NUL; when realloc fails, the old block and the
    // count stay as they were.
    char* grown = static_cast<char*>(realloc(m_text, m_length + length + 2));
    if (!grown)
        return;
    m_text = grown;
    memcpy(m_text + m_length, path, length);
    m_length += length;
    m_text[m_length++] = '\n';
    m_text[m_length] = '\0';
    ++m_count;
}

bool PathList::Contains(const char* path) const
{
    const size_t length = strlen(path);
    return AnyLine(Text(), [&](const char* line, size_t lineLength) {
        return SameText(line, lineLength, path, length);
    });
}

bool PathList::HoldsPathBelow(const char* folder) const
{
    size_t length = strlen(folder);
    // "C:\A\" is cut to "C:\A"; a line must be longer than that and its backslash, so "C:\A\b"
    // counts and "C:\A\" itself does not.
    if (length && folder[length - 1] == '\\')
        --length;
    return AnyLine(Text(), [&](const char* line, size_t lineLength) {
        return lineLength > length + 1 && line[length] == '\\' && SameText(line, length, folder, length);
    });
}

void FormatPathLines(const PathList& list, int maxLines, char* out, size_t size)
{
    static const char kIndent[] = "    ";
    static const char kMore[] = "    ...\n";
    size_t used = 0;
    int lines = 0;
    AnyLine(list.Text(), [&](const char* line, size_t length) {
        // Room is left for the line that says more were left out.
        const bool fits = used + 4 + length + 1 + sizeof kMore <= size;
        // With size 40, a 20-byte line needs 4+20+1+9 = 34 and fits; a next 10-byte line at used
        // 25 would need 49, so "..." goes in at 25 instead.
        if (lines == maxLines || !fits) {
            if (used + sizeof kMore <= size) {
                memcpy(out + used, kMore, sizeof kMore - 1);
                used += sizeof kMore - 1;
            }
            return true;
        }
        memcpy(out + used, kIndent, 4);
        // length + 1 also copies the line feed that ends the line in the list's text.
        memcpy(out + used + 4, line, length + 1);
        used += 4 + length + 1;
        ++lines;
        return false;
    });
    // No line feed after the last line.
    if (used)
        --used;
    out[used] = '\0';
}
