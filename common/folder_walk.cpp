/*
 * Walks a full path one level at a time from its root, asking the probe about each growing prefix.
 * The first link, file or, when judging, untrusted folder becomes the verdict. Trust of each
 * folder also depends on whether the level above lets others delete its children.
 */
#include "common/folder_walk.h"

#include <string.h>

#include "common/path_rules.h"
#include "project/multibyte.h"

WalkVerdict WalkFolders(const char* path, bool judge, ILevelProbe* probe, size_t* partLength)
{
    const size_t rootLength = FullPathRootLength(path);
    if (rootLength == 0)
        return WALK_NOT_FULL_PATH;
    // The root has no parent, so it is judged on its own facts only.
    bool parentLetsOthersDelete = false;
    size_t end = rootLength;
    for (bool root = true;; root = false) {
        const LevelFacts facts = probe->ProbeLevel(path, end, root);
        WalkVerdict verdict = WALK_CLEAR;
        // Nothing below a missing level exists, so nothing there can be a link or be replaced.
        if (facts.kind == LEVEL_MISSING)
            return WALK_CLEAR;
        if (facts.kind == LEVEL_LINK)
            verdict = WALK_LINK;
        else if (facts.kind == LEVEL_NOT_A_FOLDER)
            verdict = WALK_NOT_A_FOLDER;
        else if (judge && (facts.replaceable || parentLetsOthersDelete))
            verdict = WALK_UNTRUSTED;
        if (verdict != WALK_CLEAR) {
            if (partLength)
                *partLength = end;
            return verdict;
        }
        parentLetsOthersDelete = facts.othersDeleteChildren;
        // The next level: past the separator that ends this one, up to the next or the end.
        const char* next = path + end;
        if (*next == '\\')
            ++next;
        // Reaching the end after a separator, as with one trailing "\", ends the walk clear.
        if (!*next)
            return WALK_CLEAR;
        const char* separator = FindChar(next, '\\');
        end = static_cast<size_t>((separator ? separator : next + strlen(next)) - path);
    }
}
