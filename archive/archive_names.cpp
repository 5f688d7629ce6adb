#include "archive/archive_names.h"

#include "common/unicode_text.h"

namespace archive {

namespace {

// The next character of a name as one comparable unit; advances past it. 0 at the end.
unsigned NextUnit(const unsigned char*& p, LeadByteTest isLeadByte, DoubleByteUpper upper) {
    const unsigned c = *p;
    if (c == 0)
        return 0;
    ++p;
    // A lead byte right before the terminator has no trail byte and stands alone.
    if (isLeadByte && isLeadByte(static_cast<unsigned char>(c)) && *p != 0) {
        const unsigned character = c << 8 | *p++;
        return upper ? upper(character) : character;
    }
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

}  // namespace

int CompareEntryNames(const char* a, const char* b, LeadByteTest isLeadByte, DoubleByteUpper upper) {
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        const unsigned ua = NextUnit(pa, isLeadByte, upper);
        const unsigned ub = NextUnit(pb, isLeadByte, upper);
        if (ua != ub)
            return ua < ub ? -1 : 1;
        if (ua == 0)
            return 0;
    }
}

int CompareUtf8EntryNames(const char* a, const char* b) {
    return CompareFolded(a, b);
}

}  // namespace archive
