// How project lines become archive entries, and the time stamps entries carry.
#include <gtest/gtest.h>

#include "builder/build_error.h"
#include "builder/file_time.h"
#include "builder/project_inputs.h"

namespace {

// File is the name after the last separator of the expanded destination. Path is what follows the
// leading folder placeholder, with "/" turned into "\" and leading separators dropped; it is empty
// for a fixed path, a second folder placeholder, or a ".", ".." or empty part. Both are empty when
// expansion fails or the name is empty.
TEST(NamesOfDestination, Table) {
    struct Case {
        const char* destination;
        const char* file;
        const char* path;
    } cases[] = {
        {"%MAINDIR%example.exe", "example.exe", "example.exe"},  // the folder value ends with "\"
        {"%MAINDIR%DATA\\readme.txt", "readme.txt", "DATA\\readme.txt"},
        {"%WINDOWS%fonts/x.ttf", "x.ttf", "fonts\\x.ttf"},
        {"%MAINDIR%\\\\a\\x.ttf", "x.ttf", "a\\x.ttf"},
        {"%PROGRAMFILES%%APPNAME%\\bin\\a.dll", "a.dll", "Demo\\bin\\a.dll"},
        {"%MAINDIR%%APPNAME%.txt", "Demo.txt", "Demo.txt"},
        {"%MAINDIR%100%%.txt", "100%.txt", "100%.txt"},
        {"C:\\fixed\\path\\a b.dat", "a b.dat", ""},
        {"%SOURCEDRIVE%setup.log", "setup.log", "setup.log"},
        {"%MAINDIR%%WINDOWS%a.txt", "a.txt", ""},           // a value the builder cannot know
        {"%MAINDIR%..\\a.txt", "a.txt", ""},
        {"%MAINDIR%a\\.\\b.txt", "b.txt", ""},
        {"%MAINDIR%a\\\\b.txt", "b.txt", ""},
        {"%MAINDIR%sub\\", "", ""},
        {"%MAINDIR%50%.txt", "", ""},     // a lone "%" fails the whole expansion
        {"%maindir%x.txt", "", ""},
    };
    for (const Case& c : cases) {
        // "Demo" is the application name that %APPNAME% expands to.
        const builder::DestinationNames names = builder::NamesOfDestination(c.destination, "Demo");
        EXPECT_EQ(c.file, names.file) << c.destination;
        EXPECT_EQ(c.path, names.path) << c.destination;
    }
}

// Names compare without regard to case. A name that only one source uses, even in several places,
// becomes the entry name. When sources share a name, each one takes its path instead and a request
// with no path keeps its file name. Two such requests without a path conflict. A request whose
// path is the entry name given to another also conflicts, as takesPath's path is x86's, which
// gives {0, 2}.
TEST(AssignEntryNames, FileNamesUnlessSharedByAnotherSource) {
    using Request = builder::EntryRequest;
    const Request x86{{"System.dll", "x86\\System.dll"}, "a/System.dll"};
    const Request x64{{"System.dll", "x64\\System.dll"}, "b/System.dll"};
    const Request again{{"System.dll", "copy\\System.dll"}, "a/System.dll"};
    const Request readme{{"readme.txt", "readme.txt"}, "readme.txt"};
    const Request fixed{{"SYSTEM.DLL", ""}, "c/System.dll"};
    const Request fixedToo{{"system.dll", ""}, "d/System.dll"};
    const Request takesPath{{"x.txt", "x86\\System.dll"}, "x.txt"};
    struct Case {
        const char* what;
        std::vector<Request> requests;
        std::vector<std::string> names;  // empty: a conflict
        std::pair<int, int> conflict;
    } cases[] = {
        {"distinct file names", {readme, x86}, {"readme.txt", "System.dll"}, {}},
        {"one source in two places", {x86, again}, {"System.dll", "System.dll"}, {}},
        {"one name, two sources", {x86, readme, x64}, {"x86\\System.dll", "readme.txt", "x64\\System.dll"}, {}},
        {"a shared name, one without a path", {x86, fixed}, {"x86\\System.dll", "SYSTEM.DLL"}, {}},
        {"a shared name without a path", {x86, fixed, fixedToo}, {}, {1, 2}},
        {"a path another file is found by", {x86, x64, takesPath}, {}, {0, 2}},
    };
    for (const Case& c : cases) {
        // The pair starts at {-1, -1} so that the test can see whether it was written; it is
        // checked only for rows that expect a conflict.
        std::pair<int, int> conflict{-1, -1};
        EXPECT_EQ(c.names, builder::AssignEntryNames(c.requests, &conflict)) << c.what;
        if (c.names.empty())
            EXPECT_EQ(c.conflict, conflict) << c.what;
    }
}

// The stored project keeps of each [Files] line what the setup program reads: its task mark and
// its destination, by which it finds the line's entry.
TEST(WithoutSources, Table) {
    // The cases check the following: the source and the blanks after the comma are cut, and
    // "{notes}" stays with the blanks after it removed. Line ends stay as written, and a last line
    // without one stays without one. Only the first [Files] section is rewritten, and text without
    // the signature comes back unchanged.
    const struct {
        const char* what;
        const char* text;
        const char* stored;
    } cases[] = {
        {"sources cut, line ends kept",
         "RVX40\r\n[Files]\r\n/home/me/app.exe, %MAINDIR%app.exe\r\nC:\\b c\\d.txt,  %MAINDIR%docs\\d.txt\n",
         "RVX40\r\n[Files]\r\n,%MAINDIR%app.exe\r\n,%MAINDIR%docs\\d.txt\n"},
        {"a task's mark stays, the blanks after it go",
         "RVX40\r\n[Files]\r\n{notes}   files\\note.txt, %MAINDIR%note.txt\r\n",
         "RVX40\r\n[Files]\r\n{notes},%MAINDIR%note.txt\r\n"},
        {"a folder to create, and the last line without its end",
         "RVX40\r\n[Files]\r\nsrc\\empty, %MAINDIR%empty\\\r\nx, %MAINDIR%x",
         "RVX40\r\n[Files]\r\n,%MAINDIR%empty\\\r\n,%MAINDIR%x"},
        {"other sections and a line without a comma stay",
         "RVX40\r\n[Global]\r\nApplicationName = A, B\r\n[Files]\r\nno comma\r\n[Shortcuts]\r\na, b, c\r\n",
         "RVX40\r\n[Global]\r\nApplicationName = A, B\r\n[Files]\r\nno comma\r\n[Shortcuts]\r\na, b, c\r\n"},
        {"the first [Files] is the section, as the setup program finds it",
         "RVX40\r\n[Files]\r\na, %MAINDIR%a\r\n[Files]\r\nb, %MAINDIR%b\r\n",
         "RVX40\r\n[Files]\r\n,%MAINDIR%a\r\n[Files]\r\nb, %MAINDIR%b\r\n"},
        {"no project", "hello, world\r\n", "hello, world\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.stored, builder::WithoutSources(c.text)) << c.what;
}

// Backslashes become "/", and relative paths are joined to the project folder. Absolute POSIX
// paths stay as they are, and an empty folder leaves the path as given. A drive letter, a
// drive-relative "c:app.exe", a rooted backslash path and a UNC path each throw BuildError.
TEST(ResolveSourcePath, Table) {
    EXPECT_EQ("/p/proj/bin/app.exe", builder::ResolveSourcePath("bin\\app.exe", "/p/proj"));
    EXPECT_EQ("/p/proj/bin/app.exe", builder::ResolveSourcePath("bin/app.exe", "/p/proj"));
    EXPECT_EQ("/abs/file", builder::ResolveSourcePath("/abs/file", "/p/proj"));
    EXPECT_EQ("app.exe", builder::ResolveSourcePath("app.exe", ""));
    for (const char* foreign : {"C:\\build\\app.exe", "c:app.exe", "\\build\\app.exe", "\\\\server\\share\\a"})
        EXPECT_THROW(builder::ResolveSourcePath(foreign, "/p/proj"), builder::BuildError) << foreign;
}

// A file time counts 100-ns ticks from 1601-01-01 UTC, which is 11644473600 s before 1970. Unix 0
// therefore maps to 11644473600 × 10^7 = 116444736000000000. For the second row, 1700000000 × 10^7
// + 123456789 / 100 = 17000000000000000 + 1234567, and adding the offset gives 133444736001234567.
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
        // The text has whole seconds and a "Z"; the 1234567 fractional ticks of the second row do
        // not appear in it.
        EXPECT_EQ(c.text, builder::FormatFileTimeUtc(c.fileTime));
        std::int64_t seconds;
        long nanoseconds;
        builder::FileTimeToUnix(c.fileTime, &seconds, &nanoseconds);
        EXPECT_EQ(c.seconds, seconds) << c.text;
        // Only whole ticks survive the return trip, so 123456789 ns comes back as 123456700.
        EXPECT_EQ(c.nanoseconds / 100 * 100, nanoseconds) << c.text;
    }
    // A time one second before 1601 gives 0, not a negative count.
    EXPECT_EQ(0u, builder::UnixToFileTime(-11644473601, 0));
}

}  // namespace
