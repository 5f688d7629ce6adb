/*
 * Runs the command-line tool. RunRvxpack picks an entry of kSubcommands by the first argument,
 * prints that command's help when --help appears anywhere after it, and maps UsageError to the
 * usage exit code (with the usage text) and BuildError to the failure code. Build parses options,
 * prepares and checks the project, finds and checks a setup program, collects inputs through
 * CollectProjectInputs, writes the archive into a temporary output, optionally cuts it into a
 * split set, and prints each entry with where it installs. List, Verify, Join and Extract read an
 * existing installer or split set. DefaultSetupProgram, MethodsRead and CheckSetupProgram choose
 * the setup program to pack and test what it can read.
 */
#include "builder/rvxpack_cli.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include "archive/archive_format.h"
#include "archive/archive_writer.h"
#include "archive/program_image.h"
#include "archive/entry_encoders.h"
#include "builder/binary_file.h"
#include "builder/branding.h"
#include "builder/build_error.h"
#include "builder/check.h"
#include "builder/file_time.h"
#include "builder/installer_reader.h"
#include "builder/languages.h"
#include "builder/new_project.h"
#include "builder/pe_resources.h"
#include "builder/platform.h"
#include "builder/prepared_project.h"
#include "builder/text_encoding.h"
#include "builder/project_inputs.h"
#include "builder/split_set.h"
#include "project/file_parser.h"
#include "project/install_scope.h"
#include "project/multibyte.h"
#include "translations/language_choice.h"

namespace builder {

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Thrown for a bad command line. RunRvxpack prints it followed by the usage text, which a
// BuildError does not get.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};


// A lone "-" counts as a file argument, not an option.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The value after an option such as -o.
std::string OptionValue(const Args& args, std::size_t* i) {
    // Throws when the option is the last argument. Otherwise it advances *i past the value, so the
    // caller's loop skips it.
    if (*i + 1 >= args.size())
        throw UsageError(args[*i] + " needs a value");
    return args[++*i];
}

std::uint32_t MethodOption(const Args& args, std::size_t* i) {
    const std::string name = OptionValue(args, i);
    std::uint32_t method;
    if (name == "stored")
        method = archive::kMethodStored;
    else if (name == "zlib")
        method = archive::kMethodZlib;
    else if (name == "lzma")
        method = archive::kMethodLzma;
    else
        throw UsageError("--method takes stored, zlib or lzma, not " + name);
    // An empty text means the method can be encoded. Any other text explains why not and is
    // reported as a build error, not a usage error.
    const std::string unavailable = archive::CanEncode(method);
    if (!unavailable.empty())
        throw BuildError(unavailable);
    return method;
}

int LevelOption(const Args& args, std::size_t* i) {
    const std::string text = OptionValue(args, i);
    // At most two digits are accepted, so 0 to 99 passes here; Build checks the value against the
    // method's maximum once the method is known.
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError("--level takes a number, not " + text);
    return std::stoi(text);
}

unsigned CoresOption(const Args& args, std::size_t* i) {
    const std::string text = OptionValue(args, i);
    // Up to three digits with zero refused, which gives 1 to 999; "000" is refused too, since stoi
    // reads it as 0.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) == 0)
        throw UsageError("--cores takes a number from 1, not " + text);
    return static_cast<unsigned>(std::stoi(text));
}

std::uint64_t BlockSizeOption(const Args& args, std::size_t* i) {
    try {
        // ParseByteCount's BuildError is rethrown as a UsageError, so a bad size is followed by
        // the usage text; SplitSizeOption does the same.
        return ParseByteCount("--block-size", OptionValue(args, i));
    } catch (const BuildError& e) {
        throw UsageError(e.what());
    }
}

std::uint64_t SplitSizeOption(const Args& args, std::size_t* i) {
    try {
        return ParseSplitSize(OptionValue(args, i));
    } catch (const BuildError& e) {
        throw UsageError(e.what());
    }
}

// Throws unless output is a file other than every one of inputs.
void RefuseToReplace(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        std::error_code error;
        // fs::equivalent returns false, with error set, when it cannot compare, for example for an
        // output not yet written. Only an existing output that is one of the inputs, by any path
        // or link, is refused.
        if (fs::equivalent(output, input, error))
            throw BuildError(output + ": the output would replace " + input + ", which is read");
    }
}

unsigned CodePageOption(const Args& args, std::size_t* i) {
    unsigned codePage = 0;
    if (!ParseCodePage(OptionValue(args, i), &codePage))
        throw UsageError("--codepage needs a Windows code page number, such as 1252");
    return codePage;
}

// The setup program with the project's [Branding] in its resources, in a temporary file beside
// output; the stub itself when the project brands nothing. The check has reported bad values.
// An entry's storage in words: "zlib", "stored", "solid block, lzma", ...
std::string EntryKindName(std::uint32_t compressed);

// The method of a compressed entry or block, by name.
std::string MethodName(std::uint32_t compressed) {
    // Only the method bits count, so kind flags outside the mask are ignored. An unknown method is
    // shown by number, as in "method 7".
    const std::uint32_t method = compressed & archive::kMethodMask;
    return method == archive::kMethodZlib     ? "zlib"
           : method == archive::kMethodLzma   ? "lzma"
           : method == archive::kMethodStored ? "stored"
                                              : "method " + std::to_string(method);
}

// " -> PATHS" for an entry that is installed, else nothing.
std::string InstalledSuffix(const std::string& paths) {
    return paths.empty() ? std::string() : "  -> " + paths;
}

std::string BrandedSetupProgram(const PreparedProject& project, const std::string& stub, const std::string& output,
                                std::optional<TemporaryOutput>* branded) {
    CFileParser parser;
    // Text the parser refuses is packed with the plain stub.
    if (!parser.LoadText(project.text.data(), static_cast<unsigned int>(project.text.size())))
        return stub;
    std::vector<BrandingProblem> problems;
    const Branding branding = ReadBranding(parser, project.folder, &problems);
    // With nothing to brand, the stub itself is packed and branded stays empty.
    if (branding.Empty())
        return stub;
    InputFile file(stub);
    std::vector<std::uint8_t> image(file.Size());
    file.Read(image.data(), image.size());
    try {
        image = BrandProgramImage(image, branding);
    } catch (const ResourceError& e) {
        throw BuildError(stub + ": cannot take the project's [Branding]: " + e.what());
    }
    // The branded image goes to a TemporaryOutput beside output that is owned by the caller's
    // optional, so the file lives as long as the caller keeps it. Its temporary path, not output,
    // is returned.
    branded->emplace(output);
    (*branded)->Write(image.data(), image.size());
    (*branded)->Close();
    return (*branded)->TemporaryPath();
}

// Whom the installation is for, as the setup program reads [Global] InstallScope: a value it
// does not know is per-machine.
archive::SplitScope SplitScopeOf(const PreparedProject& prepared) {
    CFileParser parser;
    parser.LoadText(prepared.text.data(), static_cast<unsigned int>(prepared.text.size()));
    char value[16] = "";
    parser.GetValue("Global", "InstallScope", "", value, sizeof value);
    InstallScope scope = SCOPE_PER_MACHINE;
    // scope keeps its per-machine start value unless ParseInstallScope sets it.
    ParseInstallScope(value, &scope);
    // The split scope values are taken to follow InstallScope's order from
    // SPLIT_SCOPE_PER_MACHINE, so the value is offset rather than mapped case by case.
    return static_cast<archive::SplitScope>(archive::SPLIT_SCOPE_PER_MACHINE + scope);
}

// Throws BuildError unless the setup program at path reads the data of every method the written
// archive holds.
void CheckSetupProgramReads(const std::string& path, const archive::WrittenArchive& written) {
    InputFile file(path);
    std::vector<std::uint8_t> image(file.Size());
    file.Read(image.data(), image.size());
    // unread has a bit for each method the archive wrote that the program does not list.
    // MethodsRead returns every method when it cannot tell, so such a program passes.
    const std::uint32_t unread = written.methods & ~MethodsRead(image);
    if (!unread)
        return;
    std::string names, where = "its directory";
    // Names every unread bit among the 32, for example "lzma" or "method 5".
    for (std::uint32_t method = 0; method < 32; ++method) {
        if (unread & archive::MethodBit(method))
            names += (names.empty() ? "" : ", ") + MethodName(method);
    }
    // where becomes "its entries" when any entry outside a solid block uses an unread method, and
    // otherwise stays "its directory".
    for (const archive::WrittenEntry& e : written.entries) {
        if (!(e.compressed & archive::kKindSolidMember) && (unread & archive::MethodBit(e.compressed & archive::kMethodMask)))
            where = "its entries";
    }
    throw BuildError(path + ": this setup program does not read " + names + " data, which the archive holds (" +
                     where + "); give one that does with --stub, or let rvxpack choose without it");
}

int Build(const Args& args, std::ostream& out, std::ostream& err) {
    std::string project, output, catalog, stub;
    std::uint64_t partSize = 0;
    unsigned codePage = kDefaultCodePage;
    archive::WriterOptions options;
    // zlib and solid by default: the smallest installers that install as fast as separate zlib
    // entries; LZMA ones are smaller still but install more slowly (docs/compression.md).
    options.method = archive::kMethodZlib;
    // Stays unset unless --solid or --no-solid is given, so the default can depend on the method
    // however the arguments are ordered.
    std::optional<bool> solid;

    // Options are read left to right, and a later one overrides an earlier one: "--store --method
    // lzma" packs with lzma. The first non-option argument is the project, and a second one is
    // refused.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o")
            output = OptionValue(args, &i);
        else if (args[i] == "--stub")
            stub = OptionValue(args, &i);
        else if (args[i] == "--catalog")
            catalog = OptionValue(args, &i);
        else if (args[i] == "--codepage")
            codePage = CodePageOption(args, &i);
        else if (args[i] == "--store")
            options.method = archive::kMethodStored;
        else if (args[i] == "--method")
            options.method = MethodOption(args, &i);
        else if (args[i] == "--level")
            options.level = LevelOption(args, &i);
        else if (args[i] == "--solid")
            solid = true;
        else if (args[i] == "--no-solid")
            solid = false;
        else if (args[i] == "--cores")
            options.targetCores = CoresOption(args, &i);
        else if (args[i] == "--block-size")
            options.blockSize = BlockSizeOption(args, &i);
        else if (args[i] == "--split")
            partSize = SplitSizeOption(args, &i);
        else if (IsOption(args[i]) || !project.empty())
            throw UsageError("unexpected argument " + args[i]);
        else
            project = args[i];
    }
    // Both the project and -o are required, and a missing one is a usage error.
    if (project.empty() || output.empty())
        throw UsageError("build needs PROJECT.rvx and -o OUT.exe");
    // Stored data gains nothing from one block.
    options.solid = solid.value_or(options.method != archive::kMethodStored);
    // The level is checked only here, after every option is read, since --level may come before
    // --method.
    const int maxLevel = archive::MaxLevel(options.method);
    if (options.level < 0 || options.level > maxLevel)
        throw UsageError("--level for this method runs from 1 to " + std::to_string(maxLevel));

    // The catalogue defaults to one derived from the prepared project when --catalog is absent,
    // and the languages are prepared from the project and the catalogue together.
    const PreparedProject prepared = PrepareProject(project, codePage);
    const PreparedText preparedCatalog = PrepareCatalog(catalog.empty() ? DefaultCatalog(prepared) : catalog, codePage);
    const std::vector<PreparedLanguage> languages = PrepareLanguages(prepared, preparedCatalog, codePage);
    // The check writes its findings to err, and a failing check ends the build before anything is
    // written.
    if (!CheckForBuild(prepared, preparedCatalog, languages, err))
        return kExitFailed;
    // The default program depends on the methods these options will write, so it is chosen only
    // after all options are final.
    if (stub.empty())
        stub = DefaultSetupProgram(archive::MethodsWritten(options), ProgramFolder());
    CheckSetupProgram(stub);
    // Both installer and scratch are placed beside output. The scratch files are destroyed first,
    // when Build returns, after the archive has been written from them.
    TemporaryOutput installer(output);
    ScratchFiles scratch(output);
    const std::vector<archive::WriterInput> inputs = CollectProjectInputs(prepared, preparedCatalog, languages, &scratch);
    // The project file itself, whose text the installer holds rewritten.
    std::vector<std::string> sources = {stub, project};
    for (const archive::WriterInput& input : inputs)
        sources.push_back(input.path);
    // Checked before any byte reaches the output: the stub, the project and every packed input
    // must differ from the output file.
    RefuseToReplace(output, sources);
    // A branded setup program is written beside the output and packed from there.
    std::optional<TemporaryOutput> brandedProgram;
    const std::string program = BrandedSetupProgram(prepared, stub, output, &brandedProgram);
    archive::WrittenArchive written;
    try {
        // The archive is written after the program, whether the branded copy or the stub itself.
        written = archive::WriteArchive(program, inputs, options, installer.File());
    } catch (const archive::ArchiveWriteError& e) {
        // Archive writer errors become BuildError, so RunRvxpack reports them with the failure
        // code.
        throw BuildError(e.what());
    }
    // Checked only after writing, because only then are the methods actually used known; an entry
    // left stored when compression gains nothing may leave a method unused.
    CheckSetupProgramReads(stub, written);
    std::vector<std::string> files = {output};
    // files lists what was written: output alone, or the executable part followed by every
    // numbered part.
    if (partSize) {
        // The whole installer first, then cut: the parts are exactly its bytes.
        installer.Close();
        InputFile whole(installer.TemporaryPath());
        // The parts are planned from the finished file and the program size written into it.
        const std::vector<std::uint64_t> partSizes = PlanSplitParts(whole, written.programSize, partSize);
        const std::string base = SplitBase(output);
        // Every part path is checked against the sources before any part is written.
        for (unsigned part = 1; part <= partSizes.size(); ++part)
            RefuseToReplace(SplitPartPath(base, part), sources);
        files = WriteSplitSet(whole, written.programSize, partSizes, output, SplitScopeOf(prepared));
    } else {
        // Only the unsplit path commits installer; the split path writes output and the numbered
        // parts from its temporary file instead.
        installer.Commit();
    }
    MarkExecutable(output);
    // Each entry with its size, how it is stored and where it is installed; a solid block's
    // compressed size is shown once, on its own line.
    std::vector<std::string> names;
    for (const archive::WrittenEntry& e : written.entries)
        names.push_back(e.name);
    // InstalledPaths gives one text per written entry, in the same order, so installed[i] belongs
    // to written.entries[i].
    const std::vector<std::string> installed = InstalledPaths(FileDestinations(prepared.text), names);
    for (std::size_t i = 0; i < written.entries.size(); ++i) {
        const archive::WrittenEntry& e = written.entries[i];
        out << "  " << e.name << ": ";
        // A solid member shows only its content size, because its compressed bytes are counted
        // once, on its block's line.
        if (e.compressed & archive::kKindSolidMember)
            out << e.size << " bytes, in a solid block";
        else if (e.compressed & archive::kKindInDirectory)
            out << e.size << " bytes, in the directory";
        else if (e.compressed & archive::kKindSolidBlock)
            out << "solid block, " << e.size << " -> " << e.storedSize << " bytes, " << MethodName(e.compressed);
        else
            out << e.size << " -> " << e.storedSize << " bytes, " << EntryKindName(e.compressed);
        out << InstalledSuffix(installed[i]) << "\n";
    }
    out << "setup program: " << stub << "\n";
    out << output << ": " << written.fileSize << " bytes (setup program " << written.programSize << " bytes";
    // program differs from stub only when branding wrote a copy, and then the unbranded size is
    // shown as well.
    if (program != stub)
        out << " with the project's branding, " << InputFile(stub).Size() << " bytes without";
    out << "; " << written.entries.size() << " entries)\n";
    if (files.size() > 1) {
        out << "split into the executable part and " << files.size() - 1 << " parts:\n";
        for (const std::string& file : files)
            out << "  " << file << ": " << fs::file_size(file) << " bytes\n";
    }
    return kExitOk;
}

std::string OnlyFile(const Args& args, const char* command) {
    // Requires exactly one non-option argument; anything else, including a lone option, is a usage
    // error.
    if (args.size() != 1 || IsOption(args[0]))
        throw UsageError(std::string(command) + " needs exactly one FILE");
    return args[0];
}

std::string EntryKindName(std::uint32_t compressed) {
    // Kinds are tested in a fixed order: solid member, directory, digest, then solid block with
    // its method. Any other entry shows its method alone.
    if (compressed & archive::kKindSolidMember)
        return "solid";
    if (compressed & archive::kKindInDirectory)
        return "in the directory";
    if (compressed & archive::kKindDigest)
        return "digest";
    return compressed & archive::kKindSolidBlock ? "solid block, " + MethodName(compressed) : MethodName(compressed);
}

// The project inside the installer, for the destinations of its files; empty when it cannot be
// read (the entries are then listed without them).
std::string PackedProjectText(InputFile& installer, const InstallerInfo& info) {
    for (const ArchiveEntryInfo& e : info.entries) {
        // Only the first entry named default.rvx is read, compared as a UTF-8 entry name.
        if (archive::CompareUtf8EntryNames(e.name.c_str(), "default.rvx") != 0)
            continue;
        // The temporary file's name carries the entry's CRC, so listings of installers with
        // different projects use different files.
        const std::string scratch = (fs::temp_directory_path() / ("rvxpack-list-" + std::to_string(e.crc))).string();
        std::string text;
        try {
            TemporaryOutput copy(scratch);
            ExtractEntry(installer, info, e, &copy);
            copy.Commit();
            InputFile file(scratch);
            text.resize(file.Size());
            file.Read(text.data(), text.size());
        } catch (const BuildError&) {
            // Any BuildError while extracting or reading leaves the text empty, and the listing
            // goes on without destinations.
            text.clear();
        }
        // The temporary copy is removed on both paths, with any error ignored.
        std::error_code ignored;
        fs::remove(scratch, ignored);
        return text;
    }
    return std::string();
}

// The languages of [Languages], the default first, each with its catalogue's entry and its
// licence; nothing for an installer of one language.
void ListLanguages(const std::string& project, std::ostream& out) {
    bool first = true;
    for (const ProjectLanguage& language : ReadProjectLanguages(project)) {
        // Lines that are not well formed are skipped and do not take the default's place, because
        // first stays true until a well-formed language is printed.
        if (!language.wellFormed)
            continue;
        char entry[kLanguageEntrySize];
        // first tells LanguageCatalogEntry whether this is the default language when it writes the
        // catalogue's entry name into entry.
        LanguageCatalogEntry(language.tag.c_str(), first, entry);
        out << "language: " << language.tag << (first ? " (default)" : "") << "  " << entry;
        if (!language.licence.empty())
            out << "  licence " << FileNamePart(language.licence.c_str());
        out << "\n";
        first = false;
    }
}

// One line an entry: its name, its size and how it is stored (a solid member's size is its
// content's, the block's line holds the compressed size of them all), its CRC and time, and
// where it is installed. A solid block has no time of its own.
void ListEntries(InputFile& installer, const InstallerInfo& info, std::ostream& out) {
    out << "program image: " << info.programSize << " bytes\n";
    // A directoryMethod of 0 means a plain directory. Otherwise MethodName reads its method bits,
    // and a separate flag, tested below, marks times in whole seconds.
    out << "directory: " << info.directorySize << " bytes, "
        << (info.directoryMethod ? MethodName(info.directoryMethod) : "plain");
    std::size_t held = 0;
    // Counts the entries that the directory itself holds.
    for (const ArchiveEntryInfo& e : info.entries)
        held += (e.compressed & archive::kKindInDirectory) ? 1 : 0;
    if (held)
        out << ", holding " << held << (held == 1 ? " entry" : " entries");
    if (info.directoryMethod & archive::kDirectoryTimesInSeconds)
        out << ", times in whole seconds";
    out << "\n";
    std::vector<std::string> names;
    for (const ArchiveEntryInfo& e : info.entries)
        names.push_back(e.name);
    // The packed project is read back so the entries can be shown with their destinations, as
    // build shows them.
    const std::string project = PackedProjectText(installer, info);
    ListLanguages(project, out);
    const std::vector<std::string> installed = InstalledPaths(FileDestinations(project), names);
    for (std::size_t i = 0; i < info.entries.size(); ++i) {
        const ArchiveEntryInfo& e = info.entries[i];
        char crc[9];
        // Always eight lowercase hex digits, so 0x1a2b is printed as 00001a2b; crc holds those
        // eight plus the terminator.
        std::snprintf(crc, sizeof crc, "%08" PRIx32, e.crc);
        out << e.name << "  ";
        if (e.compressed & archive::kKindSolidMember) {
            // e.block is the index of the member's solid block in info.entries.
            out << e.memberSize << " bytes  solid member of " << info.entries[e.block].name;
        } else if (e.compressed & archive::kKindInDirectory) {
            out << e.memberSize << " bytes  " << EntryKindName(e.compressed);
        } else if (e.compressed & archive::kKindSolidBlock) {
            std::size_t members = 0;
            std::uint64_t content = 0;
            // A block's member count and content size are summed over every entry whose block is
            // i, which means one pass over all entries for each block.
            for (const ArchiveEntryInfo& member : info.entries) {
                if ((member.compressed & archive::kKindSolidMember) && member.block == i) {
                    ++members;
                    content += member.memberSize;
                }
            }
            out << e.storedSize << " bytes  " << EntryKindName(e.compressed) << ", holding " << members << " files of "
                << content << " bytes\n";
            // A solid block prints no CRC, time or destination, and the continue skips them.
            continue;
        } else {
            out << e.storedSize << " bytes  " << EntryKindName(e.compressed);
        }
        out << "  " << crc;
        // An entry made without a file (the digest) has no time.
        if (e.fileTime)
            out << "  " << FormatFileTimeUtc(e.fileTime);
        out << InstalledSuffix(installed[i]) << "\n";
    }
}

int List(const Args& args, std::ostream& out, std::ostream&) {
    const std::string path = OnlyFile(args, "list");
    // Any file of a split set, whether the executable part or a numbered part, lists the whole
    // set.
    if (IsSplitSetMember(path)) {
        const std::vector<std::string> files = FindSplitSet(path);
        InputFile set = OpenSplitSet(files);
        const InstallerInfo info = ReadSplitSet(set, files);
        out << "kind: split installer\n";
        // Whether the parts carry digests is read from the executable part, which is first in
        // files.
        const std::size_t digests = ReadExecutablePart(files.front()).digests.size();
        out << "part digests: " << (digests ? "SHA-256, checked" : "none (a set built without them)") << "\n";
        for (const std::string& file : files)
            out << "part: " << file << "  " << InputFile(file).Size() << " bytes\n";
        ListEntries(set, info, out);
        return kExitOk;
    }
    const FileKind kind = KindOf(path);
    out << "kind: " << KindName(kind) << "\n";
    InputFile file(path);
    // Bytes after ContentEnd are reported as a signature and are not counted in the program image.
    const std::uint64_t end = ContentEnd(file);
    if (end != file.Size())
        out << "signature: " << file.Size() - end << " bytes\n";
    if (kind != FileKind::Installer) {
        // An uninstaller's size is shown without its trailing mark.
        out << "program image: " << (kind == FileKind::Uninstaller ? end - archive::kMarkSize : end) << " bytes\n";
        return kExitOk;
    }
    ListEntries(file, ReadInstaller(file, path), out);
    return kExitOk;
}

int Verify(const Args& args, std::ostream& out, std::ostream& err) {
    const std::string path = OnlyFile(args, "verify");
    // The same path decides between a split set and a single installer, as in List.
    const std::string fault = IsSplitSetMember(path) ? VerifySplitSet(FindSplitSet(path))
                                                     : VerifyInstaller(path);
    // An empty fault text means every check passed; any other text is printed and gives the
    // failure code.
    if (!fault.empty()) {
        err << path << ": " << fault << "\n";
        return kExitFailed;
    }
    out << "OK\n";
    return kExitOk;
}

int Join(const Args& args, std::ostream& out, std::ostream& err) {
    std::string path, output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o")
            output = OptionValue(args, &i);
        else if (IsOption(args[i]) || !path.empty())
            throw UsageError("unexpected argument " + args[i]);
        else
            path = args[i];
    }
    if (path.empty() || output.empty())
        throw UsageError("join needs FILE and -o OUT.exe");
    if (!IsSplitSetMember(path))
        throw BuildError(path + ": not a file of a split installer (no part .001 beside it)");
    const std::vector<std::string> files = FindSplitSet(path);
    // Checked before verifying or writing, so an output that is one of the parts is refused early.
    RefuseToReplace(output, files);
    const std::string fault = VerifySplitSet(files);
    if (!fault.empty()) {
        err << path << ": " << fault << "\n";
        return kExitFailed;
    }
    // The parts are read as one continuous file, so offset 0 is the start of the executable part
    // and set.Size() is the total.
    InputFile set = OpenSplitSet(files);
    TemporaryOutput joined(output);
    // A signed executable part's certificate table stays behind, so the joined installer must
    // not name one.
    std::vector<unsigned char> head(std::min<std::uint64_t>(archive::kImageHeadSize, set.Size()));
    set.ReadAt(0, head.data(), head.size());
    archive::ClearSecurityDirectory(head.data(), static_cast<std::uint32_t>(head.size()));
    joined.Write(head.data(), head.size());
    CopyRange(set, head.size(), set.Size() - head.size(), joined);
    joined.Commit();
    MarkExecutable(output);
    out << output << ": " << set.Size() << " bytes, joined from " << files.size() << " files\n";
    return kExitOk;
}

int Extract(const Args& args, std::ostream& out, std::ostream&) {
    std::string path, folder;
    std::vector<std::string> names;
    // The first non-option argument is the file and the rest are entry names. Without names, every
    // entry that has content is extracted.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-C")
            folder = OptionValue(args, &i);
        else if (IsOption(args[i]))
            throw UsageError("unexpected argument " + args[i]);
        else if (path.empty())
            path = args[i];
        else
            names.push_back(args[i]);
    }
    if (path.empty() || folder.empty())
        throw UsageError("extract needs FILE and -C DIR");

    const InstallerInfo info = ReadInstaller(path);
    // Names are compared as UTF-8 entry names, or with the other comparison when the installer's
    // names are in a code page.
    auto named = [&info](const std::string& a, const std::string& b) {
        return info.namesUtf8 ? archive::CompareUtf8EntryNames(a.c_str(), b.c_str()) == 0
                              : archive::CompareEntryNames(a.c_str(), b.c_str()) == 0;
    };
    std::vector<ArchiveEntryInfo> wanted;
    for (const ArchiveEntryInfo& e : info.entries) {
        if (e.compressed & (archive::kKindSolidBlock | archive::kKindDigest))
            continue;  // no files
        if (names.empty() || std::any_of(names.begin(), names.end(), [&](const std::string& n) { return named(n, e.name); }))
            wanted.push_back(e);
    }
    // Runs over all entries, so a name matching only a solid block or the digest raises no error
    // yet extracts nothing.
    for (const std::string& name : names) {
        if (std::none_of(info.entries.begin(), info.entries.end(), [&](const ArchiveEntryInfo& e) { return named(name, e.name); }))
            throw BuildError(path + ": no entry " + name);
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw BuildError(folder + ": cannot create: " + error.message());

    InputFile installer(path);
    auto destinationOf = [&folder](const ArchiveEntryInfo& e) {
        std::string relative = e.name;
        // Entry names separate folders with "\\", which becomes this system's separator:
        // "doc\\a.txt" goes to DIR/doc/a.txt on Linux.
        std::replace(relative.begin(), relative.end(), '\\', static_cast<char>(fs::path::preferred_separator));
        return (fs::path(folder) / relative).string();
    };
    std::unique_ptr<TemporaryOutput> file;
    // open checks the name, creates the folders and opens a TemporaryOutput held in file, which
    // finished commits and releases. One output is therefore open at a time, and each open must be
    // followed by finished.
    auto open = [&](const ArchiveEntryInfo& e) {
        try {
            // The name comes from the file: it must stay a path of plain file names inside the folder.
            // An earlier builder's name is in a code page: only its ASCII characters are checked.
            std::string name = e.name;
            // Bytes of 0x80 and above are replaced by '_' only for the check; the file is still
            // written under its unchanged name.
            if (!info.namesUtf8)
                std::replace_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, '_');
            archive::CheckEntryPath(name);
        } catch (const archive::ArchiveWriteError& bad) {
            throw BuildError(path + ": " + bad.what());
        }
        const std::string destination = destinationOf(e);
        fs::create_directories(fs::path(destination).parent_path(), error);
        if (error)
            throw BuildError(destination + ": cannot create its folder: " + error.message());
        file = std::make_unique<TemporaryOutput>(destination);
        return file.get();
    };
    auto finished = [&](const ArchiveEntryInfo& e) {
        const std::string destination = destinationOf(e);
        file->Commit();
        file.reset();
        // The time is set on the final path after Commit, and a failure stops the extraction.
        if (!SetFileTimeOf(destination, e.fileTime))
            throw BuildError(destination + ": cannot set its time stamp");
        out << destination << "\n";
    };
    // Solid members come out of one pass over the solid block.
    std::vector<const ArchiveEntryInfo*> members;
    // Entries outside solid blocks are written as they come, while solid members are collected and
    // handled together at the end.
    for (const ArchiveEntryInfo& e : wanted) {
        if (e.compressed & archive::kKindSolidMember) {
            members.push_back(&e);
            continue;
        }
        ExtractEntry(installer, info, e, open(e));
        finished(e);
    }
    // Receives the same open and finished as single entries, so members follow the same name
    // checks and time setting.
    ExtractMembers(installer, info, members, open, finished);
    return kExitOk;
}

// run receives the arguments after the command name, plus the output and error streams.
struct Subcommand {
    const char* name;
    const char* usage;
    const char* help;
    int (*run)(const Args& args, std::ostream& out, std::ostream& err);
};

// usage is the one-line synopsis that PrintUsage lists, and help is the longer text printed after
// it for COMMAND --help.
const Subcommand kSubcommands[] = {
    {"new", "new DIR",
     "Writes a new project into DIR (created when missing): product.rvx, the built-in English catalogue as\n"
     "Translations.ini and a licence file, license.txt, that build as they are. Existing files are not replaced.\n",
     NewProject},
    {"build",
     "build PROJECT.rvx -o OUT.exe [--stub FILE] [--catalog FILE] [--codepage N] [--method stored|zlib|lzma]\n"
     "                [--level N] [--solid|--no-solid] [--cores N] [--block-size SIZE] [--store] [--split SIZE]",
     "Checks the project (as check does) and writes the installer: the setup program followed by the\n"
     "project as default.rvx, the catalogue as Translations.ini (beside the project, --catalog, or the\n"
     "built-in English one when neither exists), the [Background] images and every [Files] source.\n"
     "  --stub FILE      the setup program; by default setup-lzma.exe (which reads no zlib data) when the\n"
     "                   archive holds none, else setup.exe, beside rvxpack, in the build tree or in\n"
     "                   ../share/quarrix-setup of an installed rvxpack\n"
     "  --codepage N     the Windows code page that UTF-8 and UTF-16 texts are converted to (default 1252)\n"
     "  --method M       stored, zlib (default) or lzma; an entry is stored when that is no smaller\n"
     "  --level N        the method's level, from 1 (default: zlib's strongest, lzma's 8 of 9)\n"
     "  --solid          compress the [Files] sources together as one stream, in [Files] order (the\n"
     "                   default, but for stored entries)\n"
     "  --no-solid       compress every [Files] source on its own\n"
     "  --cores N        split the solid content into N blocks, as far as each keeps 1 MiB, which compress\n"
     "                   and install in parallel on machines of N cores (default 2; 1: no split by cores)\n"
     "  --block-size S   at most S bytes of content in a solid block (K, M or G; default 8M; 0: no limit).\n"
     "                   --cores 1 --block-size 0 makes one block: the smallest installer\n"
     "  --store          the same as --method stored\n"
     "  --split SIZE     cut the installer for removable media: OUT.exe holds the setup program alone,\n"
     "                   OUT.001, OUT.002, ... the rest, at most SIZE bytes each (K, M or G: 1024,\n"
     "                   1024^2, 1024^3); run from the media, OUT.exe joins them\n"
     "Entry times are the files' times, no later than SOURCE_DATE_EPOCH when that is set.\n",
     Build},
    {"check", "check PROJECT.rvx [--catalog FILE] [--codepage N] [--print]",
     "Reports what the setup program would do differently than the project looks, with file and line.\n"
     "  --print          also list every setting ([Global], [Background], [Branding]) and action line as\n"
     "                   the setup program reads them, with [Files] folders and wildcards expanded as\n"
     "                   build packs them, each with the line of the file you wrote\n",
     RunCheck},
    {"list", "list FILE",
     "Lists an installer (or a split set, given any of its files): its program image and directory, then\n"
     "each entry with its size and how it is stored (a solid member with its content's size and its block,\n"
     "a solid block once with its compressed size), its CRC and time, and where its [Files] lines install it.\n",
     List},
    {"verify", "verify FILE",
     "Checks an installer or split set as the setup program relies on it: the directory, the order and\n"
     "uniqueness of the names, every entry's content against its CRC, and the SHA-256 digest of the whole.\n",
     Verify},
    {"join", "join FILE -o OUT.exe", "Writes a split set back as one installer.\n", Join},
    {"extract", "extract FILE -C DIR [NAME...]",
     "Writes the entries of an installer (or those named) into DIR, an entry named by a path into its\n"
     "folders.\n",
     Extract},
};

void PrintUsage(std::ostream& out) {
    out << "usage:\n";
    for (const Subcommand& command : kSubcommands)
        out << "  rvxpack " << command.usage << "\n";
    out << "rvxpack COMMAND --help tells more about a command; docs/builder.md tells everything.\n";
}

}  // namespace

std::string DefaultSetupProgram(std::uint32_t methods, const std::string& programFolder) {
    // Places are tried in this order: beside the tool, one folder up, a win folder two up, and a
    // share folder of an installed layout.
    const std::string places[] = {programFolder + "/", programFolder + "/../", programFolder + "/../../win/",
                                  programFolder + "/../share/quarrix-setup/"};
    std::vector<std::string> names = {kSetupProgram};
    // When no zlib data will be written, the LZMA-only program is tried before the general one in
    // each place; otherwise only the general one is looked for.
    if (!(methods & archive::MethodBit(archive::kMethodZlib)))
        names.insert(names.begin(), kLzmaSetupProgram);
    std::string tried;
    for (const std::string& place : places) {
        for (const std::string& name : names) {
            // lexically_normal folds the "../" parts, so both the result and the error message
            // show plain paths.
            const std::string candidate = fs::path(place + name).lexically_normal().string();
            std::error_code error;
            if (fs::is_regular_file(candidate, error))
                return candidate;
            // Every candidate tried is collected, so the error lists all of them in order.
            tried += "\n  " + candidate;
        }
    }
    throw BuildError("no setup program found; give it with --stub FILE (looked for" + tried + ")");
}

std::uint32_t MethodsRead(const std::vector<std::uint8_t>& image) {
    ResourceTable resources;
    try {
        resources = ReadResources(image);
    } catch (const ResourceError&) {
        // A program whose resources cannot be read is taken to read every method.
        return archive::kAllMethods;
    }
    // A block of the string table holds 16 strings, each its length in UTF-16 units and then
    // those units.
    const ResourceId block = static_cast<std::uint16_t>(archive::kMethodsStringId / 16 + 1);
    for (const auto& [key, data] : resources) {
        if (!(key.type == ResourceId(kResourceString) && key.name == block))
            continue;
        std::size_t at = 0;
        // Skips the block's earlier strings by their lengths, each taking 2 bytes plus 2 per unit,
        // and stops if the data runs out.
        for (unsigned index = 0; index < archive::kMethodsStringId % 16 && at + 2 <= data.size(); ++index)
            at += 2 + 2 * static_cast<std::size_t>(data[at] | data[at + 1] << 8);
        // A block that is too short, like an empty string below, counts as reading every method.
        if (at + 2 > data.size())
            return archive::kAllMethods;
        const std::size_t length = data[at] | data[at + 1] << 8;
        std::string text;
        // Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII method names
        // it is compared with, and stops at the end of the data.
        for (std::size_t c = 0; c < length && at + 4 + 2 * c <= data.size(); ++c)
            text += static_cast<char>(data[at + 2 + 2 * c]);
        if (text.empty())
            return archive::kAllMethods;
        std::uint32_t methods = 0;
        std::istringstream words(text);
        // Splits the text at whitespace and matches each word against the names of methods 0 to
        // kMethodLzma, ignoring unknown words, so "zlib stored" gives those two bits.
        for (std::string word; words >> word;) {
            for (std::uint32_t method = 0; method <= archive::kMethodLzma; ++method) {
                if (word == MethodName(method))
                    methods |= archive::MethodBit(method);
            }
        }
        return methods;
    }
    // With no such string block in the resources, every method is assumed.
    return archive::kAllMethods;
}

void CheckSetupProgram(const std::string& path) {
    InputFile file(path);
    const std::uint64_t size = file.Size();
    unsigned char magic[2] = {};
    // Files under 64 bytes leave magic zeroed and fail as not a Windows program.
    if (size >= 64)
        file.Read(magic, 2);
    if (magic[0] != 'M' || magic[1] != 'Z')
        throw BuildError(path + ": not a Windows program");
    unsigned char mark[archive::kMarkSize];
    // The last kMarkSize bytes are compared with the installer and uninstaller marks, which those
    // built files end with.
    file.ReadAt(size - archive::kMarkSize, mark, sizeof mark);
    if (std::memcmp(mark, archive::kInstallerMark, sizeof mark) == 0)
        throw BuildError(path + ": already an installer; give the setup program itself");
    if (std::memcmp(mark, archive::kUninstallerMark, sizeof mark) == 0)
        throw BuildError(path + ": an uninstaller; give the setup program itself");
}

int RunRvxpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        PrintUsage(err);
        return kExitUsage;
    }
    // Help is recognized here only as the first argument; after a command name it prints that
    // command's help instead.
    if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        PrintUsage(out);
        return kExitOk;
    }
    const Subcommand* command = nullptr;
    // A linear search; with no match, command stays null and the unknown name is reported as a
    // usage error inside the try.
    for (const Subcommand& candidate : kSubcommands) {
        if (args[0] == candidate.name)
            command = &candidate;
    }
    try {
        if (!command)
            throw UsageError("unknown command " + args[0]);
        // --help or -h anywhere after the command takes priority over every other argument, so the
        // command itself never runs.
        if (std::any_of(args.begin() + 1, args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; })) {
            out << "usage: rvxpack " << command->usage << "\n" << command->help;
            return kExitOk;
        }
        return command->run(Args(args.begin() + 1, args.end()), out, err);
    } catch (const UsageError& e) {
        err << "rvxpack: " << e.what() << "\n";
        PrintUsage(err);
        return kExitUsage;
    } catch (const BuildError& e) {
        err << "rvxpack: " << e.what() << "\n";
        return kExitFailed;
    }
}

}  // namespace builder
