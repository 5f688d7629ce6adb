#include "builder/project_inputs.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "builder/build_error.h"
#include "builder/file_time.h"
#include "builder/platform.h"
#include "project/file_parser.h"
#include "project/multibyte.h"
#include "project/placeholder_expansion.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

int SystemLeadByte(unsigned char c) { return IsLeadByte(c); }

std::string Value(const CFileParser& parser, const char* section, const char* key) {
    const unsigned int size = parser.GetValue(section, key, "", nullptr, 0);
    if (size <= 1)
        return std::string();
    std::string value(size, '\0');
    parser.GetValue(section, key, "", value.data(), size);
    value.resize(size - 1);
    return value;
}

std::string Line(const CFileParser& parser, const char* section, int index) {
    const unsigned int size = parser.GetLine(section, index, nullptr, 0);
    if (size == 0)
        return std::string();
    std::string line(size, '\0');
    parser.GetLine(section, index, line.data(), size);
    line.resize(size - 1);
    return line;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Stand-ins for what only the user's machine knows; only the file name after them matters.
int BuildTimeValue(PlaceholderId id, char* value, void* context) {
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

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

class InputList {
public:
    // Adds a file under name; origin says where the project asks for it, for messages. Only
    // the product's files may go into the solid block: the setup program reads the others
    // at start, one by one.
    void Add(const std::string& name, const std::string& path, const std::string& origin, bool product = false) {
        if (name.empty())
            throw BuildError(origin + ": names no file");
        for (const Item& item : m_items) {
            if (archive::CompareEntryNames(item.input.name.c_str(), name.c_str(), SystemLeadByte) != 0)
                continue;
            std::error_code error;
            if (item.input.path == path || fs::equivalent(item.input.path, path, error))
                return;  // the same file asked for twice is one entry
            throw BuildError(origin + ": " + path + " would be entry " + name + ", which already holds " +
                             item.input.path + " (" + item.origin + ")");
        }
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::error_code error;
        if (!file || fs::is_directory(path, error)) {
            const std::string reason = file ? "a folder" : std::strerror(errno);
            if (file)
                std::fclose(file);
            throw BuildError(origin + ": cannot read " + path + ": " + reason);
        }
        std::fclose(file);
        archive::CheckEntryName(name, SystemLeadByte);
        m_items.push_back({{name, path, EntryTime(FileTimeOf(path)), product}, origin});
    }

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
void AddNamedFile(const CFileParser& parser, const char* section, const char* key, const std::string& projectPath,
                  const std::string& projectFolder, InputList& inputs) {
    const std::string value = Value(parser, section, key);
    if (value.empty())
        return;
    const std::string origin = LineLabel(projectPath, parser.GetValueLine(section, key)) + " ([" + section + "] " +
                               key + ")";
    std::string path;
    try {
        path = ResolveSourcePath(value, projectFolder);
    } catch (const BuildError& e) {
        throw BuildError(origin + ": " + e.what());
    }
    inputs.Add(FileNamePart(value.c_str()), path, origin);
}

}  // namespace

std::string ResolveSourcePath(const std::string& source, const std::string& projectFolder) {
    if (fs::path(source).is_absolute())
        return source;
    if (HasDrive(source) || source[0] == '\\' || source[0] == '/')
        throw BuildError("the absolute path " + source + " cannot be used on this system; give it relative to the project file");
    std::string relative = source;
    if (fs::path::preferred_separator == '/') {
        // A "\" in a relative path is a folder separator in the project, never part of a name.
        for (const char* p = relative.c_str(); *p; p = NextChar(p)) {
            if (*p == '\\')
                relative[static_cast<std::size_t>(p - relative.c_str())] = '/';
        }
    }
    return (fs::path(projectFolder) / relative).string();
}

std::string DestinationEntryName(const std::string& destination, const std::string& appName) {
    std::unique_ptr<char, void (*)(void*)> expanded(
        ExpandPlaceholdersWith(destination.c_str(), BuildTimeValue, const_cast<std::string*>(&appName), nullptr),
        std::free);
    return expanded ? FileNamePart(expanded.get()) : std::string();
}

std::vector<archive::WriterInput> CollectProjectInputs(const std::string& projectPath, const std::string& catalogPath) {
    if (std::FILE* file = std::fopen(projectPath.c_str(), "rb"))
        std::fclose(file);
    else
        throw BuildError(projectPath + ": cannot read: " + std::strerror(errno));
    CFileParser parser;
    if (!parser.Load(projectPath.c_str()))
        throw BuildError(projectPath + ": not a project file: it must begin with RVX40");

    const std::string projectFolder = fs::path(projectPath).parent_path().string();
    InputList inputs;
    inputs.Add("default.rvx", projectPath, "the project file");
    const std::string catalog =
        catalogPath.empty() ? (fs::path(projectFolder) / "Translations.ini").string() : catalogPath;
    if (!fs::exists(catalog))
        throw BuildError("no message catalogue: " + catalog + " does not exist (give one with --catalog)");
    inputs.Add("Translations.ini", catalog, "the message catalogue");

    for (const char* key : {"Bitmap", "Metafile"})
        AddNamedFile(parser, "Background", key, projectPath, projectFolder, inputs);
    AddNamedFile(parser, "Global", "EULAFile", projectPath, projectFolder, inputs);

    const std::string appName = Value(parser, "Global", "ApplicationName");
    const int header = parser.GetSectionHeaderLine("Files");
    const int count = parser.GetLineCount("Files");
    for (int i = 0; i < count; ++i) {
        const std::string line = Line(parser, "Files", i);
        const std::string origin = LineLabel(projectPath, header + 1 + i) + " ([Files] '" + line + "')";
        const char* comma = FindChar(line.c_str(), ',');
        if (!comma)
            throw BuildError(origin + ": no comma between the source and the destination");
        const std::size_t split = static_cast<std::size_t>(comma - line.c_str());
        const std::string source = Trim(line.substr(0, split));
        const std::size_t destination = line.find_first_not_of(' ', split + 1);
        if (source.empty() || destination == std::string::npos)
            throw BuildError(origin + ": a source and a destination are needed");
        const std::string name = DestinationEntryName(line.substr(destination), appName);
        if (name.empty())
            throw BuildError(origin + ": the destination's placeholders cannot expand, or it names no file");
        std::string path;
        try {
            path = ResolveSourcePath(source, projectFolder);
        } catch (const BuildError& e) {
            throw BuildError(origin + ": " + e.what());
        }
        inputs.Add(name, path, origin, true);
    }
    return inputs.Inputs();
}

}  // namespace builder
