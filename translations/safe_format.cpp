/*
 * Fills translator-written message formats without printf. CountFormatArguments scans the "%"
 * sequences, IsSafeFormat compares that count with the arguments on hand, and FormatCatalogText
 * copies the literal runs and arguments through a BoundedText. BoundedText keeps the buffer
 * NUL-terminated after every append and drops everything once one piece has overflowed.
 */
#include "translations/safe_format.h"

#include "project/multibyte.h"

#include <string.h>

namespace {

// Appends to a fixed buffer and stops, at a character boundary, when it is full.
class BoundedText {
public:
    // A zero-sized buffer starts out full, so nothing is ever written to out.
    BoundedText(char* out, size_t size) : m_out(out), m_size(size), m_length(0), m_full(size == 0)
    {
        if (size != 0) {
            out[0] = '\0';
        }
    }

    void Append(const char* piece, size_t length)
    {
        if (m_full) {
            return;
        }
        // Room for text leaves one byte for the terminator. When a piece does not fit, it is
        // shortened with CutAtCharBoundary and the buffer is marked full, so no later piece
        // appears after the cut.
        size_t room = m_size - 1 - m_length;
        if (length > room) {
            length = CutAtCharBoundary(piece, length, room);
            m_full = true;
        }
        memcpy(m_out + m_length, piece, length);
        m_length += length;
        m_out[m_length] = '\0';
    }

private:
    char* m_out;
    size_t m_size;
    size_t m_length;
    bool m_full;
};

}  // namespace

int CountFormatArguments(const char* format)
{
    if (format == nullptr) {
        return 0;
    }
    int count = 0;
    // Each match skips two bytes, so "%%" is consumed whole. For example, "%%s" counts no
    // arguments and "%s and %s" counts two. A "%" at the very end sees '\0' after it and gives -1.
    for (const char* p = FindChar(format, '%'); p != nullptr; p = FindChar(p + 2, '%')) {
        if (p[1] == 's') {
            ++count;
        } else if (p[1] != '%') {
            return -1;
        }
    }
    return count;
}

bool IsSafeFormat(const char* format, int argCount)
{
    int count = CountFormatArguments(format);
    // A format with fewer "%s" than arguments is accepted, and the extra arguments are ignored.
    // "%s of %s" with one argument is refused.
    return count >= 0 && count <= argCount;
}

int FormatCatalogText(char* out, size_t outSize, const char* format, const char* const* args,
                      int argCount)
{
    BoundedText text(out, outSize);
    if (format == nullptr) {
        return 0;
    }
    // A refused format is copied as raw text, so the user still sees the message rather than a
    // blank one.
    if (!IsSafeFormat(format, argCount)) {
        text.Append(format, strlen(format));
        return 0;
    }
    int next = 0;
    const char* rest = format;
    for (const char* p = FindChar(rest, '%'); p != nullptr; p = FindChar(rest, '%')) {
        text.Append(rest, static_cast<size_t>(p - rest));
        if (p[1] == 's') {
            // The safety check above guarantees that next stays below argCount. For example, "Copy
            // %s to %s (100%%)" with "a" and "b" gives "Copy a to b (100%)".
            const char* arg = args[next++];
            if (arg != nullptr) {
                text.Append(arg, strlen(arg));
            }
        } else {
            text.Append("%", 1);
        }
        rest = p + 2;
    }
    text.Append(rest, strlen(rest));
    return 1;
}
