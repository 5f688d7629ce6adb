/*
 * Holds the placeholder name table and the expansion that replaces each placeholder in a text with
 * a value from the caller's getValue. MatchPlaceholder tries the names in enum order, then the
 * %TEXT:KEY% form; FindPlaceholder scans a text with it; ExpandPlaceholdersWith walks the text,
 * appending literals and values to a growing ResultText. Folder values get a trailing "\" unless
 * the result already ends with a separator, which ResultText tracks on each append.
 */
#include "project/placeholder_expansion.h"

#include "common/heap_ptr.h"
#include "project/multibyte.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Indexed by PlaceholderId, so the order must follow the enum; the "%TEXT:KEY%" entry is never
// matched literally, as MatchPlaceholder stops before it.
const char* const kNames[PLACEHOLDER_COUNT] = {
    "%%",
    "%PROGRAMFILES%",
    "%WINDOWS%",
    "%MAINDIR%",
    "%PROGRAMS%",
    "%STARTUP%",
    "%SYSTEM%",
    "%DESKTOP%",
    "%MYDOCUMENTS%",
    "%TEMP%",
    "%SOURCEDIR%",
    "%SOURCEDRIVE%",
    "%APPNAME%",
    "%LOCALAPPDATA%",
    "%COMMONPROGRAMS%",
    "%COMMONDESKTOP%",
    "%COMMONAPPDATA%",
    "%PROGRAMFILESX86%",
    "%SYSTEMX86%",
    "%UNINSTALLER%",
    "%SETUPTEMP%",
    "%TEXT:KEY%",
};

// The length of a well-formed %TEXT:KEY% at the start of text; 0 otherwise.
size_t TextPlaceholderLength(const char* text)
{
    const size_t start = sizeof kTextPlaceholderStart - 1;
    if (strncmp(text, kTextPlaceholderStart, start) != 0)
        return 0;
    size_t end = start;
    // E.g. "%TEXT:Hello_1%": "%TEXT:" is 6 bytes, the key 7, so end is 13 and the result 14.
    while ((text[end] >= 'A' && text[end] <= 'Z') || (text[end] >= 'a' && text[end] <= 'z') ||
           (text[end] >= '0' && text[end] <= '9') || text[end] == '_')
        ++end;
    const size_t keyLength = end - start;
    // The key must be 1 to 64 bytes so that it and its NUL fit a kProjectTextKeySize buffer;
    // "%TEXT:%" and "%TEXT:a b%" give 0.
    return keyLength != 0 && keyLength < kProjectTextKeySize && text[end] == '%' ? end + 1 : 0;
}

// A heap string that grows as pieces are appended and remembers whether it ends with a path
// separator, so the trailing-"\" rule never rescans the whole result.
class ResultText {
public:
    ResultText() : m_data(nullptr), m_length(0), m_capacity(0), m_endsWithSeparator(false) {}
    ~ResultText() { free(m_data); }
    ResultText(const ResultText&) = delete;
    ResultText& operator=(const ResultText&) = delete;

    // Pieces always start at a character boundary. False when memory runs out.
    bool Append(const char* piece, size_t length)
    {
        // Capping the length at a quarter of the size_t range keeps m_length + length + 1 and
        // Reserve's doubling from wrapping.
        if (length > kMaxLength - m_length || !Reserve(m_length + length + 1)) {
            return false;
        }
        memcpy(m_data + m_length, piece, length);
        m_length += length;
        m_data[m_length] = '\0';
        if (length != 0) {
            // Only the last non-empty piece decides; an empty append leaves the flag as it was.
            m_endsWithSeparator = EndsWithPathSeparator(piece, length);
        }
        return true;
    }

    bool EndsWithSeparator() const { return m_endsWithSeparator; }

    // Hands the string to the caller.
    char* Release()
    {
        // Reserve(1) allocates when nothing was ever appended, so an empty result comes back as ""
        // rather than null.
        if (!Reserve(1)) {
            return nullptr;
        }
        char* data = m_data;
        m_data = nullptr;
        return data;
    }

private:
    static const size_t kMaxLength = static_cast<size_t>(-1) / 4;

    bool Reserve(size_t size)
    {
        if (size <= m_capacity) {
            return true;
        }
        // Capacity starts at 64 and doubles: a size of 150 grows it 64, 128, 256.
        size_t capacity = m_capacity != 0 ? m_capacity : 64;
        while (capacity < size) {
            capacity *= 2;
        }
        char* data = static_cast<char*>(realloc(m_data, capacity));
        if (data == nullptr) {
            return false;
        }
        // A fresh block is terminated at once, so the string stays valid before the first copy.
        if (m_data == nullptr) {
            data[0] = '\0';
        }
        m_data = data;
        m_capacity = capacity;
        return true;
    }

    char* m_data;
    size_t m_length;
    size_t m_capacity;
    bool m_endsWithSeparator;
};

// Length of the literal text at the start of s: up to its next "%" or its end.
size_t LiteralLength(const char* s)
{
    // FindChar steps by character, so no byte inside a multi-byte character is taken for "%".
    const char* percent = FindChar(s, '%');
    return percent != nullptr ? static_cast<size_t>(percent - s) : strlen(s);
}

}  // namespace

const char* PlaceholderName(PlaceholderId id)
{
    // Out-of-range ids, PLACEHOLDER_COUNT included, give null.
    return (id >= 0 && id < PLACEHOLDER_COUNT) ? kNames[id] : nullptr;
}

PlaceholderId MatchPlaceholder(const char* text, size_t* length)
{
    // Table order matters: "%%" is tried first, so "%%PROGRAMFILES%" matches "%%" with length 2.
    for (int id = 0; id < PLACEHOLDER_TEXT; ++id) {
        const size_t nameLength = strlen(kNames[id]);
        if (strncmp(text, kNames[id], nameLength) == 0) {
            if (length != nullptr)
                *length = nameLength;
            return static_cast<PlaceholderId>(id);
        }
    }
    const size_t textLength = TextPlaceholderLength(text);
    if (textLength == 0)
        return PLACEHOLDER_COUNT;
    if (length != nullptr)
        *length = textLength;
    return PLACEHOLDER_TEXT;
}

PlaceholderId FindPlaceholder(const char* text, bool (*wanted)(PlaceholderId), size_t* offset)
{
    for (const char* at = FindChar(text, '%'); at != nullptr; at = FindChar(at + 1, '%')) {
        size_t length = 0;
        PlaceholderId id = MatchPlaceholder(at, &length);
        if (id == PLACEHOLDER_COUNT) {
            continue;
        }
        if (wanted == nullptr || wanted(id)) {
            if (offset != nullptr)
                *offset = static_cast<size_t>(at - text);
            return id;
        }
        // Jumps to the name's closing "%" so the next search starts after it and that "%" is not
        // read as another start; an unknown "%" moves on by one character.
        at += length - 1;  // the next "%" after the name
    }
    return PLACEHOLDER_COUNT;
}

bool PlaceholderIsFolder(PlaceholderId id)
{
    return id != PLACEHOLDER_PERCENT && id != PLACEHOLDER_APPNAME && id != PLACEHOLDER_UNINSTALLER &&
           id != PLACEHOLDER_TEXT;
}

bool PlaceholderIsAllUsersFolder(PlaceholderId id)
{
    switch (id) {
    case PLACEHOLDER_PROGRAMFILES:
    case PLACEHOLDER_WINDOWS:
    case PLACEHOLDER_SYSTEM:
    case PLACEHOLDER_COMMONPROGRAMS:
    case PLACEHOLDER_COMMONDESKTOP:
    case PLACEHOLDER_COMMONAPPDATA:
    case PLACEHOLDER_PROGRAMFILESX86:
    case PLACEHOLDER_SYSTEMX86:
        return true;
    default:
        return false;
    }
}

bool EndsWithPathSeparator(const char* path, size_t length)
{
    const char* last = LastChar(path, length);
    // The separator must be both the start of the last character and the last byte, so a byte
    // inside a multi-byte character never counts.
    return last != nullptr && last == path + length - 1 && (*last == '\\' || *last == '/');
}

char* ExpandPlaceholdersWith(const char* text, PlaceholderValueFn getValue, void* context,
                             size_t* failedAt)
{
    if (text == nullptr) {
        return nullptr;
    }
    ResultText result;
    // Text before the first "%" is copied as is; from here position always sits at a "%" or at the
    // end.
    size_t literal = LiteralLength(text);
    const char* position = text + literal;
    if (!result.Append(text, literal)) {
        return nullptr;
    }
    while (*position != '\0') {
        size_t length = 0;
        PlaceholderId id = MatchPlaceholder(position, &length);
        char key[kProjectTextKeySize] = "";
        if (id == PLACEHOLDER_TEXT) {
            const size_t start = sizeof kTextPlaceholderStart - 1;
            // The key is length - 7 bytes: the match less "%TEXT:" and the closing "%";
            // TextPlaceholderLength keeps it below kProjectTextKeySize.
            memcpy(key, position + start, length - start - 1);
            key[length - start - 1] = '\0';
        }
        // A folder's value on the stack; a text, which may be much longer, on the heap.
        char folderValue[kPlaceholderValueSize];
        HeapString textValue(id == PLACEHOLDER_TEXT ? static_cast<char*>(malloc(kProjectTextSize)) : nullptr);
        char* value = id == PLACEHOLDER_TEXT ? textValue.Get() : folderValue;
        if (value == nullptr) {
            return nullptr;
        }
        // An unknown "%" or a getValue of 0 fails the whole expansion; "abc %FOO%" reports offset
        // 4.
        if (id == PLACEHOLDER_COUNT || getValue(id, id == PLACEHOLDER_TEXT ? key : nullptr, value, context) == 0) {
            if (failedAt != nullptr) {
                *failedAt = static_cast<size_t>(position - text);
            }
            return nullptr;
        }
        // A terminator in the buffer's last byte bounds the string even when the callback filled
        // the buffer completely.
        value[(id == PLACEHOLDER_TEXT ? kProjectTextSize : kPlaceholderValueSize) - 1] = '\0';
        if (!result.Append(value, strlen(value))) {
            return nullptr;
        }
        // %MAINDIR% as "C:\App" gains a "\", "C:\App\" does not, and %APPNAME% never does.
        if (PlaceholderIsFolder(id) && !result.EndsWithSeparator() && !result.Append("\\", 1)) {
            return nullptr;
        }
        const char* rest = position + length;
        // The literal up to the next "%" is appended here, so the loop test meets only a "%" or
        // the end.
        literal = LiteralLength(rest);
        position = rest + literal;
        if (!result.Append(rest, literal)) {
            return nullptr;
        }
    }
    return result.Release();
}
