/*
 * Parses the builder's command line and runs one of its five commands on an installer: build,
 * list, verify, extract or split. RunBuilder picks the command from the first argument and hands
 * the rest to an Arguments walker, which the command's function consumes in order. A mistyped
 * command line is thrown as UsageError and prints the usage text with exit code 2; a BuildError
 * from any command prints one error line with exit code 1. Build gathers the input files, orders
 * them with ArchiveOrder and checks default.rvx against the entry names, then writes the installer
 * either directly or to a temporary whole file that SplitInstaller cuts into parts. Extract writes
 * each entry through a temporary output that is committed into place, then sets the file's time
 * from the entry's stored time.
 */
#include "builder/builder_cli.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "builder/binary_file.h"
#include "builder/build_error.h"
#include "builder/installer_reader.h"
#include "builder/installer_split.h"
#include "builder/installer_writer.h"
#include "builder/project_check.h"

namespace builder {

namespace {

namespace fs = std::filesystem;

// Printed after every usage mistake, to err; printed on its own to out for -h or --help, and to
// err when there are no arguments at all.
const char* const kUsage =
    "usage:\n"
    "  quarrix-builder build -p SETUP.EXE -o INSTALLER [options] FILE|FOLDER...\n"
    "      Appends an archive of the files (a folder adds every file below it) to the setup\n"
    "      program. Each file is stored under its own name; --entry NAME PATH names one.\n"
    "      The archive must hold default.rvx and Translations.ini, and every file and image\n"
    "      that default.rvx installs.\n"
    "      --store               keep every entry uncompressed\n"
    "      --level N             zlib level 1-9 (default 6)\n"
    "      --codepage N          ANSI code page of the entry names (932, 936, 949 and 950 are\n"
    "                            double-byte); without it names sort as single-byte text\n"
    "      --split SIZE          write INSTALLER as the executable part of a split installation\n"
    "                            and the rest as parts of SIZE bytes (suffixes k, M, G)\n"
    "      --first-size SIZE     at most SIZE bytes in the executable part (default: --split)\n"
    "      --no-project-check    do not require or check default.rvx and Translations.ini\n"
    "  quarrix-builder list INSTALLER\n"
    "  quarrix-builder verify [--codepage N] INSTALLER\n"
    "  quarrix-builder extract INSTALLER FOLDER [NAME...]\n"
    "  quarrix-builder split INSTALLER -o EXECUTABLE_PART --part-size SIZE [--first-size SIZE]\n";

// Kept apart from BuildError so that RunBuilder can tell a mistyped command line (usage text, exit
// 2) from a failed operation (one error line, exit 1).
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// Lead bytes of Shift JIS (code page 932) lie in 0x81–0x9F and 0xE0–0xFC, so 0x82 opens a two-byte
// character while 0xA5, which falls between the ranges, stands alone.
int ShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// Shared by 936, 949 and 950: any byte from 0x81 to 0xFE opens a two-byte character.
int WideLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Walks the arguments of one command.
class Arguments {
public:
    // Only a reference is kept, so the vector must outlive the walker; RunBuilder's local copy
    // lives through the whole command.
    explicit Arguments(const std::vector<std::string>& args) : m_args(args) {}

    bool Done() const { return m_next >= m_args.size(); }
    // Unchecked; every caller tests Done() first.
    const std::string& Next() { return m_args[m_next++]; }
    // The next argument is taken as the value whatever it looks like, so "-o --store" names the
    // output "--store".
    std::string ValueOf(const std::string& option) {
        if (Done())
            throw UsageError(option + " needs a value");
        return Next();
    }
    // Zero is refused as well as text that does not parse, so no size given on the command line is
    // ever 0; "1440k" gives 1474560.
    std::uint64_t SizeOf(const std::string& option) {
        const std::string text = ValueOf(option);
        const std::optional<std::uint64_t> size = ParseSize(text);
        if (!size || *size == 0)
            throw UsageError(option + ": not a size: " + text);
        return *size;
    }
    // strtol must consume the whole text, report no overflow and land in [low, high]: for --level,
    // "9" passes while "10", "6x" and "" throw. The empty check is needed because strtol leaves
    // end on the terminating NUL of an empty string.
    int NumberOf(const std::string& option, int low, int high) {
        const std::string text = ValueOf(option);
        char* end = nullptr;
        // Cleared so that an errno left over from an earlier call is not mistaken for strtol's
        // out-of-range report.
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || errno || value < low || value > high)
            throw UsageError(option + ": not a number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ": " + text);
        return static_cast<int>(value);
    }

private:
    const std::vector<std::string>& m_args;
    std::size_t m_next = 0;
};

// A lone "-" is not an option, so it is taken as a path.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Binary mode hands back the bytes unchanged, line ends included.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw BuildError(path + ": cannot open: " + std::strerror(errno));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder adds every regular file at any depth, each under its bare file name without the
// subfolder: sub/a/readme.txt becomes the entry readme.txt.
void AddPath(const std::string& path, std::vector<InputFile>& inputs) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> files;
        // Error codes rather than exceptions: a listing failure ends the loop and is turned into a
        // BuildError below.
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file())
                files.push_back(it->path());
        }
        if (error)
            throw BuildError(path + ": cannot list: " + error.message());
        // Sorted so the order of the inputs does not depend on the order in which the directory
        // listing yields them.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            inputs.push_back({file.filename().string(), file.string()});
        return;
    }
    // Anything that is neither a folder nor a regular file, a missing path included, is refused.
    if (!fs::is_regular_file(path, error))
        throw BuildError(path + ": no such file");
    inputs.push_back({fs::path(path).filename().string(), path});
}

// fileTime counts 100-nanosecond units since the start of 1601, and the constant is that count at
// the start of 1970. Subtracting it and dividing by 10^7 therefore gives Unix seconds: the
// constant plus 10000000 prints one second past the Unix epoch. Earlier times print "before 1970"
// instead of going negative.
std::string FormatFileTime(std::uint64_t fileTime) {
    constexpr std::uint64_t kUnitsFrom1601To1970 = 116444736000000000u;
    if (fileTime < kUnitsFrom1601To1970)
        return "before 1970";
    const std::time_t seconds = static_cast<std::time_t>((fileTime - kUnitsFrom1601To1970) / 10000000u);
    std::tm utc{};
    // UTC rather than local time, so the same archive lists the same times on any machine.
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Called only when no --codepage was given, when names sort as single-byte text. Each name with
// any byte of its high bit set gets a warning, and the build still goes on.
void WarnAboutNonAsciiNames(const std::vector<InputFile>& inputs, std::ostream& err) {
    for (const InputFile& input : inputs) {
        if (std::any_of(input.name.begin(), input.name.end(), [](char c) { return (c & 0x80) != 0; }))
            err << "warning: entry " << input.name
                << " is not plain ASCII; it is sorted as single-byte text (see --codepage)\n";
    }
}

// Options and paths may come in any order, and inputs keep their command-line order until
// ArchiveOrder sorts them. The project check runs before anything is written, so a failing check
// returns kExitFailed with no output file; other failures throw.
int Build(Arguments& args, std::ostream& out, std::ostream& err) {
    std::string program, output;
    WriterOptions options;
    std::optional<std::uint64_t> partSize, firstSize;
    bool checkProject = true;
    bool codePageGiven = false;
    std::vector<InputFile> inputs;
    while (!args.Done()) {
        const std::string arg = args.Next();
        if (arg == "-p" || arg == "--program")
            program = args.ValueOf(arg);
        else if (arg == "-o" || arg == "--output")
            output = args.ValueOf(arg);
        else if (arg == "--store")
            options.compress = false;
        else if (arg == "--level")
            options.level = args.NumberOf(arg, 1, 9);
        else if (arg == "--codepage") {
            // A code page with no lead-byte test, such as 1252, gives a null test and single-byte
            // sorting, but it still counts as given and silences the non-ASCII warning.
            options.leadBytes = LeadBytesOfCodePage(args.NumberOf(arg, 1, 65535));
            codePageGiven = true;
        } else if (arg == "--split")
            partSize = args.SizeOf(arg);
        else if (arg == "--first-size")
            firstSize = args.SizeOf(arg);
        else if (arg == "--no-project-check")
            checkProject = false;
        else if (arg == "--entry") {
            // --entry takes two values, the name and then the path; the path is checked at once,
            // so a missing file fails before any writing.
            const std::string name = args.ValueOf(arg);
            const std::string path = args.ValueOf(arg);
            if (!fs::is_regular_file(path))
                throw BuildError(path + ": no such file");
            inputs.push_back({name, path});
        } else if (IsOption(arg))
            throw UsageError("unknown option " + arg);
        else
            AddPath(arg, inputs);
    }
    if (program.empty() || output.empty())
        throw UsageError("build needs -p SETUP.EXE and -o INSTALLER");
    // --first-size only shapes a split; on its own it is a usage mistake.
    if (firstSize && !partSize)
        throw UsageError("--first-size goes with --split");
    if (!codePageGiven)
        WarnAboutNonAsciiNames(inputs, err);

    // Ordered with the same lead-byte test the writer is given, so the check sees the names in
    // archive order.
    const std::vector<InputFile> ordered = ArchiveOrder(inputs, options.leadBytes);
    if (checkProject) {
        // default.rvx is looked up with archive::CompareEntryNames and the chosen lead-byte test,
        // not by exact bytes.
        auto project = std::find_if(ordered.begin(), ordered.end(), [&](const InputFile& f) {
            return archive::CompareEntryNames(f.name.c_str(), "default.rvx", options.leadBytes) == 0;
        });
        if (project == ordered.end())
            throw BuildError("the archive holds no default.rvx; the setup program cannot start");
        std::vector<std::string> names;
        for (const InputFile& f : ordered)
            names.push_back(f.name);
        const std::vector<std::string> problems = CheckProject(ReadText(project->path), names, options.leadBytes);
        for (const std::string& problem : problems)
            err << "error: " << problem << "\n";
        if (!problems.empty())
            return kExitFailed;
    }

    WrittenInstaller installer;
    // Without --first-size the executable part is limited like every other part: --split 100M
    // alone makes each piece at most 100M.
    if (partSize) {
        // The whole installer is written aside and then cut into the pieces.
        TemporaryOutput whole(output);
        installer = WriteInstaller(program, ordered, options, whole.Path());
        const std::vector<std::string> pieces =
            SplitInstaller(whole.Path(), output, firstSize.value_or(*partSize), *partSize);
        for (const std::string& piece : pieces)
            out << "wrote " << piece << " (" << fs::file_size(piece) << " bytes)\n";
    } else {
        installer = WriteInstaller(program, ordered, options, output);
    }
    // Entries kept uncompressed are marked "(stored)".
    for (const WrittenEntry& e : installer.entries)
        out << "  " << e.name << ": " << e.size << " -> " << e.storedSize << " bytes"
            << (e.compressed ? "" : " (stored)") << "\n";
    out << "installer: " << installer.fileSize << " bytes, program " << installer.programSize << " bytes, "
        << installer.entries.size() << " entries\n";
    return kExitOk;
}

// These commands take no options, so an option where a positional argument belongs is refused.
std::string OneArgument(Arguments& args, const char* what) {
    if (args.Done())
        throw UsageError(std::string("missing ") + what);
    const std::string value = args.Next();
    if (IsOption(value))
        throw UsageError("unknown option " + value);
    return value;
}

// One tab-separated line per entry: its name, its stored size, "deflated" or "stored", its CRC as
// eight hexadecimal digits, and its time in UTC.
int List(Arguments& args, std::ostream& out) {
    const std::string path = OneArgument(args, "INSTALLER");
    const InstallerInfo info = ReadInstaller(path);
    out << "program image: " << info.programSize << " bytes\n";
    for (const ArchiveEntryInfo& e : info.entries) {
        // Eight hexadecimal digits plus the terminating NUL.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08" PRIx32, e.crc);
        out << e.name << "\t" << e.storedSize << "\t" << (e.compressed ? "deflated" : "stored") << "\t" << crc
            << "\t" << FormatFileTime(e.fileTime) << "\n";
    }
    out << info.entries.size() << " entries, " << info.fileSize << " bytes\n";
    return kExitOk;
}

// --codepage may come before or after the path, and a second path is refused. Problems go to err
// and give exit 1.
int Verify(Arguments& args, std::ostream& out, std::ostream& err) {
    archive::LeadByteTest leadBytes = nullptr;
    std::string path;
    while (!args.Done()) {
        const std::string arg = args.Next();
        if (arg == "--codepage")
            leadBytes = LeadBytesOfCodePage(args.NumberOf(arg, 1, 65535));
        else if (IsOption(arg) || !path.empty())
            throw UsageError("unexpected argument " + arg);
        else
            path = arg;
    }
    if (path.empty())
        throw UsageError("missing INSTALLER");
    const std::vector<std::string> problems = VerifyInstaller(path, leadBytes);
    for (const std::string& problem : problems)
        err << "error: " << problem << "\n";
    if (!problems.empty())
        return kExitFailed;
    // On success the installer is read a second time, only to count its entries.
    out << path << ": ok, " << ReadInstaller(path).entries.size() << " entries\n";
    return kExitOk;
}

// Sets both the access and the modification time; times before 1970 leave the file's own times.
// The units below a second become nanoseconds: 12345678 units past 1970 give 1 s and 2345678 × 100
// = 234567800 ns.
void SetModificationTime(const std::string& path, std::uint64_t fileTime) {
    constexpr std::uint64_t kUnitsFrom1601To1970 = 116444736000000000u;
    if (fileTime < kUnitsFrom1601To1970)
        return;
    const std::uint64_t units = fileTime - kUnitsFrom1601To1970;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(units / 10000000u);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(units % 10000000u * 100);
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// With no NAME every entry is extracted. Every NAME must exist before anything is created, so a
// mistyped name leaves neither a folder nor any files.
int Extract(Arguments& args, std::ostream& out) {
    const std::string path = OneArgument(args, "INSTALLER");
    const std::string folder = OneArgument(args, "FOLDER");
    std::vector<std::string> wanted;
    while (!args.Done())
        wanted.push_back(OneArgument(args, "NAME"));

    const InstallerInfo info = ReadInstaller(path);
    for (const std::string& name : wanted) {
        if (std::none_of(info.entries.begin(), info.entries.end(), [&](const ArchiveEntryInfo& e) {
                return archive::CompareEntryNames(e.name.c_str(), name.c_str()) == 0;
            }))
            throw BuildError(path + ": no entry " + name);
    }
    // create_directories also succeeds when the folder already exists.
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw BuildError(folder + ": cannot create: " + error.message());
    // One handle on the installer serves every entry of the loop.
    BinaryFile installer(path, BinaryFile::ForReading);
    for (const ArchiveEntryInfo& e : info.entries) {
        if (!wanted.empty() && std::none_of(wanted.begin(), wanted.end(), [&](const std::string& name) {
                return archive::CompareEntryNames(e.name.c_str(), name.c_str()) == 0;
            }))
            continue;
        // The name comes from the file: it must not lead outside the folder.
        if (e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos)
            throw BuildError(path + ": entry name " + e.name + " is not a file name here");
        const std::string destination = (fs::path(folder) / e.name).string();
        // ExtractEntry writes into the temporary path, and Commit runs only after the sink is
        // closed, so a throw from ExtractEntry or Close never reaches it.
        TemporaryOutput temporary(destination);
        {
            BinaryFile sink(temporary.Path(), BinaryFile::ForUpdating);
            ExtractEntry(installer, e, &sink);
            sink.Close();
        }
        temporary.Commit();
        // Set after Commit because the time belongs on the final path.
        SetModificationTime(destination, e.fileTime);
        out << destination << "\n";
    }
    return kExitOk;
}

// Splits an installer that is already written; as in build --split, the first part's size defaults
// to the part size.
int Split(Arguments& args, std::ostream& out) {
    std::string installer, executablePart;
    std::optional<std::uint64_t> partSize, firstSize;
    while (!args.Done()) {
        const std::string arg = args.Next();
        if (arg == "-o" || arg == "--output")
            executablePart = args.ValueOf(arg);
        else if (arg == "--part-size")
            partSize = args.SizeOf(arg);
        else if (arg == "--first-size")
            firstSize = args.SizeOf(arg);
        else if (IsOption(arg) || !installer.empty())
            throw UsageError("unexpected argument " + arg);
        else
            installer = arg;
    }
    if (installer.empty() || executablePart.empty() || !partSize)
        throw UsageError("split needs INSTALLER, -o EXECUTABLE_PART and --part-size SIZE");
    for (const std::string& piece : SplitInstaller(installer, executablePart, firstSize.value_or(*partSize), *partSize))
        out << "wrote " << piece << " (" << fs::file_size(piece) << " bytes)\n";
    return kExitOk;
}

}  // namespace

// Digits first, then at most one suffix, with each step guarded before it could overflow. "1440k"
// gives 1440 << 10 = 1474560 and "16G" gives 17179869184, while "12kb", "-5", "k" and "" give
// nullopt. Only k is taken in either case.
std::optional<std::uint64_t> ParseSize(const std::string& text) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // (UINT64_MAX - 9) / 10 keeps value * 10 + digit within range whatever the digit.
        if (value > (UINT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == 0)
        return std::nullopt;
    const std::string suffix = text.substr(i);
    int shift = 0;
    if (suffix == "k" || suffix == "K")
        shift = 10;
    else if (suffix == "M")
        shift = 20;
    else if (suffix == "G")
        shift = 30;
    else if (!suffix.empty())
        return std::nullopt;
    // A larger value would lose high bits in the shift.
    if (value > (UINT64_MAX >> shift))
        return std::nullopt;
    return value << shift;
}

// Null for every other number, single-byte code pages and unknown ones alike.
archive::LeadByteTest LeadBytesOfCodePage(int codePage) {
    switch (codePage) {
        case 932:
            return ShiftJisLead;
        case 936:
        case 949:
        case 950:
            return WideLead;
        default:
            return nullptr;
    }
}

// -h and --help are recognised only as the first argument.
int RunBuilder(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
    if (argv.empty() || argv[0] == "-h" || argv[0] == "--help") {
        (argv.empty() ? err : out) << kUsage;
        return argv.empty() ? kExitUsage : kExitOk;
    }
    // rest must outlive args, which holds a reference to it.
    const std::vector<std::string> rest(argv.begin() + 1, argv.end());
    Arguments args(rest);
    // Only UsageError and BuildError become exit codes; any other exception passes on to the
    // caller.
    try {
        const std::string& command = argv[0];
        if (command == "build")
            return Build(args, out, err);
        if (command == "list")
            return List(args, out);
        if (command == "verify")
            return Verify(args, out, err);
        if (command == "extract")
            return Extract(args, out);
        if (command == "split")
            return Split(args, out);
        throw UsageError("unknown command " + command);
    } catch (const UsageError& e) {
        err << "quarrix-builder: " << e.what() << "\n" << kUsage;
        return kExitUsage;
    } catch (const BuildError& e) {
        err << "error: " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace builder
