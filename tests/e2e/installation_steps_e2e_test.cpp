// The installation steps end to end: the sample product and the test product (which also
// registers a test DLL and runs a program) installed through the wizard, then removed by their
// own Uninstall.exe; and a bad line in each step's section in turn, after which the roll-back
// leaves nothing of the steps before it.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include "common/registry_helpers.h"
#include "e2e/installer_session.h"
#include "project/placeholders.h"
#include "support/installed_items.h"
#include "support/test_dll.h"
#include "support/test_product.h"

using namespace testing_support;

namespace {

// Removes the installation with its own Uninstall.exe; no question about a folder may come up,
// since that would hold the uninstaller before its end.
void UninstallFrom(const std::string& product)
{
    // EXPECT rather than ASSERT, so a failed uninstall is reported and the caller still goes on to
    // check what was left behind.
    EXPECT_TRUE(UninstallWithItsUninstaller(product));
}

// Installs the sample fixture through the whole wizard, reads back its shell links, INI entries
// and registry values, then runs the installed Uninstall.exe and checks that the links' folder,
// the desktop link and both keys are gone.
TEST(InstallationSteps, TheSampleMakesItsShortcutsSettingsAndProgramEntryAndItsLogTakesThemAway)
{
    // COM is brought up on the test thread before any shell link is read, and taken down only
    // after the uninstall checks, at the end of the test.
    CoInitialize(NULL);
    // Supplies the start-menu folder, desktop link and the two registry keys that the checks below
    // compare against and then expect to be removed.
    SampleLeftovers sample;
    InstallerSession run(ReadFixtureInstaller("sample"));
    ASSERT_TRUE(InstallToTheEnd(run, true));
    const std::string product = run.Destination();
    const std::string main = product + "\\";

    // One expected shortcut: the link file and the target, working folder and icon file it must
    // hold; an empty icon file is what the two readme links are expected to carry.
    struct Link {
        std::string path, target, workingFolder, iconFile;
    } links[] = {
        {sample.programs + "\\Uninstall Quarrix Notes.lnk", main + "Uninstall.exe", main, main + "Uninstall.exe"},
        {sample.programs + "\\Read Me.lnk", main + "readme.txt", main, ""},
        {sample.desktopLink, main + "readme.txt", main, ""},
    };
    // Each link must load before its fields are compared, and every field is compared as an exact
    // string.
    for (const Link& expected : links) {
        SCOPED_TRACE(expected.path);
        ShellLinkFields link = ReadShellLink(expected.path);
        ASSERT_TRUE(link.loaded);
        EXPECT_EQ(expected.target, link.target);
        EXPECT_EQ(expected.workingFolder, link.workingFolder);
        EXPECT_EQ(expected.iconFile, link.iconFile);
    }
    EXPECT_EQ("English", ReadIniValue(main + "settings.ini", "General", "Language"));
    EXPECT_EQ("1.2", ReadIniValue(main + "settings.ini", "General", "Version"));
    EXPECT_EQ("data", ReadIniValue(main + "settings.ini", "Notes", "Folder"));
    // One expected registry value: the hive, the key path (written with forward slashes, as
    // ReadRegistryValue is given them here), the value name and the data as text, so the flag
    // values are compared as the string "1".
    struct Value {
        HKEY root;
        std::string key;
        const char* name;
        std::string data;
    } values[] = {
        {HKEY_LOCAL_MACHINE, sample.uninstallKey, "DisplayName", "Quarrix Notes"},
        {HKEY_LOCAL_MACHINE, sample.uninstallKey, "UninstallString", "\"" + main + "Uninstall.exe\""},
        {HKEY_LOCAL_MACHINE, sample.uninstallKey, "NoModify", "1"},
        {HKEY_CURRENT_USER, sample.productKey, "FirstRun", "1"},
        {HKEY_CURRENT_USER, sample.productKey, "InstallDir", main},
    };
    // The value's name is streamed into the failure output so that a mismatch shows which of the
    // five failed.
    for (const Value& value : values)
        EXPECT_EQ(value.data, ReadRegistryValue(value.root, value.key, value.name).data) << value.name;

    // After the uninstall, the whole start-menu folder must be gone, not just its links, and both
    // registry keys must be removed outright rather than merely emptied.
    UninstallFrom(product);
    EXPECT_FALSE(PathExists(sample.programs));
    EXPECT_FALSE(PathExists(sample.desktopLink));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, sample.uninstallKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, sample.productKey));
    CoUninitialize();
}

// The plain fixture with the test product's sections, its DLL and the probe among its files,
// and badLine at the end of badSection.
InstallerParts TestProduct(const std::string& notes, const std::string& badSection = "",
                           const std::string& badLine = "")
{
    // Builds on the plain fixture: each program is added as an uncompressed archive entry, and its
    // [Files] line goes right after the section header, ahead of the fixture's own lines.
    InstallerParts parts = ReadInstaller(FixtureInstallerPath("plain"));
    // Each program's name inside the archive, and where its bytes are read from on the build
    // machine; the probe's name contains a space, so the installer's command line has to quote it
    // (checked at the notes line below).
    const struct {
        const char* name;
        std::string source;
    } programs[] = {{kComServerDll, TestDllPath(kComServerDll)}, {"run probe.exe", RUN_PROBE_EXE}};
    std::string lines;
    for (const auto& program : programs) {
        archive_test::TestEntry entry;
        entry.name = program.name;
        entry.compressed = false;
        // EXPECT rather than ASSERT because this function returns a value; a failed read leaves
        // the entry's content empty and the build goes on.
        EXPECT_TRUE(ReadWholeFile(program.source, &entry.content)) << program.source;
        parts.entries.push_back(entry);
        // For the probe this gives "bin\run probe.exe, %MAINDIR%bin\run probe.exe\r\n": the
        // archive path first, then the target below the installation folder.
        lines += std::string("bin\\") + program.name + ", %MAINDIR%bin\\" + program.name + "\r\n";
    }
    EXPECT_TRUE(parts.Replace("default.rvx", "[Files]\r\n", "[Files]\r\n" + lines));
    const TestProductPaths paths = {"%MAINDIR%bin\\test_com_server.dll", "%MAINDIR%bin\\run probe.exe", notes};
    // The test product's sections are appended to the end of the project file; the happy-path test
    // leaves badSection and badLine at their empty defaults.
    parts.Find("default.rvx")->content += TestProductSections(paths, badSection, badLine);
    return parts;
}

// Installs the test product, checks that its DLL was registered exactly once and that the probe
// ran with its arguments, then uninstalls and expects the DLL to be unregistered and nothing left.
TEST(InstallationSteps, TheTestProductRegistersItsDllRunsItsProgramAndItsLogTakesAllAway)
{
    // Removes leftovers first and again at the end, so that registry values or files from an
    // earlier run cannot make this one pass or fail.
    RemoveTestProductLeftovers();
    // Both the call record and the probe's notes live outside the installation, so they survive
    // the uninstaller removing the product folder and can be read afterwards.
    ScratchFolder outside;
    DllCallRecorder recorder(outside / "calls.txt");
    InstallerSession run(TestProduct(outside / "notes.txt").Build());
    ASSERT_TRUE(InstallToTheEnd(run, false));
    const std::string main = run.Destination() + "\\";
    const std::string dll = main + "bin\\test_com_server.dll";

    // Exactly one call, registration, with the installed DLL's full path; a second registration or
    // a wrong path fails the vector comparison.
    EXPECT_EQ(std::vector<std::string>{"DllRegisterServer|" + dll}, recorder.Calls());
    std::string notes;
    EXPECT_TRUE(ReadWholeFile(outside / "notes.txt", &notes)) << "the program ran before Finish";
    // The probe writes its own quoted path, the quoted notes path and then "1 ran", which shows
    // that both arguments arrived whole, spaces and all.
    EXPECT_EQ("\"" + main + "bin\\run probe.exe\" \"" + (outside / "notes.txt") + "\" 1 ran\n", notes);
    EXPECT_EQ("1", ReadRegistryValue(HKEY_CURRENT_USER, "Software/Quarrix Product Test", "FirstRun").data);
    EXPECT_EQ("English", ReadIniValue(main + "settings.ini", "General", "Language"));

    UninstallFrom(run.Destination());
    // The uninstall adds exactly one call, unregistration, for the same path, after the
    // registration recorded during the install.
    EXPECT_EQ((std::vector<std::string>{"DllRegisterServer|" + dll, "DllUnregisterServer|" + dll}),
              recorder.Calls());
    EXPECT_EQ("", TestProductLeftovers(run.Destination()));
    RemoveTestProductLeftovers();
}

// For each of the six sections in turn, a bad line at its end must fail the run with that step's
// message; the roll-back must then leave no files, registry values or temporary files, and must
// undo any DLL registration.
TEST(InstallationSteps, ABadLineInEachSectionEndsTheRunWithItsMessageAndLeavesNothing)
{
    // The fixture catalogue's texts where a step takes its message from there.
    const char* const kMessages[] = {
        "Failed to create shortcuts due to errors in RVX file.\nInstallation will be aborted.",
        "Failed to create/modidify INI files: Unable to realize RVX file placeholders.\nInstallation will be aborted.",
        "Failed to write to regestry: The following line in the RVX file contained an unrecognized key.\n"
        "HKCU/Software/Quarrix Product Test/Count=1\nInstallation will be aborted",
        "Could not write to the registry: HKEY_CURRENT_USER/Software/Quarrix Product Test/Empty=",
        "Failed to register dll file: The following dll file could not be loaded.\n{main}missing.dll\n"
        "Installation will be aborted.",
        "Could not run \"{main}no such program.exe\".",
    };
    // Index of the DLL-registration section. Because a bad line sits at the end of its section,
    // the test DLL is registered before that case's own failure and before the run case's failure;
    // the roll-back then unregisters it.
    const int kRegisterStep = 4;
    // The loop index selects both the bad line and its expected message, so kMessages must stay in
    // step with the bad-line table.
    for (int failing = 0; failing < 6; ++failing) {
        SCOPED_TRACE(kBadLines[failing].section);
        // Each case gets a clean slate and its own scratch folder and recorder, so DLL calls from
        // one case are never counted in the next.
        RemoveTestProductLeftovers();
        ScratchFolder outside;
        DllCallRecorder recorder(outside / "calls.txt");
        InstallerSession run(TestProduct(outside / "notes.txt", kBadLines[failing].section,
                                         kBadLines[failing].line).Build());
        HWND wizard = run.WaitForWizard(kWelcome);
        ASSERT_TRUE(StartInstalling(wizard, run.Destination()));
        std::string text;
        // The single failure message is answered with OK and its text is kept for comparison.
        ASSERT_TRUE(run.Answer(kSetupCaption, "OK", &text));
        std::string message = kMessages[failing];
        // Replaces each "{main}" with the destination plus a backslash; a destination C:\P turns
        // "{main}missing.dll" into "C:\P\missing.dll".
        for (size_t at; (at = message.find("{main}")) != std::string::npos;)
            message.replace(at, 6, run.Destination() + "\\");
        EXPECT_EQ(message, text);
        // The roll-back's notice has to come after the failure message and before the run ends, in
        // this order.
        ASSERT_TRUE(run.ToldUndone(false));
        ASSERT_TRUE(run.Ended(ERROR_INSTALL_FAILURE)) << "one message and the roll-back's, then the end";

        EXPECT_EQ("", TestProductLeftovers(run.Destination()));
        EXPECT_EQ("", run.TempLeftovers());
        const std::string dll = run.Destination() + "\\bin\\test_com_server.dll";
        std::vector<std::string> calls;
        // From the registration case on, the good DLL was registered and then unregistered by the
        // roll-back; the earlier cases never reach registration, so they expect no calls at all.
        if (failing >= kRegisterStep)
            calls = {"DllRegisterServer|" + dll, "DllUnregisterServer|" + dll};
        EXPECT_EQ(calls, recorder.Calls());
    }
    RemoveTestProductLeftovers();
}

}  // namespace
