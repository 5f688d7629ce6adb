// [KeepOnUpgrade]: files of an earlier installation that an upgrade keeps although it does not
// install them (user data the product created). Each line is a full path, placeholders
// expanded, in which "*" stands for any run of characters ("\" included) and "?" for one.
#pragma once

// True when path matches pattern, ASCII case ignored.
bool MatchesKeepPattern(const char* path, const char* pattern);
