// What a reversal of the uninstall log could not remove, for the end message: the
// installation's files and folders that stayed (some of them removed at the next restart), and
// the folders kept because they hold the user's own files.
#pragma once

#include <stddef.h>

// Paths, one a line, each once (case ignored), in one heap block.
class PathList {
public:
    PathList() : m_text(nullptr), m_length(0), m_count(0) {}
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;

    void Add(const char* path);
    bool Contains(const char* path) const;
    // True when a path of the list lies inside folder (at any depth).
    bool HoldsPathBelow(const char* folder) const;
    int Count() const { return m_count; }
    // "path\npath\n", or "" for an empty list.
    const char* Text() const { return m_text ? m_text : ""; }

private:
    char* m_text;
    size_t m_length;
    int m_count;
};

struct RemovalReport {
    // The product's caption for the questions the reversal asks; null for the catalogue's.
    const char* caption = nullptr;
    // A file in use is offered Retry and Skip (in a silent run the box is not shown: Skip).
    bool askWhenHeld = false;
    // What stays is removed at the next restart: only in a run with administrator rights that
    // removes an installation for all users, and only where no standard user can change the path.
    bool removeAtRestart = false;
    PathList remaining;    // the installation's files and folders that stay
    PathList atRestart;    // those that stay until the next restart
    PathList keptForUser;  // folders the user chose to keep, for the files in them

    bool Stayed(const char* path) const { return remaining.Contains(path) || atRestart.Contains(path); }
    // Nothing the installation made is left, but for what goes at the next restart.
    bool AllRemoved() const { return remaining.Count() == 0; }
};

// Writes at most maxLines lines of list into out (size bytes, NUL included), each line
// indented, and a last line "..." when more were left out.
void FormatPathLines(const PathList& list, int maxLines, char* out, size_t size);
