// The message catalogue (Translations.ini, section [Strings]): every text the wizard and the
// uninstaller show is looked up here by key, so one program serves every language.
#pragma once

#include <windows.h>

#include <stddef.h>


// Longest catalogue text, in bytes; longer values are cut.
const unsigned int kCatalogTextLength = 2000;
// Buffer for a formatted catalogue message: the longest text with room for a few full paths.
// Longer results (a long project-file line as the argument) are cut.
const unsigned int kFormattedMessageSize = 4096;

// The installation folder's copy of the catalogue also records the product's name
// ([Product] ApplicationName=), for the uninstaller, which has no project file.
const char kProductSection[] = "Product";
const char kProductNameKey[] = "ApplicationName";

// The value of key in section of a catalogue's text as the system's reader gives it (matching
// quotes around it dropped), into value (size bytes, cut at a character's end); false, with
// value empty, when the section or the key is missing.
bool CatalogueTextValue(const char* text, size_t length, const char* section, const char* key, char* value,
                        size_t size);

class CTranslations {
public:
    CTranslations();
    virtual ~CTranslations();

    CTranslations(const CTranslations&) = delete;
    CTranslations& operator=(const CTranslations&) = delete;

    // Remembers the catalogue's path (the file is not opened here); 1, or 0 for a null path,
    // which leaves the object without a file.
    int SetFile(const char* path);
    // The catalogue as a text read already (the uninstaller's, read once and checked against its
    // digest: what is looked up is that read, never the file again). Not copied: the text must
    // outlive its use here. Takes the place of a file.
    void SetText(const char* text, size_t length);
    // 1 once a file or a text is set.
    int IsLoaded() const;

    // The key's text with every "|" turned into a line feed; when the key, the section or the
    // file is missing, the key's built-in English text (translations/catalog_fallbacks.h), or
    // the key itself. A new string that the caller releases with free().
    char* GetString(const char* key) const;

    // A message box with the texts of both keys; returns the button code (IDYES, IDNO, ...).
    int ShowMessage(HWND owner, const char* textKey, const char* captionKey, UINT style) const;

    // The same for a text that takes arguments: each "%s" of the text is replaced by the next
    // of args. A text that would read past its arguments or holds other conversions is shown
    // unformatted (see translations/safe_format.h). Returns the button code.
    int ShowFormattedMessage(HWND owner, const char* formatKey, const char* captionKey, UINT style,
                             const char* const* args, int argCount) const;

private:
    char* m_path;
    const char* m_text;
    size_t m_length;
};
