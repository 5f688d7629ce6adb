// The languages of an installer ([Languages]: one catalogue each) and which of them a run speaks:
// tags such as "ja" or "pt-BR", the Windows language identifiers (LANGIDs) they stand for, the
// choice by the user's display language, and /LANG=. Shared by the setup program and the
// builder's check (docs/languages.md).
#pragma once

#include <stddef.h>

// The catalogue key of a language's own name ("Deutsch", "日本語"), which the language page
// lists; a catalogue without it is listed by its tag.
const char kLanguageNameKey[] = "LANGUAGE_NAME";

// Room for a tag, its terminator included.
const size_t kLanguageTagSize = 24;

// True for a tag of the form the project may write: a language of two or three letters, then
// any number of "-" and two to eight letters or digits ("de", "pt-BR", "zh-Hant-TW").
bool IsValidLanguageTag(const char* tag);

// True when Windows knows the tag's language (its part before the first "-"), so that a user's
// display language can be matched with it.
bool IsKnownLanguage(const char* tag);

// True for a language written from right to left (Arabic, Hebrew, Persian, Urdu, ...): its
// windows are mirrored and its texts right-aligned.
bool IsRightToLeftLanguage(const char* tag);

// The tag of a Windows language identifier ("ja-JP" for 0x0411) into tag (kLanguageTagSize
// bytes); for an identifier with an unknown region, the tag of its language alone. False for a
// language Windows does not name here.
bool LanguageTagOfLangId(unsigned short langId, char* tag);

// The index in tags (count of them, the project's default first) of the language that a user
// whose display language is langId gets: the same tag; else one of the same language for
// another region (the language alone first, then in the project's order); else 0, the default.
int ChooseLanguage(const char* const* tags, int count, unsigned short langId);

// The index of the language that /LANG= names: a tag, matched as the user's language is (the
// same tag, else the same language), or a decimal LANGID ("1041"). -1 when it names none of
// the project's languages.
int FindRequestedLanguage(const char* const* tags, int count, const char* requested);

// The archive entry of a language's catalogue into entry (kLanguageEntrySize bytes): the
// default language's is "Translations.ini", as in every installer, each other one
// "Translations.TAG.ini".
const size_t kLanguageEntrySize = kLanguageTagSize + 17;
void LanguageCatalogEntry(const char* tag, bool isDefault, char* entry);

// A [Languages] line: "TAG, CATALOGUE[, LICENCE]", blanks around the fields ignored. The fields
// point into line, which is changed (each field is cut off with a NUL). False when the line has
// no catalogue, or more than three fields.
struct LanguageLine {
    char* tag;
    char* catalogue;
    char* licence;  // null when the line names none
};
bool SplitLanguageLine(char* line, LanguageLine* fields);
