// The walk down the folders of a path that an elevated run writes into, deletes from or installs
// to: every folder that exists on the way, from the drive or share root down, is looked at by
// itself (never through a link), and none may be a link; where the run judges trust, none may
// be one that users other than administrators could replace. Portable: what a folder is comes
// from a probe, which the setup program answers from open handles (common/path_walk.h) and the
// tests from tables.
#pragma once

#include <stddef.h>

enum LevelKind {
    LEVEL_MISSING,       // nothing of that name: the levels below do not exist either
    LEVEL_FOLDER,        // a folder of its own
    LEVEL_LINK,          // a link or junction (a reparse point), never looked through
    LEVEL_NOT_A_FOLDER,  // a file, or something that cannot be opened as a folder
};

struct LevelFacts {
    LevelKind kind;
    // For a folder: users other than administrators may delete, rename, re-own or re-list it
    // (OnlyAdministratorsCanReplace), or delete what it holds (OthersMayDeleteChildren).
    bool replaceable;
    bool othersDeleteChildren;
};

class ILevelProbe {
public:
    // What the first length bytes of path name; root is true for the drive or share root, which
    // the walk always asks about first.
    virtual LevelFacts ProbeLevel(const char* path, size_t length, bool root) = 0;

protected:
    ~ILevelProbe() {}
};

enum WalkVerdict {
    WALK_CLEAR,          // every existing level is a folder of its own (and trusted, if judged)
    WALK_LINK,           // a level is a link
    WALK_UNTRUSTED,      // a judged level could be replaced by users other than administrators
    WALK_NOT_A_FOLDER,   // a level is a file
    WALK_NOT_FULL_PATH,  // the path has no drive or share root
};

// Walks the folders of path, a full path with "\" between its levels ("C:\a\b", as
// NormalizeInstallPath writes it; one trailing "\" is allowed), from its root down to its last
// level, asking probe about each in turn, and stops at the first level that is missing or
// refused. With judge, a folder is refused when it is replaceable or the folder above lets
// others delete what it holds. On a refusal *partLength (may be null) is the length of the
// level that caused it.
WalkVerdict WalkFolders(const char* path, bool judge, ILevelProbe* probe, size_t* partLength);
