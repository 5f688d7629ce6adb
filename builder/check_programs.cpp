// [RegisterDlls] and [Execute]: the programs and DLLs the installation runs.
#include "builder/check_rules.h"

namespace builder {
namespace check_rules {

// The setup program is a 32-bit process: it loads a 32-bit DLL to register it, and only for
// a 64-bit product has the native regsvr32 register a 64-bit one. So a 32-bit product cannot
// register a 64-bit DLL, and a 64-bit product's 32-bit DLL cannot lie in the native system
// folder, which the loader of a 32-bit process never sees. The DLLs looked at are those a
// [Files] line installs, named as its destination is written.
void ProjectChecker::CheckDllMachines()
{
    Architecture architecture;
    if (!ParseArchitecture(ReadValue("Global", "Architecture", "").c_str(), &architecture)) {
        return;
    }
    std::map<std::string, std::string> sourceOf;
    for (const std::string& line : SectionLines("Files")) {
        std::string source, destination;
        if (SplitFilesLine(line, &source, &destination)) {
            sourceOf.emplace(Upper(destination), source);
        }
    }
    const std::string folder = std::filesystem::path(m_input.projectName).parent_path().string();
    std::vector<std::string> dlls = SectionLines("RegisterDlls");
    for (size_t i = 0; i < dlls.size(); ++i) {
        const auto found = sourceOf.find(Upper(dlls[i]));
        std::string image;
        try {
            if (found == sourceOf.end() || !ReadFile(ResolveSourcePath(found->second, folder), &image)) {
                continue;
            }
        } catch (const BuildError&) {
            continue;  // a source of another system: the build reports it
        }
        const PeMachine machine = ReadPeMachine(reinterpret_cast<const unsigned char*>(image.data()), image.size());
        const int line = EntryLine("RegisterDlls", static_cast<int>(i));
        if (architecture == ARCHITECTURE_X86 && machine == PE_64BIT) {
            Error(line, "a 32-bit product cannot register a 64-bit DLL (" + found->second + " is one); set "
                        "Architecture = x64");
        } else if (architecture == ARCHITECTURE_X64 && machine == PE_32BIT &&
                   MatchPlaceholder(dlls[i].c_str()) == PLACEHOLDER_SYSTEM) {
            Error(line, "the setup program cannot load the 32-bit DLL " + found->second + " from the native "
                        "system folder of a 64-bit product; install it in %SYSTEMX86%");
        }
    }
}

// [SysRegString] values that Windows runs or reads as a program path: unquoted with a
// blank in it, "C:\Program Files\Product\Uninstall.exe" is taken as "C:\Program.exe"
// when such a file exists.
void ProjectChecker::CheckUnquotedProgramValue(int number, const std::string& rawLine)
{
    std::vector<char> text(rawLine.begin(), rawLine.end());
    text.push_back('\0');
    RegistryValueLine parts;
    if (SplitRegistryValueLine(text.data(), &parts) != REGISTRY_LINE_SPLIT || !parts.data ||
        parts.data[0] == '"') {
        return;
    }
    std::string name = parts.valueName;
    bool program = EqualIgnoringCase(name, "UninstallString") || EqualIgnoringCase(name, "QuietUninstallString") ||
                   EqualIgnoringCase(name, "DisplayIcon");
    std::string data = parts.data;
    if (program && (data.find(' ') != std::string::npos || HasFolderPlaceholder(data))) {
        Warning(number, name + " holds a program path without quotes that has or may get a blank (a folder "
                               "such as C:\\Program Files): Windows may then start another program, such as "
                               "C:\\Program.exe; quote the path: " + name + "=\"%MAINDIR%Uninstall.exe\"");
    }
}

namespace {

// Where the user who starts the installer can change a program before an elevated run starts
// it: the folder the installer was started from, the temporary folder and the user's own folders.
bool IsUserChangeableProgramFolder(PlaceholderId id)
{
    return id == PLACEHOLDER_SOURCEDIR || id == PLACEHOLDER_SOURCEDRIVE || id == PLACEHOLDER_TEMP ||
           id == PLACEHOLDER_DESKTOP || id == PLACEHOLDER_MYDOCUMENTS || id == PLACEHOLDER_LOCALAPPDATA ||
           id == PLACEHOLDER_PROGRAMS || id == PLACEHOLDER_STARTUP;
}

}  // namespace

namespace {

bool IsSetupTemp(PlaceholderId id)
{
    return id == PLACEHOLDER_SETUPTEMP;
}

bool UsesSetupTemp(const std::string& text)
{
    return FindPlaceholder(text.c_str(), IsSetupTemp) != PLACEHOLDER_COUNT;
}

const char kSetupTempIs[] = "%SETUPTEMP%, the run's private temporary folder, which the setup program deletes at "
                            "the end of the run";

}  // namespace

// %SETUPTEMP% holds what a run needs only while it runs (a prerequisite that [Files] puts there
// and [Execute] starts): nothing in it is recorded, and it is gone once the run ends. Any other
// line that names it would point at nothing afterwards.
void ProjectChecker::CheckSetupTempUses()
{
    for (const char* section : kListSections) {
        if (std::string(section) == "Files" || std::string(section) == "Execute")
            continue;
        std::vector<std::string> lines = SectionLines(section);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (UsesSetupTemp(lines[i]))
                Error(EntryLine(section, static_cast<int>(i)),
                      "[" + std::string(section) + "] line names " + kSetupTempIs +
                          ": only a [Files] destination and an [Execute] line may name it");
        }
    }
    if (UsesSetupTemp(ReadValue("Global", "DefaultDir", "")))
        Error(ValueLine("Global", "DefaultDir"), std::string("DefaultDir names ") + kSetupTempIs +
                                                     ": nothing could be installed there");
}

// A prerequisite started from %SETUPTEMP% runs during the installation, waited for, and is put
// there by a [Files] line.
void ProjectChecker::CheckSetupTempProgram(int number, const ExecuteLine& parts)
{
    if (!UsesSetupTemp(std::string(parts.program) + " " + parts.arguments))
        return;
    if (parts.options & EXECUTE_AFTERFINISH) {
        Error(number, std::string("the line names ") + kSetupTempIs +
                          ", before programs after finishing run (and a run with administrator rights lets "
                          "only administrators read it): start a prerequisite without afterfinish");
        return;
    }
    if (!UsesSetupTemp(parts.program))
        return;
    if (parts.options & EXECUTE_NOWAIT)
        Warning(number, "the program runs from %SETUPTEMP% without being waited for (nowait): the run deletes "
                        "that folder at its end, and files a running program holds stay behind; drop nowait");
    const std::string program = Upper(parts.program);
    for (const std::string& line : SectionLines("Files")) {
        std::string source, destination;
        if (!SplitFilesLine(line, &source, &destination))
            continue;
        destination = Upper(destination);
        if (destination == program ||
            (IsFolderDestination(destination) && program.compare(0, destination.size(), destination) == 0))
            return;
    }
    Warning(number, "no [Files] line puts " + Quoted(parts.program) + " into %SETUPTEMP%, which holds only what "
                    "this run's [Files] lines put there: the program will not be found and the installation "
                    "stops");
}

// An installation that runs with administrator rights starts no program from a folder that
// the user who started it can change; a program after finishing runs as that user, through
// the installer's starter, unless the installer was started elevated.
void ProjectChecker::CheckProgramFolder(int number, const ExecuteLine& parts)
{
    const std::string folder = FirstPlaceholder(parts.program, IsUserChangeableProgramFolder);
    if (m_scope == SCOPE_PER_USER || folder.empty())
        return;
    const std::string what = "the program " + Quoted(parts.program) + " is in " + folder +
                             ", which the user who starts the installer can change: ";
    const std::string instead = "; put it into the installation with [Files] and start it from %MAINDIR%, or a "
                                "prerequisite into %SETUPTEMP%";
    if (parts.options & EXECUTE_AFTERFINISH) {
        Warning(number, what + "it runs as that user, and an installer started with administrator rights "
                               "refuses it and stops" + instead);
    } else {
        Error(number, what + "an installation with administrator rights refuses to start it and stops" + instead);
    }
}

// "<options> program arguments": the program is started by its full path, or taken from the
// system folder when it is a bare name; a relative path is refused.
void ProjectChecker::CheckExecuteLines()
{
    const std::string stop = "the installation stops at this line";
    std::vector<std::string> lines = SectionLines("Execute");
    for (size_t i = 0; i < lines.size(); ++i) {
        int number = EntryLine("Execute", static_cast<int>(i));
        if (ReportBlankEntry("Execute", number, lines[i], "no program can be started and the installation "
                                                          "stops") ||
            !ExpandEntry("Execute", number, lines[i], stop).ok) {
            continue;
        }
        std::vector<char> text(lines[i].begin(), lines[i].end());
        text.push_back('\0');
        ExecuteLine parts;
        const char* bad = nullptr;
        ExecuteLineSplit split = SplitExecuteLine(text.data(), &parts, &bad);
        if (split == EXECUTE_LINE_BAD_OPTION) {
            std::string word(bad, strcspn(bad, " \t,>"));
            Error(number, (*bad == '<' ? std::string("the options in \"<\" have no closing \">\"")
                                       : "unknown option " + Quoted(word)) +
                              " (known are nowait, skipifsilent, afterfinish and launch); " + stop);
            continue;
        }
        if (split != EXECUTE_LINE_SPLIT) {
            Error(number, std::string(split == EXECUTE_LINE_OPEN_QUOTE ? "the program's quote is not closed"
                                                                       : "the line names no program") +
                              "; " + stop);
            continue;
        }
        CheckProgramFolder(number, parts);
        CheckSetupTempProgram(number, parts);
        std::string program = ExpandWithStandIns(parts.program, m_appName, true).text;
        bool quoted = lines[i].find('"') < lines[i].find(parts.program);
        ProgramPathKind kind = ClassifyProgramPath(program.c_str());
        if (kind == PROGRAM_RELATIVE) {
            Error(number, "the program " + Quoted(parts.program) + " is not a full path: the setup program does "
                              "not search for programs and refuses it; begin it with a placeholder such as "
                              "%MAINDIR% or %SYSTEM%, or a drive; " + stop);
        } else if (kind == PROGRAM_SYSTEM_NAME) {
            Warning(number, "the program " + Quoted(parts.program) + " is taken from the system folder only (" +
                                "%SYSTEM%" + parts.program + (ProgramNeedsExtension(parts.program) ? ".exe" : "") +
                                "), never from the installer's folder or the PATH");
        } else if (!quoted && parts.arguments[0] && !FindChar(FileNamePart(parts.program), '.')) {
            Warning(number, "the program path is not quoted and ends at its first blank: the setup program "
                                "starts " + Quoted(parts.program) + " with the arguments " +
                                Quoted(parts.arguments) + "; quote a program path that holds blanks");
        }
    }
}

}  // namespace check_rules
}  // namespace builder
