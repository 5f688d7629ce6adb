// The project file (default.rvx): a sectioned text file that begins with "RVX40".
// [Global] and [Background] hold 'Key = Value' lines; the action sections hold one entry per
// line. Lookups follow the setup program's long-standing reading rules, quirks included:
// a section is found by the first "[Name]" anywhere in the text, the key region of a section
// ends at the first "[" after its header line, and a line ends at CR or LF.
//
// The text is indexed once at load time (line starts and the positions of "["), so reading
// every line of a section costs time linear in the file size.
#pragma once

#include <stddef.h>

class CFileParser {
public:
    CFileParser();
    virtual ~CFileParser();

    CFileParser(const CFileParser&) = delete;
    CFileParser& operator=(const CFileParser&) = delete;

    // Loads the file at path; 1 on success, 0 when it cannot be read or does not start with
    // "RVX40". A failed load leaves the parser empty, also when something was loaded before.
    // The text is UTF-8 with its byte order mark, or an earlier builder's text without one
    // (project/text_file.h).
    int Load(const char* path);
    // The same for a UTF-8 text already in memory (size bytes, no NUL needed, a byte order mark
    // skipped).
    int LoadText(const char* text, unsigned int size);

    // Copies the value of key, or defaultValue when the section or key is missing, into buffer.
    // Returns the size needed including the NUL (a null buffer only asks for it), the buffer
    // size when the value was cut, and 0 for a key that is present without a value (buffer
    // then holds ""). A null section or key, or an empty parser, returns 0 and writes nothing.
    unsigned int GetValue(const char* section, const char* key, const char* defaultValue,
                          char* buffer, unsigned int bufferSize) const;
    // The value as a decimal number when it holds only "0123456789+-. ", else defaultValue.
    int GetIntValue(const char* section, const char* key, int defaultValue) const;
    // Number of lines of a list section.
    int GetLineCount(const char* section) const;
    // Copies line index (zero-based) of a list section without its line end; returns the size
    // needed including the NUL (a null buffer only asks for it), the buffer size when cut, or
    // 0 when there is no such line.
    unsigned int GetLine(const char* section, int index, char* buffer,
                         unsigned int bufferSize) const;

    // Applies a choice of optional tasks to the text as it was loaded (project/tasks.h): the
    // lines of the declared tasks that chosen does not hold go, the others lose their mark. A
    // later choice replaces an earlier one. 1 on success; 0 when nothing is loaded or memory
    // runs out (the parser is then empty).
    int ChooseTasks(const char* declared, const char* chosen);

    // Where lookups find things, as zero-based line numbers of the file (for the builder's
    // messages). -1 when not found.
    int GetSectionHeaderLine(const char* section) const;
    int GetValueLine(const char* section, const char* key) const;

private:
    struct SectionName {
        const char* header;   // the "["
        unsigned int length;  // of the name up to the next "]"
    };

    void Clear();
    // Takes over text (size bytes and room for a NUL, from malloc) if it is a project file.
    int Adopt(char* text, unsigned int size);
    bool BuildIndex();
    // The order of entry's name against name (length bytes): bytewise, a prefix first.
    static int CompareName(const SectionName& entry, const char* name, size_t length);
    // qsort order of SectionName entries: by name, then by position in the text.
    static int CompareSectionNames(const void* left, const void* right);
    const char* FindSection(const char* section) const;
    unsigned int FirstLineAfter(const char* position) const;
    unsigned int SectionLineCount(unsigned int firstLine) const;
    const char* FindKeyLine(const char* section, const char* key) const;
    int LineOfPosition(const char* position) const;

    char* m_text;                // the whole file and a NUL; null while empty
    char* m_loaded;              // the text as loaded once tasks are chosen, else null
    const char* m_textEnd;       // the first NUL: scanning stops there

    unsigned int m_lineCount;    // number of line starts
    unsigned int* m_lineStarts;  // offset of the first line and of each byte after an LF
    unsigned int* m_runEnds;     // for each line, the first line at or after it that starts
                                 // with "[" or at the end of the text
    unsigned int m_bracketCount;
    unsigned int* m_brackets;    // offsets of every "[", ascending
    unsigned int m_sectionNameCount;
    SectionName* m_sectionNames; // every "[" followed by a "]", sorted by name, then position
};

// The decimal value of the leading integer of text, as every number of the project file is read:
// leading spaces skipped, an optional sign, then digits up to the first other character ("42abc"
// gives 42, "x" and "" give 0); clamped to the int range like atoi.
int LeadingInteger(const char* text);
