// Each compression method, per entry and in a solid block, end to end with the installers the
// builder made of the methods product (make_installers.py): installed silently and uninstalled,
// damaged data caught and rolled back, and the solid block's members read in any order; and the
// image for LZMA installers, with LZMA data and with zlib data, which it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/exe_file_system.h"
#include "common/test_hooks.h"
#include "e2e/installer_session.h"
#include "support/installed_items.h"
#include "support/recorded_installation.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

std::string MethodsFixture(const MethodFixture& method)
{
    return std::string("methods-") + method.name;
}

std::string Source(const std::string& name)
{
    return EnvironmentVariable("E2E_INSTALLERS") + "\\src\\methods\\" + name;
}

}  // namespace

TEST(Methods, EachInstallsAndUninstalls)
{
    for (const MethodFixture& method : kMethodFixtures) {
        SCOPED_TRACE(method.name);
        CExeFileSystem archive;
        archive.Open(FixtureInstallerPath(MethodsFixture(method)).c_str());
        EXPECT_EQ(archive.IsCompressed("alpha.txt"), method.fileKind);
        EXPECT_EQ(archive.Exists(method.block) ? archive.IsCompressed(method.block) : 0, method.blockKind);

        ScratchFolder folder;
        const std::string product = folder / "Product";
        const std::string log = folder / "setup.log";
        InstallerSession run(ReadFixtureInstaller(MethodsFixture(method)), "",
                             "/S /LOG=\"" + log + "\" /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(log));
        EXPECT_EQ(run.TempLeftovers(), "");
        EXPECT_EQ(MethodsInstallationDifferences(product), "");
        EXPECT_FALSE(Logged(RunLogLines(log), "archive check skipped (/NCRC)")) << "the digest was checked";

        EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    }
}

// One byte changed in the data of a file that compresses (or in the last solid block's second
// half): the archive's digest catches it before any change; with /NCRC the installation gets as
// far as the damaged file or block, says the installation file is damaged and rolls back what
// it installed.
TEST(Methods, DamagedDataIsCaughtAndRolledBack)
{
    const struct {
        const char* name;
        const char* switches;
        const char* message;
        bool filesStep;  // the installation started on [Files]
    } cases[] = {
        {"checked", "", "The installer is damaged. Download it again.", false},
        {"skipped", " /NCRC", "Quarrix Methods Installer: The installation file is damaged.", true},
    };
    for (const MethodFixture& method : kMethodFixtures) {
        std::string installer = ReadFixtureInstaller(MethodsFixture(method));
        DWORD size = 0;
        const DWORD start =
            FixtureEntryData(MethodsFixture(method), method.blockKind ? method.block : "manual.txt", &size);
        ASSERT_GT(size, 100u);
        installer[start + (method.blockKind ? size * 3 / 4 : size / 2)] ^= 0x10;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(method.name) + " " + c.name);
            ScratchFolder folder;
            const std::string product = folder / "Product";
            const std::string log = folder / "setup.log";
            InstallerSession run(installer, "", "/S" + std::string(c.switches) + " /LOG=\"" + log + "\" /D=" + product);
            ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
            EXPECT_FALSE(PathExists(product)) << ListTree(product);
            EXPECT_EQ(run.TempLeftovers(), "");
            const std::vector<std::string> lines = RunLogLines(log);
            EXPECT_NE(AsText(lines).find("Message not shown (silent run): "), std::string::npos) << AsText(lines);
            EXPECT_NE(AsText(lines).find(c.message), std::string::npos) << AsText(lines);
            EXPECT_EQ(Logged(lines, "Installing into " + product), c.filesStep) << AsText(lines);
            // zeta.txt, installed first, is recorded as soon as it exists, before its content is
            // read (a run killed while it is written still knows of it), whether its content lies
            // before the damage or not; the roll-back has removed it either way.
            EXPECT_EQ(Logged(lines, "Recorded for the uninstaller: FileCreated=" + product + "\\zeta.txt"), c.filesStep)
                << AsText(lines);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
        }
    }
}

namespace {

// One entry of an installer as its directory holds it, with its stored bytes (none for a member;
// for an entry held in the directory, its content).
struct RawEntry {
    std::string name;
    DWORD dataOffset;  // a member's: where it starts in the blocks' contents; a held entry's: in the held content
    DWORD compressed, crc;
    FILETIME time;
    std::string stored;
};

// The fixture's entries in directory order, as the setup program's reader loads them.
std::vector<RawEntry> RawEntries(const std::string& fixture, std::string* image)
{
    CExeFileSystem reader;
    reader.Open(FixtureInstallerPath(fixture).c_str());
    const std::string installer = ReadFixtureInstaller(fixture);
    *image = installer.substr(0, reader.GetProgramSize());
    // The blocks' contents follow one another, in directory order, where members point.
    std::vector<DWORD> starts(reader.GetCount());
    DWORD content = 0;
    for (unsigned int i = 0; i < reader.GetCount(); ++i) {
        const ArchiveEntry& e = *reader.FindEntry(reader.GetName(static_cast<int>(i)));
        starts[i] = content;
        if (e.compressed & archive::kKindSolidBlock)
            content += e.time.dwLowDateTime;
    }
    ScratchFolder folder;
    std::vector<RawEntry> entries;
    for (unsigned int i = 0; i < reader.GetCount(); ++i) {
        const ArchiveEntry& e = *reader.FindEntry(reader.GetName(static_cast<int>(i)));
        const bool member = (e.compressed & archive::kKindSolidMember) != 0;
        std::string stored;
        if (e.compressed & archive::kKindInDirectory) {
            EXPECT_EQ(1, reader.ExtractFile(e.name, (folder / "held").c_str(), 1, nullptr, 0));
            EXPECT_TRUE(ReadWholeFile(folder / "held", &stored));
        } else if (!member) {
            stored = installer.substr(e.dataOffset, e.storedSize);
        }
        entries.push_back({e.name, member ? starts[e.block] + e.dataOffset : e.dataOffset, e.compressed, e.crc, e.time,
                           stored});
    }
    return entries;
}

// The installer again, its entries laid out after image with a plain directory, the entries it
// held becoming stored entries of their own as earlier builders wrote them; or with one laid out
// by columns and deflated, as a compressed directory of the Windows builder is, holding the held
// entries' content one after another in directory order (the digest no longer matches: runs
// skip its check).
std::string Assemble(const std::string& image, const std::vector<RawEntry>& entries, bool deflatedDirectory = false)
{
    std::string file = image, held;
    std::vector<archive_test::DirectoryRow> rows;
    for (const RawEntry& e : entries) {
        DWORD compressed = e.compressed, offset = static_cast<DWORD>(file.size());
        if (e.compressed & archive::kKindSolidMember)
            offset = e.dataOffset;
        else if ((e.compressed & archive::kKindInDirectory) && deflatedDirectory)
            offset = e.dataOffset;
        else
            compressed &= ~archive::kKindInDirectory;
        rows.push_back({e.name, offset, compressed, e.crc, e.time.dwLowDateTime, e.time.dwHighDateTime});
        (compressed & archive::kKindInDirectory ? held : file) += e.stored;
    }
    if (deflatedDirectory)
        return file + archive_test::CompressedDirectory(rows, held);
    std::string directory;
    for (const archive_test::DirectoryRow& row : rows) {
        unsigned char words[archive::kEntryHeaderSize];
        archive::WriteLe32(words + archive::kEntryDataOffset, row.dataOffset);
        archive::WriteLe32(words + archive::kEntryCompressed, row.compressed);
        archive::WriteLe32(words + archive::kEntryCrc, row.crc);
        archive::WriteLe32(words + archive::kEntryTimeLow, row.timeLow);
        archive::WriteLe32(words + archive::kEntryTimeHigh, row.timeHigh);
        archive::WriteLe32(words + archive::kEntryNameLength, static_cast<DWORD>(row.name.size() + 1));
        directory.append(reinterpret_cast<const char*>(words), sizeof words);
        directory.append(row.name.c_str(), row.name.size() + 1);
    }
    unsigned char trailer[8];
    archive::WriteLe32(trailer, static_cast<DWORD>(entries.size()));
    archive::WriteLe32(trailer + 4, static_cast<DWORD>(directory.size() + archive::kTrailerSize));
    return file + directory + std::string(reinterpret_cast<const char*>(trailer), sizeof trailer) +
           std::string(reinterpret_cast<const char*>(archive::kInstallerMark), archive::kMarkSize);
}

RawEntry& Named(std::vector<RawEntry>& entries, const char* name)
{
    for (RawEntry& e : entries) {
        if (e.name == name)
            return e;
    }
    ADD_FAILURE() << "no entry " << name;
    return entries.front();
}

}  // namespace

// Damage that the digest would have caught, with its check skipped: a directory whose kinds do
// not fit together is a damaged installer before anything is done; an LZMA stream with refused
// properties or bytes behind its end, or a solid block whose length is not its content's, is a
// damaged installation file when the installation reaches it, and is rolled back.
TEST(Methods, DamageBehindTheDigestIsDamage)
{
    // Found before the catalogue is read: in the built-in English words.
    const char* const installerDamaged = "The installer is damaged: its content does not match what was built.";
    const char* const fileDamaged = "Quarrix Methods Installer: The installation file is damaged.";
    const struct {
        const char* what;
        const char* fixture;
        std::function<void(std::vector<RawEntry>&)> damage;
        const char* message;
    } cases[] = {
        {"an entry that says it is a block, without members", "methods-lzma",
         [](std::vector<RawEntry>& e) { Named(e, "manual.txt").compressed |= archive::kKindSolidBlock; },
         installerDamaged},
        {"an unknown method", "methods-lzma", [](std::vector<RawEntry>& e) { Named(e, "manual.txt").compressed = 3; },
         installerDamaged},
        {"members without a block", "methods-lzma-solid",
         [](std::vector<RawEntry>& e) { Named(e, archive::kSolidBlockName).compressed = archive::kMethodLzma; },
         installerDamaged},
        {"refused LZMA properties", "methods-lzma",
         [](std::vector<RawEntry>& e) { Named(e, "manual.txt").stored[0] = static_cast<char>(0xFF); }, fileDamaged},
        {"bytes behind an LZMA stream's end", "methods-lzma",
         [](std::vector<RawEntry>& e) { Named(e, "manual.txt").stored += "abc"; }, fileDamaged},
        {"a block longer than its content", "methods-lzma-solid",
         [](std::vector<RawEntry>& e) { ++Named(e, archive::kSolidBlockName).time.dwLowDateTime; }, fileDamaged},
        {"a block shorter than its content", "methods-lzma-solid",
         [](std::vector<RawEntry>& e) { --Named(e, archive::kSolidBlockName).time.dwLowDateTime; }, fileDamaged},
        {"the project file held beyond the directory's content", "methods-zlib",
         [](std::vector<RawEntry>& e) { Named(e, "default.rvx").dataOffset += 100000; }, installerDamaged},
        {"the catalogue held where the project file starts", "methods-zlib",
         [](std::vector<RawEntry>& e) { Named(e, "Translations.ini").dataOffset = Named(e, "default.rvx").dataOffset; },
         installerDamaged},
        {"a held entry with a method", "methods-zlib",
         [](std::vector<RawEntry>& e) { Named(e, "Translations.ini").compressed |= archive::kMethodZlib; },
         installerDamaged},
        {"the project file's content held by no entry", "methods-zlib",
         [](std::vector<RawEntry>& e) {
             RawEntry& project = Named(e, "default.rvx");
             project.compressed = archive::kMethodStored;
             project.stored = "RVX40\r\n";
             project.crc = archive_test::Crc32(project.stored);
         },
         installerDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image;
        std::vector<RawEntry> entries = RawEntries(c.fixture, &image);
        ASSERT_FALSE(entries.empty());
        ASSERT_EQ(archive::kKindInDirectory, Named(entries, "default.rvx").compressed);
        c.damage(entries);
        ScratchFolder folder;
        const std::string product = folder / "Product";
        const std::string log = folder / "setup.log";
        // What the directory holds is damaged in a deflated directory, which setup.exe reads (the
        // LZMA installers' image has no inflate); the other damage, behind a plain one.
        const bool held = std::string(c.fixture) == "methods-zlib";
        InstallerSession run(Assemble(image, entries, held), "", "/S /NCRC /LOG=\"" + log + "\" /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
        EXPECT_FALSE(PathExists(product)) << ListTree(product);
        EXPECT_EQ(run.TempLeftovers(), "");
        const std::vector<std::string> lines = RunLogLines(log);
        EXPECT_NE(AsText(lines).find(c.message), std::string::npos) << AsText(lines);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
    }
}

// A wizard installation of several blocks, decoded ahead, that fails half-way (the project names
// a file the archive lacks, after the first block's member was written): the message holds it
// while the decoders have the later blocks, and OK rolls everything back.
TEST(Methods, AWizardInstallationOfSeveralBlocksFailingHalfWayLeavesNothing)
{
    std::string image;
    std::vector<RawEntry> entries = RawEntries("methods-lzma-blocks", &image);
    ASSERT_FALSE(entries.empty());
    std::string project;
    {
        CExeFileSystem archive;
        archive.Open(FixtureInstallerPath("methods-lzma-blocks").c_str());
        ScratchFolder scratch;
        ASSERT_EQ(archive.ExtractFile("default.rvx", (scratch / "default.rvx").c_str(), 1, nullptr, 0), 1);
        ASSERT_TRUE(ReadWholeFile(scratch / "default.rvx", &project));
    }
    const std::string original = project;
    // The stored project keeps no sources: only the builder reads them.
    const std::string manual = ",%MAINDIR%docs\\manual.txt";
    const std::size_t at = project.find(manual);
    ASSERT_NE(at, std::string::npos) << project;
    project.insert(at, ",%MAINDIR%gone.txt\r\n");
    // Named as the other fixtures, whose page titles the wizard's helpers know.
    const std::string name = "Quarrix Methods";
    ASSERT_NE(project.find(name), std::string::npos);
    project.replace(project.find(name), name.size(), "Quarrix Test");
    // Behind a plain directory (the LZMA installers' image has no inflate), the project file is
    // a stored entry of its own.
    RawEntry& packed = Named(entries, "default.rvx");
    ASSERT_EQ(archive::kKindInDirectory, packed.compressed);
    ASSERT_EQ(packed.stored, original);
    packed.stored = project;
    packed.crc = archive_test::Crc32(project);

    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    InstallerSession run(Assemble(image, entries), "", "/NCRC /LOG=\"" + log + "\"");
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL) << AsText(RunLogLines(log));
    ASSERT_TRUE(StartInstalling(wizard));
    std::string text;
    ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
    EXPECT_EQ(text, "The embedded file gone.txt could not be found.\nInstallation will be aborted.");
    // Once rolled back, the wizard says that nothing was installed.
    ASSERT_TRUE(run.Answer(kSetupCaption, "OK", nullptr));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE));
    EXPECT_FALSE(run.DestinationExists()) << ListTree(run.Destination());
    EXPECT_EQ(run.TempLeftovers(), "");
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Recorded for the uninstaller: FileCreated=" + run.Destination() + "\\zeta.txt"))
        << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
}

// The wizard's Cancel, answered Yes once the first member of the second of several LZMA blocks is
// written and the decoders are ahead: the decoders stop, and the roll-back leaves no folder, no
// registry value, no record of the installation and nothing in the temporary folder.
TEST(Methods, AWizardInstallationOfSeveralBlocksCancelledMidBlockLeavesNothing)
{
    CExeFileSystem archive;
    archive.Open(FixtureInstallerPath("test-image\\blocks").c_str());
    ASSERT_TRUE(archive.Exists("<solid 0004>")) << "four blocks of eight members each";

    ScratchFolder folder;
    const std::string log = folder / "setup.log";
    // f08 to f15 make the second block: the run waits behind its ninth file, f08, until it is
    // cancelled, so that Cancel comes in the middle of the files however busy the machine is.
    SetEnvironmentVariableA(kPauseAtHook, "file:9");
    InstallerSession run(ReadFixtureInstaller("test-image\\blocks"), "", "/LOG=\"" + log + "\"");
    SetEnvironmentVariableA(kPauseAtHook, nullptr);
    HWND wizard = run.WaitForWizard(kWelcome);
    ASSERT_NE(wizard, (HWND)NULL) << AsText(RunLogLines(log));
    ASSERT_TRUE(GoToReady(wizard));
    ASSERT_TRUE(PressButton(wizard, "Install"));
    const std::string held = run.Destination() + "\\f08.txt";
    ASSERT_TRUE(WaitUntil([&] { return FileNameLine(wizard) == held; }))
        << "the second block's first member was never named: " << FileNameLine(wizard);
    ASSERT_TRUE(PressButton(wizard, "Cancel"));
    HWND question = WaitForWindow(run.ProcessId(), kSetupCaption, kPageTimeoutMs);
    ASSERT_NE(question, (HWND)NULL);
    EXPECT_EQ(MessageBoxText(question), "Do you really want to quit Setup?");
    // The question holds the installation where it was: in the middle of the files.
    EXPECT_TRUE(PathExists(held));
    EXPECT_FALSE(PathExists(run.Destination() + "\\f09.txt"));
    EXPECT_FALSE(PathExists(run.Destination() + "\\f31.txt"));

    ASSERT_TRUE(PressButton(question, "Yes"));
    ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));
    ASSERT_TRUE(run.ToldUndone(true));
    ASSERT_TRUE(run.Ended(ERROR_INSTALL_USEREXIT));
    EXPECT_FALSE(run.DestinationExists()) << ListTree(run.Destination());
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Quarrix\\Blocks Test"));
    EXPECT_EQ(StoreOfFolder(run.Destination()), "");
    EXPECT_EQ(run.TempLeftovers(), "");
    const std::vector<std::string> lines = RunLogLines(log);
    EXPECT_TRUE(Logged(lines, "Recorded for the uninstaller: FileCreated=" + run.Destination() + "\\f08.txt"))
        << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exit code 1602 (cancelled by the user)");
}

namespace {

int CancelAtOnce(unsigned int, unsigned int, const char*)
{
    return 0;
}

}  // namespace

// The installation reads a solid block in one pass; any other order, and a member after a
// cancelled one, starts the block over and still gives each member as built.
TEST(Methods, SolidMembersExtractInAnyOrder)
{
    const char* const order[] = {"alpha.txt", "zeta.txt", "manual.txt", "manual.txt", "empty.txt",
                                 "noise.bin", "alpha.txt", "zeta.txt"};
    for (const MethodFixture& method : kMethodFixtures) {
        if (!method.blockKind)
            continue;
        SCOPED_TRACE(method.name);
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "decoded ahead" : "decoded as read");
            CExeFileSystem archive;
            archive.Open(FixtureInstallerPath(MethodsFixture(method)).c_str());
            if (ahead)
                archive.StartDecoding();
            ScratchFolder folder;
            for (const char* name : order) {
                const std::string destination = folder / name;
                ASSERT_EQ(archive.ExtractFile(name, destination.c_str(), 1, nullptr, 0), 1) << name;
                std::string built, extracted;
                ASSERT_TRUE(ReadWholeFile(Source(name), &built));
                ASSERT_TRUE(ReadWholeFile(destination, &extracted));
                EXPECT_EQ(extracted, built) << name;
                if (std::string(name) == "manual.txt") {
                    // Cancelled in the middle of the block: nothing written, and the member before
                    // it comes out whole after.
                    EXPECT_EQ(archive.ExtractFile("alpha.txt", (folder / "cancelled").c_str(), 1, CancelAtOnce, 0), 0);
                    EXPECT_FALSE(PathExists(folder / "cancelled"));
                }
            }
        }
    }
}

// Several blocks decoded ahead on threads of their own while the members are written in their
// installation order: a cancel in the middle, decoders stopped half-way, and blocks taken again
// after the decoders let them go, all still give each member as built.
TEST(Methods, BlocksDecodedAheadGiveTheMembersInOrder)
{
    const char* const installation[] = {"zeta.txt", "manual.txt", "alpha.txt"};
    CExeFileSystem archive;
    archive.Open(FixtureInstallerPath("methods-lzma-blocks").c_str());
    for (const char* block : {"<solid 0001>", "<solid 0002>", "<solid 0003>"})
        ASSERT_TRUE(archive.Exists(block)) << block;
    ScratchFolder folder;
    auto extractsAsBuilt = [&](const char* name, ProgressCallback progress) {
        const std::string destination = folder / name;
        if (archive.ExtractFile(name, destination.c_str(), 1, progress, 0) != 1)
            return false;
        std::string built, extracted;
        return ReadWholeFile(Source(name), &built) && ReadWholeFile(destination, &extracted) && built == extracted;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        archive.StartDecoding();
        for (const char* name : installation) {
            if (round == 1 && std::string(name) == "manual.txt") {
                EXPECT_FALSE(extractsAsBuilt(name, CancelAtOnce));
                EXPECT_FALSE(PathExists(folder / name));
            }
            if (round == 2 && std::string(name) == "alpha.txt")
                archive.StopDecoding();
            EXPECT_TRUE(extractsAsBuilt(name, nullptr)) << name;
        }
        // Behind the blocks taken: read from the block's start again.
        EXPECT_TRUE(extractsAsBuilt("zeta.txt", nullptr));
        archive.StopDecoding();
    }
}

// The image for LZMA installers, which rvxpack takes without --stub for an archive that holds no
// zlib data (lzma-image.exe): an LZMA installer on it installs its files and registry value and
// uninstalls to nothing, as on setup.exe.
TEST(LzmaImage, AnLzmaInstallerOnItInstallsAndUninstalls)
{
    std::string image, lzmaImage;
    RawEntries("lzma-image", &image);
    const std::string setup = EnvironmentVariable("SETUP_EXE");
    ASSERT_TRUE(ReadWholeFile(setup.substr(0, setup.rfind('\\') + 1) + "setup-lzma.exe", &lzmaImage));
    EXPECT_TRUE(image == lzmaImage) << "the installer's image is not setup-lzma.exe";

    ScratchFolder folder;
    const std::string product = folder / "Product";
    const std::string log = folder / "setup.log";
    InstallerSession run(ReadFixtureInstaller("lzma-image"), "", "/S /LOG=\"" + log + "\" /D=" + product);
    ASSERT_TRUE(run.Ended(ERROR_SUCCESS)) << AsText(RunLogLines(log));
    EXPECT_EQ(run.TempLeftovers(), "");
    EXPECT_EQ(MethodsInstallationDifferences(product), "");
    const RegistryValue value = ReadRegistryValue(HKEY_CURRENT_USER, "Software/Quarrix/Lzma Image Test", "Folder");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.data, product + "\\");
    std::vector<std::string> lines = RunLogLines(log);
    EXPECT_FALSE(Logged(lines, "archive check skipped (/NCRC)")) << "the digest was checked";
    EXPECT_TRUE(Logged(lines, "Recorded for the uninstaller: FileCreated=" + product + "\\docs\\manual.txt"))
        << AsText(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exit code 0 (success)");
    // The uninstaller is the same image.
    std::string uninstaller;
    ASSERT_TRUE(ReadWholeFile(product + "\\Uninstall.exe", &uninstaller));
    EXPECT_EQ(uninstaller.compare(0, lzmaImage.size(), lzmaImage), 0);

    const std::string uninstallLog = folder / "uninstall.log";
    EXPECT_EQ(UninstallSilently(product, uninstallLog), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_FALSE(PathExists(product)) << ListTree(product);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software/Quarrix/Lzma Image Test"));
    EXPECT_EQ(StoreOfFolder(product), "");
    lines = RunLogLines(uninstallLog);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exit code 0 (success)");
}

// zlib data on the image for LZMA installers, which has no inflate (an archive the builder
// would not write: the entries laid out again behind the image, the digest's check skipped): a
// zlib entry, block or directory is a damaged installer before anything is done, as an unknown
// method is; the same LZMA entries, and the deflated directory behind setup.exe, install.
TEST(LzmaImage, ZlibDataOnItIsADamagedInstaller)
{
    std::string lzmaImage, setupImage;
    RawEntries("lzma-image", &lzmaImage);
    RawEntries("methods-zlib", &setupImage);
    ASSERT_NE(lzmaImage, setupImage);
    const char* const installerDamaged = "The installer is damaged: its content does not match what was built.";
    const struct {
        const char* what;
        const char* fixture;
        bool onLzmaImage, deflatedDirectory, installs;
    } cases[] = {
        {"LZMA entries", "methods-lzma", true, false, true},
        {"an LZMA block", "methods-lzma-solid", true, false, true},
        {"zlib entries", "methods-zlib", true, false, false},
        {"a zlib block", "methods-zlib-solid", true, false, false},
        {"a zlib directory", "methods-lzma-solid", true, true, false},
        {"a zlib directory behind setup.exe", "methods-lzma-solid", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image;
        std::vector<RawEntry> entries = RawEntries(c.fixture, &image);
        ASSERT_FALSE(entries.empty());
        ScratchFolder folder;
        const std::string product = folder / "Product";
        const std::string log = folder / "setup.log";
        InstallerSession run(Assemble(c.onLzmaImage ? lzmaImage : setupImage, entries, c.deflatedDirectory), "",
                             "/S /NCRC /LOG=\"" + log + "\" /D=" + product);
        ASSERT_TRUE(run.Ended(c.installs ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE)) << AsText(RunLogLines(log));
        const std::vector<std::string> lines = RunLogLines(log);
        EXPECT_EQ(run.TempLeftovers(), "");
        ASSERT_FALSE(lines.empty());
        if (c.installs) {
            EXPECT_EQ(MethodsInstallationDifferences(product), "");
            EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
            continue;
        }
        EXPECT_FALSE(PathExists(product)) << ListTree(product);
        EXPECT_EQ(StoreOfFolder(product), "");
        EXPECT_NE(AsText(lines).find(installerDamaged), std::string::npos) << AsText(lines);
        EXPECT_FALSE(Logged(lines, "Installing into " + product)) << AsText(lines);
        EXPECT_EQ(lines.back(), "Exit code 1603 (failed)");
    }
}
