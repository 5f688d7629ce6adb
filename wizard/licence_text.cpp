/*
 * Rewrites a licence text so that each LF, lone CR or CR LF becomes CR LF, counting the extra
 * bytes in one pass and copying in a second.
 */
#include "wizard/licence_text.h"

#include <stdlib.h>

char* WithEditLineEnds(const char* text, size_t length)
{
    size_t used = 0;
    size_t breaks = 0;
    for (; used < length && text[used]; ++used) {
        // A CR counts only when no LF follows it, so each line end adds one byte: "a\r\nb" gives 4
        // + 1 + 1 = 6 bytes.
        if (text[used] == '\n' || (text[used] == '\r' && (used + 1 == length || text[used + 1] != '\n')))
            ++breaks;
    }
    char* result = static_cast<char*>(malloc(used + breaks + 1));
    if (!result)
        return nullptr;
    char* out = result;
    for (size_t i = 0; i < used; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            *out++ = '\r';
            *out++ = '\n';
            if (c == '\r' && i + 1 < used && text[i + 1] == '\n')
                ++i;
            continue;
        }
        *out++ = c;
    }
    *out = '\0';
    return result;
}
