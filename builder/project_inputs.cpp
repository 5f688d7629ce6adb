/*
 * Turns a prepared project into the ordered list of files an installer archive holds.
 * CollectProjectInputs parses the prepared text and the source text with the setup program's
 * parser, then adds the stored project file, the catalogues, the licences and the background
 * images, and finally every [Files] source. Each [Files] destination is expanded by
 * NamesOfDestination into a file name and an optional path, AssignEntryNames picks one entry name
 * per source, and InputList refuses empty names, unreadable files and two different files under
 * one name. WithoutSources removes the sources from [Files] lines before the project is stored,
 * while FileDestinations and InstalledPaths map packed entries back to their destinations for
 * listings. ScratchFiles owns the rewritten texts and deletes them when destroyed, so it must
 * outlive the archive writing that reads them.
 */
#include "builder/project_inputs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "archive/archive_names.h"
#include "builder/binary_file.h"
#include "builder/build_error.h"
#include "builder/file_time.h"
#include "builder/platform.h"
#include "builder/languages.h"
#include "builder/prepared_project.h"
#include "builder/text_encoding.h"
#include "actions/action_lines.h"
#include "project/file_parser.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"
#include "project/tasks.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

// Asks for the size first, with no buffer, and that size counts the terminating zero, so 0 or 1
// means missing or empty. The second call fills the buffer and the resize drops the terminator: a
// reported size of 4 yields three characters.
std::string Value(const CFileParser& parser, const char* section, const char* key) {
    const unsigned int size = parser.GetValue(section, key, "", nullptr, 0);
    if (size <= 1)
        return std::string();
    std::string value(size, '\0');
    parser.GetValue(section, key, "", value.data(), size);
    value.resize(size - 1);
    return value;
}

// Uses the same two-call pattern as Value, but only a size of 0 counts as absent, so a reported
// size of 1 gives an empty line.
std::string Line(const CFileParser& parser, const char* section, int index) {
    const unsigned int size = parser.GetLine(section, index, nullptr, 0);
    if (size == 0)
        return std::string();
    std::string line(size, '\0');
    parser.GetLine(section, index, line.data(), size);
    line.resize(size - 1);
    return line;
}

// Strips only space characters, not tabs, from both ends. An empty text, or one made only of
// spaces, gives an empty string.
std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Stand-ins for what only the user's machine knows; only the file name after them matters.
int BuildTimeValue(PlaceholderId id, const char*, char* value, void* context) {
    // Every placeholder expands to the same folder text except the percent sign, the source drive
    // and the application name, which comes from context as a std::string. The result is cut to
    // kPlaceholderValueSize - 1 characters, always terminated, and 1 reports success.
    const char* text = "X:\\Folder";
    if (id == PLACEHOLDER_PERCENT)
        text = "%";
    else if (id == PLACEHOLDER_SOURCEDRIVE)
        text = "X:";
    else if (id == PLACEHOLDER_APPNAME)
        text = static_cast<const std::string*>(context)->c_str();
    std::strncpy(value, text, kPlaceholderValueSize - 1);
    value[kPlaceholderValueSize - 1] = '\0';
    return 1;
}

// True for a drive prefix such as "C:" or "d:file", meaning a letter followed by a colon, whatever
// comes after it.
bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// What the setup program does with an input: installs it (a product's file, which may go into a
// solid block), reads it at its start with the directory (the project file and the catalogues,
// held in the directory), or reads it when it needs it (pictures, licences), one by one.
enum class InputRole { ReadWhenNeeded, ReadAtStart, Product };

// Collects archive inputs in the order they are added, each keeping the project location that
// asked for it, so that a clash can name both lines.
class InputList {
public:
    // Adds a file under name; origin says where the project asks for it, for messages.
    // A fileTime of 0 takes the file's own.
    void Add(const std::string& name, const std::string& path, const std::string& origin, std::uint64_t fileTime = 0,
             InputRole role = InputRole::ReadWhenNeeded) {
        if (name.empty())
            throw BuildError(origin + ": names no file");
        // Names are compared the way the archive compares entry names. A second request for the
        // same path, or for a path that fs::equivalent finds to be the same file, is dropped
        // rather than added twice.
        for (const Item& item : m_items) {
            if (archive::CompareUtf8EntryNames(item.input.name.c_str(), name.c_str()) != 0)
                continue;
            std::error_code error;
            if (item.input.path == path || fs::equivalent(item.input.path, path, error))
                return;  // the same file asked for twice is one entry
            throw BuildError(origin + ": " + path + " would be entry " + name + ", which already holds " +
                             item.input.path + " (" + item.origin + ")");
        }
        // Opens the file once to prove it can be read before the archive writer needs it. The
        // is_directory test catches a folder that fopen managed to open.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::error_code error;
        if (!file || fs::is_directory(path, error)) {
            // errno is used only when fopen failed; a successful open that found a folder reports
            // "a folder" instead.
            const std::string reason = file ? "a folder" : std::strerror(errno);
            if (file)
                std::fclose(file);
            throw BuildError(origin + ": cannot read " + path + ": " + reason);
        }
        std::fclose(file);
        // The name is checked as an archive entry path only after the file is known to be
        // readable, so a missing file is reported first.
        archive::CheckEntryPath(name);
        // A fileTime of 0 takes the file's own modification time in entry units. With U units a
        // second, a non-product time of 5U + 7 is rounded down below to 5U, while a product file
        // keeps 5U + 7.
        std::uint64_t time = fileTime ? fileTime : EntryTime(FileTimeOf(path));
        // What only the setup program reads keeps its time to the second: no one sees it closer,
        // and whole seconds let the directory hold every time as seconds when the product's
        // files have them.
        if (role != InputRole::Product)
            time -= time % archive::kFileTimeUnitsPerSecond;
        // The two flags come from role: Product sets the first and ReadAtStart sets the second,
        // while ReadWhenNeeded sets neither.
        m_items.push_back({{name, path, time, role == InputRole::Product, role == InputRole::ReadAtStart}, origin});
    }

    // Returns the inputs without their origins, in the order they were added, which is the order
    // the archive writer receives.
    std::vector<archive::WriterInput> Inputs() const {
        std::vector<archive::WriterInput> inputs;
        for (const Item& item : m_items)
            inputs.push_back(item.input);
        return inputs;
    }

private:
    struct Item {
        archive::WriterInput input;
        std::string origin;
    };
    std::vector<Item> m_items;
};

std::string LineLabel(const std::string& projectPath, int zeroBasedLine) {
    return projectPath + " line " + std::to_string(zeroBasedLine + 1);
}

// A file that a setting names (a background image, the licence), packed under its file name,
// which is what the setup program looks for.
void AddNamedFile(const CFileParser& parser, const char* section, const char* key, const PreparedProject& project,
                  InputList& inputs) {
    const std::string value = Value(parser, section, key);
    if (value.empty())
        return;
    // The +1 and -1 convert the parser's zero-based line into the one-based numbering passed to
    // OriginLine, and back again for LineLabel.
    const std::string origin = LineLabel(project.name, OriginLine(project, parser.GetValueLine(section, key) + 1) - 1) +
                               " ([" + section + "] " + key + ")";
    std::string path;
    // The error from ResolveSourcePath is prefixed with the setting's origin, so the user sees
    // which line to change.
    try {
        path = ResolveSourcePath(value, project.folder);
    } catch (const BuildError& e) {
        throw BuildError(origin + ": " + e.what());
    }
    // Only the value's file name becomes the entry, so "images\\back.bmp" is packed as "back.bmp".
    inputs.Add(FileNamePart(value.c_str()), path, origin);
}

}  // namespace

std::string ResolveSourcePath(const std::string& source, const std::string& projectFolder) {
    // A path that is absolute on this system is kept exactly as written.
    if (fs::path(source).is_absolute())
        return source;
    // A path that looks absolute but is not absolute here is refused rather than joined to the
    // project folder. Examples are a drive prefix on Linux, or a leading separator on Windows,
    // where std::filesystem treats it as relative to the drive.
    if (HasDrive(source) || source[0] == '\\' || source[0] == '/')
        throw BuildError("the absolute path " + source + " cannot be used on this system; give it relative to the project file");
    std::string relative = source;
    // Backslashes are rewritten only on systems whose separator is "/"; elsewhere they already
    // separate folders.
    if (fs::path::preferred_separator == '/') {
        // A "\" in a relative path is a folder separator in the project, never part of a name.
        for (const char* p = relative.c_str(); *p; p = NextChar(p)) {
            // Walking with NextChar lets the multibyte rules decide what counts as a character.
            // Only a character that is itself "\\" is replaced, in place, at its byte offset.
            if (*p == '\\')
                relative[static_cast<std::size_t>(p - relative.c_str())] = '/';
        }
    }
    // For example, "sub\\a.txt" under the folder "/p" gives "/p/sub/a.txt".
    return (fs::path(projectFolder) / relative).string();
}

bool IsFolderDestination(const std::string& destination) {
    if (destination.empty())
        return false;
    // A separator of either kind at the end marks a folder.
    if (destination.back() == '\\' || destination.back() == '/')
        return true;
    // Otherwise the destination names a folder when it ends with the name of any placeholder that
    // PlaceholderIsFolder marks, for example a destination that is only that placeholder.
    for (int id = PLACEHOLDER_PERCENT; id < PLACEHOLDER_COUNT; ++id) {
        const std::string name = PlaceholderName(static_cast<PlaceholderId>(id));
        if (PlaceholderIsFolder(static_cast<PlaceholderId>(id)) && destination.size() >= name.size() &&
            destination.compare(destination.size() - name.size(), name.size(), name) == 0)
            return true;
    }
    return false;
}

std::vector<FileDestination> FileDestinations(const std::string& projectText) {
    std::vector<FileDestination> found;
    CFileParser parser;
    // Text the parser refuses gives an empty list, so a listing shows its entries without
    // destinations.
    if (!parser.LoadText(projectText.data(), static_cast<unsigned int>(projectText.size())))
        return found;
    // The application name is cut exactly as in CollectProjectInputs, so both functions compute
    // the same destination names.
    const std::string appName = Value(parser, "Global", "ApplicationName").substr(0, kAppNameSize - 1);
    const int count = parser.GetLineCount("Files");
    for (int i = 0; i < count; ++i) {
        std::string source, destination;
        // Skips lines without a comma, folder destinations, and destinations that expand to no
        // file name, matching what a build refuses or leaves out.
        if (!SplitFilesLine(Line(parser, "Files", i), &source, &destination) || IsFolderDestination(destination))
            continue;
        const DestinationNames names = NamesOfDestination(destination, appName);
        if (!names.file.empty())
            found.push_back({names, destination});
    }
    return found;
}

std::vector<std::string> InstalledPaths(const std::vector<FileDestination>& destinations,
                                        const std::vector<std::string>& entryNames) {
    std::vector<std::string> paths(entryNames.size());
    // Returns the index of the first entry matching name, or entryNames.size() when none matches
    // or name is empty, so an empty path never finds an entry.
    auto find = [&entryNames](const std::string& name) {
        for (std::size_t i = 0; !name.empty() && i < entryNames.size(); ++i) {
            if (archive::CompareUtf8EntryNames(entryNames[i].c_str(), name.c_str()) == 0)
                return i;
        }
        return entryNames.size();
    };
    for (const FileDestination& file : destinations) {
        // The path is tried before the file name, the order in which the setup program looks
        // entries up.
        std::size_t entry = find(file.names.path);
        if (entry == entryNames.size())
            entry = find(file.names.file);
        if (entry == entryNames.size())
            continue;
        // Several destinations of one entry are joined: two destinations both found at entry 3
        // give "first, second" for that entry.
        paths[entry] += (paths[entry].empty() ? "" : ", ") + file.destination;
    }
    return paths;
}

DestinationNames NamesOfDestination(const std::string& destination, const std::string& appName) {
    // Returns the heap result of ExpandPlaceholdersWith, owned and released with std::free. Null
    // means the placeholders could not expand.
    auto expand = [&appName](const char* text) {
        return std::unique_ptr<char, void (*)(void*)>(
            ExpandPlaceholdersWith(text, BuildTimeValue, const_cast<std::string*>(&appName), nullptr), std::free);
    };
    const auto expanded = expand(destination.c_str());
    // Both names are then empty, which callers read as a destination that names no file.
    if (!expanded)
        return {};
    // The file name is the last part of the whole expanded destination.
    DestinationNames names{FileNamePart(expanded.get()), std::string()};
    // Only a destination whose leading placeholder EntryPathBelowPlaceholder accepts gets a path.
    // The remainder is expanded on its own, and a failed expansion gives an empty text.
    if (const char* rest = EntryPathBelowPlaceholder(destination.c_str())) {
        const auto path = expand(rest);
        std::string name = path ? path.get() : "";
        // MakeEntryPath edits the buffer in place. Assigning through c_str() keeps only what
        // precedes the first zero, so a shortened result is taken at its new length, and a refusal
        // leaves path empty.
        if (MakeEntryPath(name.data()))
            names.path = name.c_str();
    }
    return names;
}

std::vector<std::string> AssignEntryNames(const std::vector<EntryRequest>& requests, std::pair<int, int>* conflict) {
    const auto same = [](const std::string& a, const std::string& b) {
        return archive::CompareUtf8EntryNames(a.c_str(), b.c_str()) == 0;
    };
    std::vector<std::string> names;
    for (const EntryRequest& request : requests) {
        // A request counts as shared only when another request with a different source has the
        // same file name; the same source listed twice does not count.
        const bool shared = std::any_of(requests.begin(), requests.end(), [&](const EntryRequest& other) {
            return same(other.names.file, request.names.file) && other.source != request.source;
        });
        // A shared name falls back to the path when there is one, so x.dll from two folders is
        // packed under the two paths. Without a path the request keeps the file name, and the
        // check below reports the clash.
        names.push_back(shared && !request.names.path.empty() ? request.names.path : request.names.file);
    }
    // The setup program takes the entry named by the path when there is one, else the file name.
    for (std::size_t i = 0; i < requests.size(); ++i) {
        for (std::size_t k = 0; k < requests.size(); ++k) {
            // Requests with the same source never conflict, whatever their names.
            if (requests[i].source == requests[k].source)
                continue;
            // It is also a conflict when request i has a path equal to the name chosen for k. The
            // setup program would look i up by that path first and find k's file.
            const bool pathTaken = !requests[i].names.path.empty() && same(requests[i].names.path, names[k]);
            // The pair is stored smaller index first, and the empty result signals failure because
            // its size differs from the number of requests.
            if (same(names[i], names[k]) || pathTaken) {
                *conflict = {static_cast<int>(std::min(i, k)), static_cast<int>(std::max(i, k))};
                return {};
            }
        }
    }
    return names;
}

bool SplitFilesLine(const std::string& line, std::string* source, std::string* destination) {
    // Splits at the first comma, so later commas stay in the destination: "a.txt, dir\\b,c" gives
    // the source "a.txt" and the destination "dir\\b,c".
    const char* comma = FindChar(line.c_str(), ',');
    if (!comma)
        return false;
    const std::size_t split = static_cast<std::size_t>(comma - line.c_str());
    *source = Trim(line.substr(0, split));
    // Only leading spaces are stripped from the destination, so trailing ones stay, and a line
    // that ends at the comma gives an empty destination.
    const std::size_t start = line.find_first_not_of(' ', split + 1);
    *destination = start == std::string::npos ? std::string() : line.substr(start);
    return true;
}

std::string WithoutSources(const std::string& text) {
    CFileParser parser;
    // Text the parser refuses is returned unchanged.
    if (!parser.LoadText(text.data(), static_cast<unsigned int>(text.size())))
        return text;
    // The parser's lines are those that "\n" ends; a line's text ends at its CR or LF.
    const int first = parser.GetSectionHeaderLine("Files") + 1;
    const int last = first + parser.GetLineCount("Files");
    std::string stored;
    std::size_t start = 0;
    // Each pass takes one line including its "\n" (start to end) and its content up to the first
    // CR or LF.
    for (int line = 0; start < text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        // When no CR or LF remains, npos minus start wraps to a huge length, and the min with end
        // - start below keeps the whole last line.
        const std::size_t length = text.find_first_of("\r\n", start) - start;
        const std::string content = text.substr(start, std::min(length, end - start));
        const char* name = nullptr;
        std::size_t nameLength = 0;
        // The returned length of a leading task mark is 0 when there is none; the source split
        // starts after the mark.
        const std::size_t mark = TaskMark(content.c_str(), &name, &nameLength);
        std::string source, destination;
        // A rewritten line keeps its task mark up to and including the first '}', then "," and the
        // destination, then its original line ending. For example, "src\\a.txt, dir\\a.txt\r\n"
        // becomes ",dir\\a.txt\r\n".
        if (line >= first && line < last && SplitFilesLine(content.substr(mark), &source, &destination))
            stored += content.substr(0, mark ? content.find('}') + 1 : 0) + "," + destination +
                      text.substr(start + content.size(), end - start - content.size());
        else
            stored += text.substr(start, end - start);
        start = end;
    }
    return stored;
}

ScratchFiles::ScratchFiles(const std::string& beside) : m_beside(beside) {}

// Removes every written file and ignores failures, so anything that reads these paths must finish
// before destruction.
ScratchFiles::~ScratchFiles() {
    for (const std::string& path : m_paths)
        std::remove(path.c_str());
}

// The path is recorded before writing, so a file whose write throws is still removed by the
// destructor.
std::string ScratchFiles::Write(const std::string& text) {
    m_paths.push_back(CreateFileBeside(m_beside));
    WriteTextFile(m_paths.back(), text);
    return m_paths.back();
}

std::vector<archive::WriterInput> CollectProjectInputs(const PreparedProject& project, const PreparedText& catalog,
                                                       const std::vector<PreparedLanguage>& languages,
                                                       ScratchFiles* scratch) {
    const std::string& projectPath = project.name;
    CFileParser parser;
    CFileParser sources;
    // The [Files] sources come from the source text and everything else from the prepared text,
    // matched line by line, so both texts must parse.
    if (!parser.LoadText(project.text.data(), static_cast<unsigned int>(project.text.size())) ||
        !sources.LoadText(project.sourceText.data(), static_cast<unsigned int>(project.sourceText.size())))
        throw BuildError(projectPath + ": not a project file: it must begin with RVX40");

    const std::string& projectFolder = project.folder;
    InputList inputs;
    // The project file's time stamps every text written here, so a rewritten project or catalogue
    // keeps the time of its file instead of the moment of writing.
    const std::uint64_t projectTime = EntryTime(FileTimeOf(projectPath));
    // The stored project has its [Files] sources removed. It goes through a scratch file when that
    // changed the text or when preparing had already rewritten it.
    const std::string stored = WithoutSources(project.text);
    const bool rewritten = project.rewritten || stored != project.text;
    // A fileTime of 0 lets the unchanged project file keep its own time, while a scratch copy is
    // given projectTime explicitly.
    inputs.Add("default.rvx", rewritten ? scratch->Write(ProjectForSetup(stored)) : projectPath, "the project file",
               rewritten ? projectTime : 0, InputRole::ReadAtStart);
    if (catalog.rewritten)
        inputs.Add("Translations.ini", scratch->Write(CatalogForSetup(catalog.text)), "the message catalogue", projectTime,
                   InputRole::ReadAtStart);
    else
        inputs.Add("Translations.ini", catalog.name, "the message catalogue", 0, InputRole::ReadAtStart);
    // Each language's packed catalogue is always written to a scratch file, under the entry name
    // that the language carries.
    for (const PreparedLanguage& language : languages)
        inputs.Add(language.entry, scratch->Write(CatalogForSetup(language.packed)), "the catalogue of " + language.written.tag,
                   projectTime, InputRole::ReadAtStart);
    // Each language's licence under its file name, as [Global] EULAFile's.
    for (const ProjectLanguage& language : ReadProjectLanguages(project.text)) {
        if (language.licence.empty())
            continue;
        const std::string origin =
            LineLabel(projectPath, OriginLine(project, language.line) - 1) + " ([Languages] " + language.tag + ")";
        std::string path;
        try {
            path = ResolveSourcePath(language.licence, project.folder);
        } catch (const BuildError& e) {
            throw BuildError(origin + ": " + e.what());
        }
        // Licences are packed under their file name only. Two languages naming the same file share
        // one entry, and two different files with one name are refused by Add.
        inputs.Add(FileNamePart(language.licence.c_str()), path, origin);
    }

    // The background bitmap and metafile come next, then the licence of [Global], all after the
    // languages' licences.
    for (const char* key : {"Bitmap", "Metafile"})
        AddNamedFile(parser, "Background", key, project, inputs);
    AddNamedFile(parser, "Global", "EULAFile", project, inputs);

    // Cut as the setup program cuts it (the check refuses a longer one).
    const std::string appName = Value(parser, "Global", "ApplicationName").substr(0, kAppNameSize - 1);
    // header is zero-based, and header + 2 + i is the one-based number of [Files] line i in the
    // prepared text.
    const int header = parser.GetSectionHeaderLine("Files");
    const int count = parser.GetLineCount("Files");
    std::vector<EntryRequest> requests;
    std::vector<std::string> origins;
    // A task's line installs, when chosen, what it names without its mark.
    const auto entryLine = [](const CFileParser& text, int index) {
        const std::string line = Line(text, "Files", index);
        const char* name = nullptr;
        std::size_t length = 0;
        return line.substr(TaskMark(line.c_str(), &name, &length));
    };
    for (int i = 0; i < count; ++i) {
        const std::string line = entryLine(parser, i);
        const std::string origin =
            LineLabel(projectPath, OriginLine(project, header + 2 + i) - 1) + " ([Files] '" + line + "')";
        std::string source, destination, written;
        // The source comes from the source text and the destination from the prepared text, both
        // at index i, and written receives the unused half of each split. This requires both texts
        // to hold the same [Files] lines in the same order.
        if (!SplitFilesLine(entryLine(sources, i), &source, &written) || !SplitFilesLine(line, &written, &destination))
            throw BuildError(origin + ": no comma between the source and the destination");
        if (IsFolderDestination(destination))
            continue;  // a folder to create, which the archive does not hold
        if (source.empty() || destination.empty())
            throw BuildError(origin + ": a source and a destination are needed");
        const DestinationNames names = NamesOfDestination(destination, appName);
        // file is empty both when expansion fails and when the destination ends in no file name.
        if (names.file.empty())
            throw BuildError(origin + ": the destination's placeholders cannot expand, or it names no file");
        std::string path;
        try {
            path = ResolveSourcePath(source, projectFolder);
        } catch (const BuildError& e) {
            throw BuildError(origin + ": " + e.what());
        }
        // Lexical normalization makes "a/./b.txt" and "a/b.txt" one source for AssignEntryNames.
        requests.push_back({names, fs::path(path).lexically_normal().string()});
        origins.push_back(origin);
    }
    std::pair<int, int> conflict;
    const std::vector<std::string> names = AssignEntryNames(requests, &conflict);
    // A size mismatch means a conflict was found. The message names the later line and the earlier
    // one whose entry it would reach.
    if (names.size() != requests.size()) {
        const EntryRequest& first = requests[static_cast<std::size_t>(conflict.first)];
        throw BuildError(origins[static_cast<std::size_t>(conflict.second)] + ": the setup program would find the entry " +
                         first.names.file + " of " + origins[static_cast<std::size_t>(conflict.first)] +
                         " for this file, whose source differs");
    }
    // Product files are added last, in [Files] order, each with its own file time kept to the full
    // precision.
    for (std::size_t i = 0; i < requests.size(); ++i)
        inputs.Add(names[i], requests[i].source, origins[i], 0, InputRole::Product);
    return inputs.Inputs();
}

}  // namespace builder
