/*
 * Turns a project file and a translation catalogue into the text the setup program will read, with
 * findings that point back at the author's own lines. PrepareProject decodes the file from UTF-8
 * or a legacy code page, drops comments and blank lines, lowers [FileTypes] into [SysRegString],
 * expands wildcard and folder [Files] lines into one line per file, and replaces the
 * estimated-size placeholder. Each step edits the line list and the parallel origin list together,
 * so origin[i] stays the author's 1-based line for line i, and rewritten records whether the
 * result differs from the bytes on disk. CheckSources runs last over the final text and skips
 * lines that already have a finding.
 */
#include "builder/prepared_project.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builder/build_error.h"
#include "builder/check_names.h"
#include "builder/english_catalog.h"
#include "builder/file_types.h"
#include "builder/project_inputs.h"
#include "builder/text_encoding.h"
#include "project/file_parser.h"
#include "project/install_scope.h"
#include "project/tasks.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in)
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A folder is reported as "a folder" rather than with errno's text.
    if (!in || in.bad() || fs::is_directory(path))
        throw BuildError(path + ": cannot read: " + (fs::is_directory(path) ? "a folder" : std::strerror(errno)));
    return bytes;
}

// The lines of a text, each with its line end.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Only LF ends a line, so CR LF stays with its line and a lone CR does not split: text
        // "a\r\nb" gives "a\r\n" and "b", and empty text gives no lines.
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

// The length before the first CR or LF: 2 for "ab\r\n", and the whole size when neither occurs.
std::size_t ContentLength(const std::string& line) { return std::min(line.find_first_of("\r\n"), line.size()); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The line's task mark ("{name} ", empty when it has none); the line after it in *rest.
std::string CutTaskMark(const std::string& line, std::string* rest) {
    const char* name = nullptr;
    std::size_t length = 0;
    // TaskMark's result is used as the offset where the rest of the line starts; the name and
    // length it also reports are not needed here.
    const std::size_t mark = TaskMark(line.c_str(), &name, &length);
    *rest = line.substr(mark);
    return line.substr(0, mark);
}

// Converts text saved in the code page to UTF-8, line by line, reporting each line that holds a
// byte the code page gives no character.
std::string DecodeLines(const std::string& text, unsigned codePage, PreparedText* prepared) {
    std::string converted;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line that fails is kept as its raw bytes so later steps still see it, and it is
        // reported with its 1-based number.
        if (DecodeFromCodePage(lines[i], codePage, &converted))
            continue;
        converted += lines[i];
        prepared->findings.push_back(
            {true, prepared->name, static_cast<int>(i) + 1,
             "the line \"" + lines[i].substr(0, ContentLength(lines[i])) + "\" is neither UTF-8 nor text of code page " +
                 std::to_string(codePage) + ": save the file as UTF-8, or name the code page it is saved in "
                 "(--codepage)"});
    }
    return converted;
}

void CheckSourceFile(const std::string& source, const std::string& folder, const std::string& line, int origin,
                     PreparedProject* project) {
    std::string problem;
    try {
        // ResolveSourcePath may throw, and its message becomes the finding like any other read
        // failure.
        const std::string path = ResolveSourcePath(source, folder);
        std::ifstream in(path, std::ios::binary);
        if (!in || fs::is_directory(path))
            problem = "cannot read the source " + path + ": " + (in ? "a folder" : std::strerror(errno));
    } catch (const BuildError& e) {
        problem = e.what();
    }
    if (problem.empty())
        return;
    // More than one comma suggests the source was cut at a comma in its name: "a,b.txt,
    // %MAINDIR%b.txt" gives the source "a".
    if (std::count(line.begin(), line.end(), ',') > 1)
        problem += " (the first comma of a [Files] line ends its source, so a source file name cannot hold a comma)";
    project->findings.push_back({true, project->name, origin, problem});
}

// A line the builder leaves out: a comment (";" first) or a blank line. Not the first line,
// which must be "RVX40", nor a line a lone CR splits, which the setup program reads as two.
bool IsDroppedLine(const std::string& line) {
    const std::size_t length = ContentLength(line);
    // A line can be dropped only when what follows its content is CR LF, LF or nothing; in
    // "a\rb\n" the content ends at the CR, so that line is kept whatever it holds.
    if (line.compare(length, std::string::npos, "\r\n") != 0 && line.compare(length, std::string::npos, "\n") != 0 &&
        length != line.size())
        return false;
    const std::size_t first = line.find_first_not_of(" \t");
    // A line is blank when no non-space character comes before the content end (npos counts as
    // past it): "  ;x\r\n" and "\r\n" are both dropped.
    return first >= length || line[first] == ';';
}

// Leaves out comments and blank lines, keeping each remaining line's origin.
bool DropComments(std::vector<std::string>* lines, std::vector<int>* origin) {
    std::vector<std::string> kept;
    std::vector<int> keptOrigin;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        // i > 0 keeps the first line even when it is blank or a comment.
        if (i > 0 && IsDroppedLine((*lines)[i]))
            continue;
        kept.push_back((*lines)[i]);
        keptOrigin.push_back((*origin)[i]);
    }
    // Reports whether anything was dropped, which marks the project as rewritten.
    const bool dropped = kept.size() != lines->size();
    *lines = std::move(kept);
    *origin = std::move(keptOrigin);
    return dropped;
}

// The installed size in KB, rounded up, as Add/Remove Programs shows it: the bytes of every
// [Files] source of text. Sources that cannot be read count nothing (the check names them).
unsigned long long InstalledKilobytes(const std::string& text, const std::string& folder) {
    CFileParser parser;
    // Text that fails to parse counts as 0 KB.
    if (parser.LoadText(text.data(), static_cast<unsigned int>(text.size())) != 1)
        return 0;
    unsigned long long bytes = 0;
    const int count = parser.GetLineCount("Files");
    for (int i = 0; i < count; ++i) {
        // GetLine's size includes a terminator: the first call sizes the buffer, the second fills
        // it, and the resize drops the terminator.
        const unsigned int size = parser.GetLine("Files", i, nullptr, 0);
        std::string line(size, '\0');
        parser.GetLine("Files", i, line.data(), size);
        line.resize(size ? size - 1 : 0);
        std::string entry, source, destination;
        CutTaskMark(line, &entry);
        if (!SplitFilesLine(entry, &source, &destination) || source.empty())
            continue;
        std::error_code error;
        try {
            // A folder source, a missing file or a path that ResolveSourcePath rejects adds
            // nothing.
            const std::uintmax_t fileSize = fs::file_size(ResolveSourcePath(source, folder), error);
            if (!error)
                bytes += fileSize;
        } catch (const BuildError&) {
        }
    }
    // Rounds up: 1 byte gives 1 KB, 1024 bytes give 1 KB, and 1025 bytes give 2 KB.
    return (bytes + 1023) / 1024;
}

// Every %ESTIMATEDSIZE% of the lines replaced by the size; "%%" stays an escaped "%".
bool SubstituteEstimatedSize(std::vector<std::string>* lines, unsigned long long kilobytes) {
    const std::string name = kEstimatedSizePlaceholder;
    const std::string value = std::to_string(kilobytes);
    bool replaced = false;
    for (std::string& line : *lines) {
        for (std::size_t at = line.find('%'); at != std::string::npos; at = line.find('%', at)) {
            // The number is stepped over after a replacement so it is never rescanned; "%%" is
            // skipped as a pair, so "%%ESTIMATEDSIZE%" stays as written.
            if (line.compare(at, name.size(), name) == 0) {
                line.replace(at, name.size(), value);
                at += value.size();
                replaced = true;
            } else {
                at += line.compare(at, 2, "%%") == 0 ? 2 : 1;
            }
        }
    }
    return replaced;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// The section's lines as the parser reads them, without their line ends.
std::vector<std::string> ParsedLines(const CFileParser& parser, const char* section) {
    std::vector<std::string> lines;
    const int count = parser.GetLineCount(section);
    for (int i = 0; i < count; ++i) {
        const unsigned int size = parser.GetLine(section, i, nullptr, 0);
        std::string line(size, '\0');
        parser.GetLine(section, i, line.data(), size);
        line.resize(size ? size - 1 : 0);
        lines.push_back(line);
    }
    return lines;
}

// Writes the [FileTypes] section as [SysRegString] lines at the end of that section (a new one
// at the end of the text when there is none), each at the origin of its [FileTypes] line, and
// points [SysRegString] lines that write a file type by hand to [FileTypes].
bool LowerFileTypes(PreparedProject* project, std::vector<std::string>* lines) {
    // The text is parsed again after comments were dropped, so parsed section line i is physical
    // line header + 1 + i and its author line is origin[header + 1 + i].
    const std::string text = JoinLines(*lines);
    CFileParser parser;
    if (parser.LoadText(text.data(), static_cast<unsigned int>(text.size())) != 1)
        return false;
    const int registryHeader = parser.GetSectionHeaderLine("SysRegString");
    const std::vector<std::string> registryLines = ParsedLines(parser, "SysRegString");
    for (std::size_t i = 0; i < registryLines.size(); ++i) {
        std::string registryLine;
        CutTaskMark(registryLines[i], &registryLine);
        // The open command is what makes a type: a value of an extension's key alone may name
        // a type another product registers.
        std::string lower = registryLine;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // Only lines that write an open command are checked for a hand-written file type; the
        // match runs on the lowercased line and uses forward slashes.
        if (lower.find("/shell/open/command/") == std::string::npos)
            continue;
        const std::string hint = HandWrittenFileTypeHint(registryLine);
        if (!hint.empty())
            project->findings.push_back({false, project->name, project->origin[registryHeader + 1 + i], hint});
    }
    const int header = parser.GetSectionHeaderLine("FileTypes");
    // Without a [FileTypes] section the lines stay untouched, and false means nothing was
    // rewritten.
    if (header < 0)
        return false;
    const std::vector<std::string> typeLines = ParsedLines(parser, "FileTypes");
    std::vector<char> scopeValue(32, '\0');
    parser.GetValue("Global", "InstallScope", "", scopeValue.data(), static_cast<unsigned int>(scopeValue.size()));
    InstallScope scope = SCOPE_PER_MACHINE;
    // Types register under HKEY_CURRENT_USER only for a per-user InstallScope; a missing or
    // unreadable scope counts as per machine.
    const std::string root =
        ParseInstallScope(scopeValue.data(), &scope) && scope == SCOPE_PER_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    // New lines take the first line's ending: CR LF when its next-to-last character is CR,
    // otherwise LF.
    const std::string ending = (*lines)[0].size() > 1 && (*lines)[0][(*lines)[0].size() - 2] == '\r' ? "\r\n" : "\n";
    std::vector<std::string> lowered;
    std::vector<int> loweredOrigin;
    for (std::size_t i = 0; i < typeLines.size(); ++i) {
        const int origin = project->origin[header + 1 + i];
        std::string typeLine;
        const std::string mark = CutTaskMark(typeLines[i], &typeLine);
        const FileTypeLines type = FileTypeRegistryLines(typeLine, root);
        if (!type.error.empty())
            project->findings.push_back({true, project->name, origin, type.error});
        for (const std::string& line : type.lines) {
            // Each generated line repeats the [FileTypes] line's task mark, so that task still
            // governs every one of them.
            lowered.push_back(mark + line + ending);
            loweredOrigin.push_back(origin);
        }
    }
    // The [FileTypes] section goes; its lines join [SysRegString].
    const std::size_t first = static_cast<std::size_t>(header), last = first + 1 + typeLines.size();
    const int typesOrigin = project->origin[first];
    lines->erase(lines->begin() + first, lines->begin() + last);
    project->origin.erase(project->origin.begin() + first, project->origin.begin() + last);
    std::size_t at = lines->size();
    // When [SysRegString] followed [FileTypes], its index moved up by the erased count: a header
    // at 3 with 2 lines erases 3 to 5, so a [SysRegString] at 10 with 4 lines ends at 15 and the
    // insert goes at 12.
    if (registryHeader >= 0) {
        at = static_cast<std::size_t>(registryHeader) + 1 + registryLines.size();
        if (registryHeader > header)
            at -= last - first;
    } else {
        // With no [SysRegString], the lines go at the end under a new header that carries the
        // [FileTypes] header's origin.
        lowered.insert(lowered.begin(), "[SysRegString]" + ending);
        loweredOrigin.insert(loweredOrigin.begin(), typesOrigin);
    }
    // Appending after a last line with no line end would join it to the first new line, so that
    // line gets an ending first.
    if (at == lines->size() && !lines->back().empty() && lines->back().back() != '\n')
        lines->back() += ending;
    lines->insert(lines->begin() + at, lowered.begin(), lowered.end());
    project->origin.insert(project->origin.begin() + at, loweredOrigin.begin(), loweredOrigin.end());
    return true;
}

// Errors for [Files] sources that build could not read.
void CheckSources(PreparedProject* project) {
    CFileParser parser;
    // Parses sourceText, which is the expanded and substituted text, so expanded lines are checked
    // one by one.
    if (parser.LoadText(project->sourceText.data(), static_cast<unsigned int>(project->sourceText.size())) != 1)
        return;
    const int header = parser.GetSectionHeaderLine("Files");
    const int count = parser.GetLineCount("Files");
    for (int i = 0; i < count; ++i) {
        const unsigned int size = parser.GetLine("Files", i, nullptr, 0);
        std::string line(size, '\0');
        parser.GetLine("Files", i, line.data(), size);
        line.resize(size ? size - 1 : 0);
        // The copy is needed because CutTaskMark writes the rest of the line back into line.
        CutTaskMark(std::string(line), &line);
        std::string source, destination;
        if (!SplitFilesLine(line, &source, &destination) || source.empty() || destination.empty() ||
            IsFolderDestination(destination))
            continue;  // the check says what is wrong with such a line, or it is a folder
        // header is 0-based, so line header + 2 + i is entry i in 1-based numbering, which
        // OriginLine maps to the author's line.
        const int origin = OriginLine(*project, header + 2 + i);
        // A line that already has a finding is not checked again, so one mistake gives one report.
        const bool reported = std::any_of(project->findings.begin(), project->findings.end(),
                                          [origin](const CheckFinding& finding) { return finding.line == origin; });
        if (!reported)
            CheckSourceFile(source, project->folder, line, origin, project);
    }
}

}  // namespace

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        // Case folding covers ASCII only; '?' matches any one character and '*' any run. On a
        // mismatch after a '*', the star takes one more character and matching resumes: "*.TXT"
        // against "a.txt" first tries '.' at 'a', fails, then matches from n = 1.
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" accepts "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

FilesLineExpansion ExpandFilesLine(const std::string& line, const std::string& projectFolder) {
    std::string source, destination;
    // A line that the split rejects passes through unchanged for the check to report.
    if (!SplitFilesLine(line, &source, &destination))
        return {{line}, {}};
    const std::size_t lastSeparator = source.find_last_of("\\/");
    const std::string lastPart = lastSeparator == std::string::npos ? source : source.substr(lastSeparator + 1);
    // Only the last path part may hold a wildcard; a '*' in a folder part is not expanded.
    const bool wildcard = lastPart.find_first_of("*?") != std::string::npos;
    const bool toFolder = IsFolderDestination(destination);
    if (source.empty() || destination.empty())
        return {{line}, {}};

    // base is the wildcard's folder or the whole source, with trailing separators cut except for a
    // lone root "/"; an empty base means the project folder.
    std::string base = wildcard ? source.substr(0, lastSeparator == std::string::npos ? 0 : lastSeparator) : source;
    while (!base.empty() && IsSeparator(base.back()) && base.size() > 1)
        base.pop_back();
    std::string folder;
    try {
        folder = base.empty() ? projectFolder : ResolveSourcePath(base, projectFolder);
    } catch (const BuildError& e) {
        return {{}, e.what()};
    }
    std::error_code error;
    const bool isFolder = fs::is_directory(folder, error);
    // The cases are tested in order: a plain file passes unchanged, then come errors for a file
    // given a folder destination, a missing folder, a folder or wildcard without a folder
    // destination, and a wildcard whose folder is missing.
    if (!wildcard && !isFolder && !toFolder)
        return {{line}, {}};  // a file, or a source the check reports as missing
    if (!wildcard && !isFolder && fs::exists(folder, error))
        return {{}, "the source " + source + " is a file: a destination that ends with \"\\\" is a folder to create; "
                    "end the destination with the file's name"};
    if (!wildcard && !isFolder)
        return {{}, "the source folder " + folder + " does not exist"};
    if (!toFolder)
        return {{}, "the source " + source + (wildcard ? " is a wildcard" : " is a folder") +
                        ": give a destination folder that ends with \"\\\", such as %MAINDIR%" +
                        (wildcard ? "plugins\\" : lastPart + "\\") + ", to install " +
                        (wildcard ? "the files it matches" : "its whole tree")};
    if (!isFolder)
        return {{}, "the wildcard's folder " + folder + " does not exist"};

    struct Item {
        std::string relative;  // with "/"
        bool emptyFolder;
    };
    std::vector<Item> items;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(folder);
        if (it->is_directory(error)) {
            // Empty folders are kept only when a whole tree is copied or the pattern is a bare
            // "*"; a wildcard matches file names at every depth below its folder.
            if ((!wildcard || lastPart == "*") && fs::is_empty(it->path(), error))
                items.push_back({relative.generic_string(), true});
        } else if (!wildcard || MatchesWildcard(lastPart, it->path().filename().string())) {
            items.push_back({relative.generic_string(), false});
        }
    }
    // error is shared by the listing and by the checks on each entry, so any failure stops the
    // walk and is reported.
    if (error)
        return {{}, "cannot list " + folder + ": " + error.message()};
    if (items.empty())
        return wildcard ? FilesLineExpansion{{}, "the wildcard " + source + " matches no file"}
                        : FilesLineExpansion{{line}, {}};  // the empty folder itself
    // Sorting gives the same lines in the same order on every build, whatever order the file
    // system lists entries in.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.relative < b.relative; });

    // Expanded sources follow the source's own separator style; destinations always use
    // backslashes and double each '%', so a file name is not read as a variable.
    const char separator = source.find('\\') != std::string::npos ? '\\' : '/';
    FilesLineExpansion expansion;
    for (const Item& item : items) {
        if (item.relative.find_first_of(",\r\n") != std::string::npos)
            return {{}, "the file " + item.relative + " below " + source + " has a comma or a line break in its "
                        "name, which a [Files] line cannot hold (the first comma ends the source): rename it"};
        std::string sourcePath = item.relative, destinationPath;
        std::replace(sourcePath.begin(), sourcePath.end(), '/', separator);
        for (char c : item.relative)
            destinationPath += c == '/' ? std::string("\\") : c == '%' ? std::string("%%") : std::string(1, c);
        const std::string folderEnd = item.emptyFolder ? std::string(1, separator) : std::string();
        const std::string prefix = base.empty() ? std::string() : base + (IsSeparator(base.back()) ? "" : std::string(1, separator));
        // For source "docs" and destination "%MAINDIR%docs\" with the file docs/a/b.txt, this
        // yields "docs/a/b.txt, %MAINDIR%docs\a\b.txt"; an empty folder gets a separator at the
        // end of both sides.
        expansion.lines.push_back(prefix + sourcePath + folderEnd + ", " + destination + destinationPath +
                                  (item.emptyFolder ? "\\" : ""));
    }
    return expansion;
}

int OriginLine(const PreparedProject& project, int line) {
    // Maps a 1-based line of the prepared text to the author's line; a number out of range is
    // returned as it is.
    if (line >= 1 && static_cast<std::size_t>(line) <= project.origin.size())
        return project.origin[static_cast<std::size_t>(line) - 1];
    return line;
}

PreparedProject PrepareProject(const std::string& path, unsigned codePage) {
    PreparedProject project;
    project.name = path;
    project.folder = fs::path(path).parent_path().string();
    const std::string bytes = ReadBytes(path);
    std::string utf8;
    const TextEncoding encoding = DecodeText(bytes, &utf8);
    // Legacy text is decoded line by line with the given code page; otherwise the UTF-8 that
    // DecodeText produced is used.
    const std::string decoded = encoding == TextEncoding::Legacy ? DecodeLines(bytes, codePage, &project) : utf8;

    // Expand the [Files] lines in the text as the author wrote it, less its comments.
    std::vector<std::string> lines = SplitLines(decoded);
    // Origins start as 1, 2, 3 and travel with each line through every later edit.
    for (std::size_t i = 0; i < lines.size(); ++i)
        project.origin.push_back(static_cast<int>(i) + 1);
    if (DropComments(&lines, &project.origin))
        project.rewritten = true;
    if (LowerFileTypes(&project, &lines))
        project.rewritten = true;
    const std::string uncommented = JoinLines(lines);
    CFileParser parser;
    if (parser.LoadText(uncommented.data(), static_cast<unsigned int>(uncommented.size())) == 1) {
        const int header = parser.GetSectionHeaderLine("Files");
        const int count = parser.GetLineCount("Files");
        // The lines up to and including the [Files] header are copied first; with no [Files]
        // section, header is -1, nothing is copied, and the result is discarded below.
        std::vector<std::string> expanded(lines.begin(), lines.begin() + std::min<std::size_t>(header + 1, lines.size()));
        std::vector<int> origin(project.origin.begin(), project.origin.begin() + expanded.size());
        for (int i = 0; i < count; ++i) {
            // Parsed line i of [Files] is physical line header + 1 + i because comments and blank
            // lines are already gone.
            const std::string& physical = lines[static_cast<std::size_t>(header + 1 + i)];
            const std::size_t length = ContentLength(physical);
            const int authorLine = project.origin[static_cast<std::size_t>(header + 1 + i)];
            std::string entry;
            const std::string mark = CutTaskMark(physical.substr(0, length), &entry);
            const FilesLineExpansion expansion = ExpandFilesLine(entry, project.folder);
            if (!expansion.error.empty())
                project.findings.push_back({true, path, authorLine, expansion.error});
            // A line in error stays as written, so the check reads it too.
            if (!expansion.error.empty() || (expansion.lines.size() == 1 && expansion.lines[0] == entry)) {
                expanded.push_back(physical);
                origin.push_back(authorLine);
                continue;
            }
            // Every expanded line except the last ends like the original; the last takes the
            // original ending unchanged, which is empty on a final line that has none.
            const std::string ending = physical.substr(length);
            const std::string between = ending.compare(0, 2, "\r\n") == 0 ? "\r\n" : "\n";
            for (std::size_t k = 0; k < expansion.lines.size(); ++k) {
                // The task mark is repeated so each expanded line keeps the task.
                expanded.push_back(mark + expansion.lines[k] + (k + 1 < expansion.lines.size() ? between : ending));
                origin.push_back(authorLine);
            }
            project.rewritten = true;
        }
        // The lines after the [Files] section are copied along with their origins.
        for (std::size_t i = header + 1 + static_cast<std::size_t>(count); header >= 0 && i < lines.size(); ++i) {
            expanded.push_back(lines[i]);
            origin.push_back(project.origin[i]);
        }
        if (header >= 0) {
            lines = expanded;
            project.origin = origin;
        }
    }
    std::string sourceText;
    for (const std::string& line : lines)
        sourceText += line;
    // Sizes are summed only when the placeholder occurs, because summing reads the size of every
    // source.
    if (sourceText.find(kEstimatedSizePlaceholder) != std::string::npos &&
        SubstituteEstimatedSize(&lines, InstalledKilobytes(sourceText, project.folder))) {
        project.rewritten = true;
        sourceText.clear();
        for (const std::string& line : lines)
            sourceText += line;
    }
    project.sourceText = sourceText;
    project.text = sourceText;
    // Any difference between the setup form of the text and the bytes read marks the project as
    // rewritten.
    if (ProjectForSetup(project.text) != bytes)
        project.rewritten = true;
    // Runs last, once the expansion findings exist, so it skips the lines they already cover.
    CheckSources(&project);
    return project;
}

PreparedText PrepareCatalog(const std::string& path, unsigned codePage) {
    PreparedText catalog;
    // An empty path selects the built-in catalogue, which is always marked rewritten because no
    // file on disk holds it.
    catalog.name = path.empty() ? std::string("the built-in English catalogue") : path;
    const std::string bytes = path.empty() ? std::string(kEnglishCatalog) : ReadBytes(path);
    std::string utf8;
    const TextEncoding encoding = DecodeText(bytes, &utf8);
    catalog.text = AddHistoricKeys(encoding == TextEncoding::Legacy ? DecodeLines(bytes, codePage, &catalog) : utf8);
    // Each entry that UnreadCorrectedKeys returns becomes a finding at its own line.
    for (const UnknownName& unread : UnreadCorrectedKeys(catalog.text))
        catalog.findings.push_back({false, catalog.name, unread.line, unread.message});
    catalog.rewritten = path.empty() || CatalogForSetup(catalog.text) != bytes;
    return catalog;
}

}  // namespace builder
