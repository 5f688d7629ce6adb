/*
 * Looks up catalogue texts by key for the setup program and the uninstaller. CTranslations holds
 * either a catalogue path (SetFile) or an in-memory text (SetText), never both, since each setter
 * clears the other. GetString reads the [Strings] value through the profile reader for a path, or
 * through CatalogueTextValue for a text, with the built-in English text or the key itself as the
 * fallback, and then turns "|" into line feeds. ShowMessage and ShowFormattedMessage build message
 * boxes from those strings.
 */
#include "translations/translations.h"

#include "common/ini_text.h"
#include "common/run_log.h"
#include "common/wide_calls.h"
#include "common/win_owners.h"
#include "project/multibyte.h"
#include "translations/catalog_fallbacks.h"
#include "translations/safe_format.h"

#include <stdlib.h>
#include <string.h>

bool CatalogueTextValue(const char* text, size_t length, const char* section, const char* key, char* value,
                        size_t size)
{
    // value is emptied first, so a missing key leaves an empty string. size must be at least 1.
    value[0] = '\0';
    const IniEntry entry = FindIniEntry(text, length, section, key);
    if (!entry.keyFound)
        return false;
    const char* start = entry.value;
    size_t valueLength = entry.valueLength;
    // Drops one pair of matching quotes, as CatalogReader does. For example, 'Next' gives Next.
    if (valueLength >= 2 && (start[0] == '"' || start[0] == '\'') && start[valueLength - 1] == start[0]) {
        ++start;
        valueLength -= 2;
    }
    valueLength = CutAtCharBoundary(start, valueLength, size - 1);
    memcpy(value, start, valueLength);
    value[valueLength] = '\0';
    return true;
}

CTranslations::CTranslations() : m_path(nullptr), m_text(nullptr), m_length(0)
{
}

CTranslations::~CTranslations()
{
    free(m_path);
}

int CTranslations::SetFile(const char* path)
{
    // The path and the text are alternatives, so setting or clearing a path also drops any text.
    free(m_path);
    m_path = nullptr;
    m_text = nullptr;
    if (path == nullptr) {
        return 0;
    }
    // A failed allocation returns 0 with neither a file nor a text set.
    m_path = static_cast<char*>(malloc(strlen(path) + 1));
    if (m_path == nullptr) {
        return 0;
    }
    strcpy(m_path, path);
    return 1;
}

void CTranslations::SetText(const char* text, size_t length)
{
    // Drops any path, so that look-ups use only this text.
    SetFile(nullptr);
    m_text = text;
    m_length = length;
}

int CTranslations::IsLoaded() const
{
    return m_path != nullptr || m_text != nullptr ? 1 : 0;
}

char* CTranslations::GetString(const char* key) const
{
    if (key == nullptr) {
        key = "";
    }
    // The buffer holds kCatalogTextLength bytes plus the terminator.
    const DWORD size = kCatalogTextLength + 1;
    char* text = static_cast<char*>(malloc(size));
    if (text == nullptr) {
        return nullptr;
    }
    const char* fallback = CatalogFallback(key);
    if (fallback == nullptr) {
        // A key with no built-in text shows as itself.
        fallback = key;
    }
    if (m_path != nullptr) {
        GetPrivateProfileStringU("Strings", key, fallback, text, size, m_path);
    } else if (m_text == nullptr || !CatalogueTextValue(m_text, m_length, "Strings", key, text, size)) {
        // Without a file the system would read win.ini; the fallback is the text.
        size_t length = CutAtCharBoundary(fallback, strlen(fallback), kCatalogTextLength);
        memcpy(text, fallback, length);
        text[length] = '\0';
    }
    // Each "|" becomes a line feed. For example, "Destination folder:|%MAINDIR%" gives two lines,
    // and "||" gives an empty line between paragraphs.
    for (char* bar = const_cast<char*>(FindChar(text, '|')); bar != nullptr;
         bar = const_cast<char*>(FindChar(bar, '|'))) {
        *bar = '\n';
    }
    return text;
}

int CTranslations::ShowMessage(HWND owner, const char* textKey, const char* captionKey, UINT style) const
{
    HeapString text(GetString(textKey));
    HeapString caption(GetString(captionKey));
    return RunMessageBox(owner, text.Get(), caption.Get(), style);
}

int CTranslations::ShowFormattedMessage(HWND owner, const char* formatKey, const char* captionKey,
                                        UINT style, const char* const* args, int argCount) const
{
    HeapString format(GetString(formatKey));
    // If this buffer cannot be allocated, the message box shows the unformatted text, with its
    // "%s" markers, rather than nothing.
    HeapString message(static_cast<char*>(malloc(kFormattedMessageSize)));
    if (message.Get() != nullptr) {
        FormatCatalogText(message.Get(), kFormattedMessageSize, format.Get(), args, argCount);
    }
    HeapString caption(GetString(captionKey));
    return RunMessageBox(owner, message.Get() != nullptr ? message.Get() : format.Get(), caption.Get(),
                         style);
}
