#include "common/run_log_line.h"

#include "project/multibyte.h"

namespace {

// Appends text to out[0, *length), up to limit bytes; false once a character did not fit. A
// run of line breaks becomes one blank when text follows it, so none trails the line.
bool AppendFlattened(char* out, size_t* length, size_t limit, const char* text, bool* inBreak)
{
    for (const char* p = text; *p;) {
        const char* next = NextChar(p);
        if (*p == '\r' || *p == '\n') {
            *inBreak = true;
        } else {
            const size_t blank = *inBreak && *length > 0 ? 1 : 0;
            const size_t size = static_cast<size_t>(next - p);
            if (*length + blank + size > limit)
                return false;
            if (blank)
                out[(*length)++] = ' ';
            for (size_t i = 0; i < size; ++i)
                out[(*length)++] = p[i];
            *inBreak = false;
        }
        p = next;
    }
    return true;
}

}  // namespace

size_t FormatRunLogLine(char* out, size_t outSize, const char* const* parts, int partCount)
{
    const size_t limit = outSize - 3;  // room for "\r\n" and the NUL
    size_t length = 0;
    bool inBreak = false;
    for (int i = 0; i < partCount; ++i) {
        if (parts[i] && !AppendFlattened(out, &length, limit, parts[i], &inBreak))
            break;
    }
    out[length++] = '\r';
    out[length++] = '\n';
    out[length] = '\0';
    return length;
}
