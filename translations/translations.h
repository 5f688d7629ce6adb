// The message catalogue (Translations.ini, section [Strings]): every text the wizard and the
// uninstaller show is looked up here by key, so one program serves every language.
#pragma once

#include <windows.h>

#include "translations/translations_texts.h"

// Longest catalogue text, in bytes; longer values are cut.
const unsigned int kCatalogTextLength = 2000;
// Buffer for a formatted catalogue message: the longest text with room for a few full paths.
// Longer results (a long project-file line as the argument) are cut.
const unsigned int kFormattedMessageSize = 4096;

class CTranslations {
public:
    CTranslations();
    virtual ~CTranslations();

    CTranslations(const CTranslations&) = delete;
    CTranslations& operator=(const CTranslations&) = delete;

    // Remembers the catalogue's path (the file is not opened here); 1, or 0 for a null path,
    // which leaves the object without a file.
    int SetFile(const char* path);
    // 1 once a file is set.
    int IsLoaded() const;

    // The key's text with every "|" turned into a line feed; fallback (the key itself when
    // fallback is null) when the key, the section or the file is missing. A new string that the
    // caller releases with free().
    char* GetString(const char* key, const char* fallback = nullptr) const;

    // A message box with the texts of both keys; returns the button code (IDYES, IDNO, ...).
    int ShowMessage(HWND owner, const char* textKey, const char* captionKey, UINT style) const;

    // The same for a text that takes arguments: each "%s" of the text is replaced by the next
    // of args. A text that would read past its arguments or holds other conversions is shown
    // unformatted (see translations/safe_format.h). Returns the button code.
    int ShowFormattedMessage(HWND owner, const char* formatKey, const char* captionKey, UINT style,
                             const char* const* args, int argCount) const;

private:
    char* m_path;
};
