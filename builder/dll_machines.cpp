/*
 * Reports [RegisterDlls] lines of a 32-bit product that register a DLL whose installed source is a
 * 64-bit image. Two parsers read the prepared project's text and its source text, whose i-th
 * [Files] lines are paired: the destination comes from the prepared line and the source from the
 * source line. A map from destination (trimmed, upper case) to source is then looked up with each
 * [RegisterDlls] line. The source's path is resolved against the project folder and its PE header
 * is read. A text that fails to load, an Architecture other than x86, an unmatched line or an
 * unresolvable source yields no finding.
 */
#include "builder/dll_machines.h"

#include <fstream>
#include <map>
#include <string>

#include "builder/build_error.h"
#include "builder/prepared_project.h"
#include "builder/project_inputs.h"
#include "project/architecture.h"
#include "project/file_parser.h"

namespace builder {

namespace {

// Reads a [section] line at index, or the value of key when key is given, by first asking for the
// size. A size of 0 or 1 holds at most the NUL and gives "". Otherwise the trailing NUL is
// dropped.
std::string Text(const CFileParser& parser, const char* section, int index, const char* key = nullptr)
{
    const unsigned int size = key ? parser.GetValue(section, key, "", nullptr, 0) : parser.GetLine(section, index, nullptr, 0);
    if (size <= 1)
        return std::string();
    std::string text(size, '\0');
    if (key)
        parser.GetValue(section, key, "", text.data(), size);
    else
        parser.GetLine(section, index, text.data(), size);
    text.resize(size - 1);
    return text;
}

// Trims blanks only, not tabs, and upper-cases ASCII letters. For example " %MainDir%\a.dll "
// becomes "%MAINDIR%\A.DLL".
std::string TrimmedUpper(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    std::string trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
    for (char& c : trimmed)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return trimmed;
}

PeMachine MachineOf(const std::string& path)
{
    unsigned char header[kPeHeaderBytes];
    std::ifstream file(path, std::ios::binary);
    // gcount tells ReadPeMachine how many bytes were actually read, so a short or unopenable file
    // passes fewer than kPeHeaderBytes.
    file.read(reinterpret_cast<char*>(header), sizeof header);
    return ReadPeMachine(header, static_cast<size_t>(file.gcount()));
}

}  // namespace

std::vector<CheckFinding> CheckDllMachines(const PreparedProject& project)
{
    std::vector<CheckFinding> findings;
    CFileParser parser;
    CFileParser sources;
    if (parser.LoadText(project.text.data(), static_cast<unsigned int>(project.text.size())) != 1 ||
        sources.LoadText(project.sourceText.data(), static_cast<unsigned int>(project.sourceText.size())) != 1)
        return findings;
    Architecture architecture;
    if (!ParseArchitecture(Text(parser, "Global", 0, "Architecture").c_str(), &architecture) ||
        architecture != ARCHITECTURE_X86)
        return findings;

    // Each destination as written, compared without regard to case, and the source it comes from.
    std::map<std::string, std::string> sourceOf;
    for (int i = 0; i < parser.GetLineCount("Files"); ++i) {
        std::string source, destination, written;
        if (SplitFilesLine(Text(sources, "Files", i), &source, &written) &&
            SplitFilesLine(Text(parser, "Files", i), &written, &destination))
            sourceOf.emplace(TrimmedUpper(destination), source);
    }
    // Zero-based header index: adding 1 makes it one-based and 1 more reaches the first entry, so
    // entry i is header + 2 + i before OriginLine maps it.
    const int header = parser.GetSectionHeaderLine("RegisterDlls");
    for (int i = 0; i < parser.GetLineCount("RegisterDlls"); ++i) {
        const auto found = sourceOf.find(TrimmedUpper(Text(parser, "RegisterDlls", i)));
        if (found == sourceOf.end())
            continue;
        std::string path;
        try {
            path = ResolveSourcePath(found->second, project.folder);
        } catch (const BuildError&) {
            continue;
        }
        if (MachineOf(path) == PE_64BIT)
            findings.push_back({true, project.name, OriginLine(project, header + 2 + i),
                                "a 32-bit product cannot register a 64-bit DLL (" + found->second +
                                    " is one); set Architecture = x64"});
    }
    return findings;
}

}  // namespace builder
