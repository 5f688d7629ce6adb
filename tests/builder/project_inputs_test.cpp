// How project lines become archive entries, and the time stamps entries carry.
#include <gtest/gtest.h>

#include "builder/build_error.h"
#include "builder/file_time.h"
#include "builder/project_inputs.h"

namespace {

TEST(DestinationEntryName, Table) {
    struct Case {
        const char* destination;
        const char* name;
    } cases[] = {
        {"%MAINDIR%example.exe", "example.exe"},  // the folder value ends with "\"
        {"%MAINDIR%DATA\\readme.txt", "readme.txt"},
        {"%WINDOWS%fonts/x.ttf", "x.ttf"},
        {"%MAINDIR%%APPNAME%.txt", "Demo.txt"},
        {"%MAINDIR%100%%.txt", "100%.txt"},
        {"C:\\fixed\\path\\a b.dat", "a b.dat"},
        {"%SOURCEDRIVE%setup.log", "setup.log"},
        {"%MAINDIR%sub\\", ""},
        {"%MAINDIR%50%.txt", ""},     // a lone "%" fails the whole expansion
        {"%maindir%x.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, builder::DestinationEntryName(c.destination, "Demo")) << c.destination;
}

TEST(ResolveSourcePath, Table) {
    EXPECT_EQ("/p/proj/bin/app.exe", builder::ResolveSourcePath("bin\\app.exe", "/p/proj"));
    EXPECT_EQ("/p/proj/bin/app.exe", builder::ResolveSourcePath("bin/app.exe", "/p/proj"));
    EXPECT_EQ("/abs/file", builder::ResolveSourcePath("/abs/file", "/p/proj"));
    EXPECT_EQ("app.exe", builder::ResolveSourcePath("app.exe", ""));
    for (const char* foreign : {"C:\\build\\app.exe", "c:app.exe", "\\build\\app.exe", "\\\\server\\share\\a"})
        EXPECT_THROW(builder::ResolveSourcePath(foreign, "/p/proj"), builder::BuildError) << foreign;
}

TEST(FileTimes, Table) {
    struct Case {
        std::int64_t seconds;
        long nanoseconds;
        std::uint64_t fileTime;
        const char* text;
    } cases[] = {
        {0, 0, 116444736000000000u, "1970-01-01T00:00:00Z"},
        {1700000000, 123456789, 133444736001234567u, "2023-11-14T22:13:20Z"},
        {951782400, 0, 125962560000000000u, "2000-02-29T00:00:00Z"},
        {-11644473600, 0, 0, "1601-01-01T00:00:00Z"},
        {4102444799, 0, 157469184000000000u - 10000000u, "2099-12-31T23:59:59Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.fileTime, builder::UnixToFileTime(c.seconds, c.nanoseconds)) << c.text;
        EXPECT_EQ(c.text, builder::FormatFileTimeUtc(c.fileTime));
        std::int64_t seconds;
        long nanoseconds;
        builder::FileTimeToUnix(c.fileTime, &seconds, &nanoseconds);
        EXPECT_EQ(c.seconds, seconds) << c.text;
        EXPECT_EQ(c.nanoseconds / 100 * 100, nanoseconds) << c.text;
    }
    EXPECT_EQ(0u, builder::UnixToFileTime(-11644473601, 0));
}

}  // namespace
