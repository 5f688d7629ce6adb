#include "uninstall/keep_on_upgrade.h"

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool MatchesKeepPattern(const char* path, const char* pattern)
{
    // The last "*" seen and where in path it stands: a mismatch lets that star take one more
    // character, so the match is linear-ish and never recursive.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*path) {
        if (*pattern == '*') {
            star = pattern++;
            resume = path;
        } else if (*pattern == '?' || (*pattern && LowerAscii(*pattern) == LowerAscii(*path))) {
            ++pattern;
            ++path;
        } else if (star) {
            pattern = star + 1;
            path = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}
