/*
 * Converts between Unix times and FILETIMEs (100-nanosecond units since 1601-01-01 UTC), prints a
 * FILETIME as UTC text to the second, and gives archive entries their time, capped by
 * SOURCE_DATE_EPOCH when that is set. The functions share the two constants below, and EntryTime
 * reads the environment again on each call.
 */
#include "builder/file_time.h"

#include <cstdio>
#include <cstdlib>

#include "builder/build_error.h"

namespace builder {

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::uint64_t kUnitsPerSecond = 10000000;

}  // namespace

std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // Sub-100-nanosecond parts are cut off: (0, 0) gives 11644473600 × 10000000 =
    // 116444736000000000, and (0, 150) gives one unit more.
    const std::int64_t since1601 = seconds + kSecondsFrom1601To1970;
    if (since1601 < 0)
        return 0;
    return static_cast<std::uint64_t>(since1601) * kUnitsPerSecond + static_cast<std::uint64_t>(nanoseconds / 100);
}

void FileTimeToUnix(std::uint64_t fileTime, std::int64_t* seconds, long* nanoseconds) {
    *seconds = static_cast<std::int64_t>(fileTime / kUnitsPerSecond) - kSecondsFrom1601To1970;
    *nanoseconds = static_cast<long>(fileTime % kUnitsPerSecond) * 100;
}

std::string FormatFileTimeUtc(std::uint64_t fileTime) {
    // Whole seconds only; the 100-nanosecond remainder is dropped from the text.
    std::int64_t seconds = static_cast<std::int64_t>(fileTime / kUnitsPerSecond);  // since 1601
    const std::int64_t secondOfDay = seconds % 86400;
    // Civil date from days since 1601-01-01, counted in 400-year cycles of 146097 days.
    std::int64_t days = seconds / 86400;
    std::int64_t year = 1601 + 400 * (days / 146097);
    days %= 146097;
    auto isLeap = [](std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    // Example: days 366 in the first cycle pass 1601, which has 365 days, leaving day 1 of 1602,
    // printed 1602-01-02; fileTime 0 prints 1601-01-01T00:00:00Z.
    while (days >= (isLeap(year) ? 366 : 365)) {
        days -= isLeap(year) ? 366 : 365;
        ++year;
    }
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // Example: days 59 in 1601, not a leap year, pass January (31) and February (28), leaving 0 in
    // March, so the date is 1601-03-01.
    while (days >= kMonthDays[month] + (month == 1 && isLeap(year))) {
        days -= kMonthDays[month] + (month == 1 && isLeap(year));
        ++month;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  month + 1, static_cast<long long>(days + 1), static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60), static_cast<long long>(secondOfDay % 60));
    return text;
}

std::uint64_t EntryTime(std::uint64_t fileTime) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // An empty variable counts as unset, so the file's own time is kept.
    if (!epoch || !*epoch)
        return fileTime;
    char* end = nullptr;
    // strtoll must use up the whole text: "12a" stops at "a" and throws, and a negative value
    // throws too.
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end || seconds < 0)
        throw BuildError(std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + epoch);
    const std::uint64_t limit = UnixToFileTime(seconds, 0);
    // Example: SOURCE_DATE_EPOCH=0 makes the limit 116444736000000000, so any later file time
    // becomes exactly that, and an earlier one stays as it is.
    return fileTime < limit ? fileTime : limit;
}

}  // namespace builder
