// Time stamps as the archive stores them: Win32 FILETIMEs, 100-nanosecond units since
// 1601-01-01 UTC.
#pragma once

#include <cstdint>
#include <string>

namespace builder {

// Times before 1601 become 0.
std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds);
void FileTimeToUnix(std::uint64_t fileTime, std::int64_t* seconds, long* nanoseconds);

// "2023-11-14T22:13:20Z", to the second.
std::string FormatFileTimeUtc(std::uint64_t fileTime);

// The time an entry gets: the file's time, no later than SOURCE_DATE_EPOCH when that is set
// (reproducible builds). Throws BuildError for a SOURCE_DATE_EPOCH that is no number.
std::uint64_t EntryTime(std::uint64_t fileTime);

}  // namespace builder
