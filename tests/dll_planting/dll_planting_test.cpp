// The setup program started from a folder that also holds DLLs named like system DLLs (a
// downloads folder after a web page dropped them there) loads none of them, in any role and
// through a whole installation and uninstallation, even with Wine told to prefer such DLLs to
// its own. Each planted DLL leaves a marker when loaded (planted_dll.cpp); the unhardened
// control program shows that it would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "e2e/installer_session.h"
#include "support/started_programs.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

using namespace testing_support;

namespace {

// The planted DLLs, as files to write beside a program. PLANTED_NAMES: the DLL names, separated
// by commas, that Wine is told to prefer from the program's folder
// (tests/dll_planting/CMakeLists.txt).
std::vector<std::pair<std::string, std::string>> PlantedFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    std::string dll;
    EXPECT_TRUE(ReadWholeFile(EnvironmentVariable("PLANTED_DLL"), &dll));
    std::string names = EnvironmentVariable("PLANTED_NAMES") + ",";
    for (size_t start = 0, comma; (comma = names.find(',', start)) != std::string::npos; start = comma + 1) {
        std::string file = names.substr(start, comma - start);
        files.push_back({file.find('.') == std::string::npos ? file + ".dll" : file, dll});
    }
    return files;
}

// A folder holding every planted DLL.
class PlantedFolder : public ScratchFolder {
public:
    PlantedFolder()
    {
        for (const auto& file : PlantedFiles())
            m_planted &= WriteWholeFile(*this / file.first, file.second);
    }
    bool AllPlanted() const { return m_planted; }

private:
    bool m_planted = true;
};

// Every test collects the markers of its programs, and of the programs they start, in a
// folder of its own.
class DllPlanting : public testing::Test {
protected:
    void SetUp() override { SetEnvironmentVariableA("PLANTED_MARKERS", m_markers.Path().c_str()); }
    void TearDown() override { SetEnvironmentVariableA("PLANTED_MARKERS", nullptr); }
    std::string Markers() const { return ListFiles(m_markers.Path()); }

private:
    ScratchFolder m_markers;
};

std::string Mark(const unsigned char* mark)
{
    return std::string(reinterpret_cast<const char*>(mark), archive::kMarkSize);
}

// Runs a program in the folder, with the planted DLLs preferred, until it ends or shows a
// window (a role that stops at a message box is ended by the test).
void RunWithPlantedDlls(const std::string& program, const std::string& temp)
{
    ChildProcess run;
    ASSERT_TRUE(run.Start("\"" + program + "\"", {"TMP=" + temp, "TEMP=" + temp}));
    DWORD exitCode = 99;
    std::vector<HWND> windows;
    ASSERT_TRUE(WaitUntil([&] {
        windows = VisibleWindowsOf(run.Id());
        return run.WaitForExit(0, &exitCode) || !windows.empty();
    }));
    if (!windows.empty())
        WaitUntilIdle(windows.front());
    // With the programs it started (the split part starts a copy of itself, which would hold the
    // single-instance mutex against the next case).
    EXPECT_TRUE(EndStartedPrograms()) << StartedProgramsRunning();
}

}  // namespace

TEST_F(DllPlanting, TheUnhardenedControlLoadsThePlantedDlls)
{
    PlantedFolder folder;
    ASSERT_TRUE(folder.AllPlanted());
    ScratchFolder temp;
    std::string control = folder / "control.exe";
    ASSERT_TRUE(CopyFileA(EnvironmentVariable("CONTROL_EXE").c_str(), control.c_str(), FALSE));
    RunWithPlantedDlls(control, temp.Path());
    std::string markers = Markers();
    for (const char* loaded : {"winmm.dll.loaded", "version.dll.loaded", "uxtheme.dll.loaded", "comctl32.dll.loaded"})
        EXPECT_NE(markers.find(loaded), std::string::npos) << loaded << " missing from: " << markers;
}

TEST_F(DllPlanting, NoRoleOfTheProgramLoadsAPlantedDll)
{
    std::string image;
    ASSERT_TRUE(ReadWholeFile(EnvironmentVariable("SETUP_EXE"), &image));
    std::string emptyArchive(8, '\0');
    emptyArchive[4] = 24;
    struct Case {
        const char* role;
        std::string tail;
    } cases[] = {
        {"split part", ""},
        {"uninstaller", Mark(archive::kUninstallerMark)},
        {"installer", emptyArchive + Mark(archive::kInstallerMark)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        PlantedFolder folder;
        ASSERT_TRUE(folder.AllPlanted());
        ScratchFolder temp;
        std::string program = folder / "setup.exe";
        ASSERT_TRUE(WriteWholeFile(program, image + c.tail));
        RunWithPlantedDlls(program, temp.Path());
        EXPECT_EQ(Markers(), "");
    }
}

TEST_F(DllPlanting, AnInstallationAndItsUninstallationBesidePlantedDllsLoadNone)
{
    InstallerSession run(ReadFixtureInstaller("plain"), "", "", PlantedFiles());
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(InstallToTheEnd(run));
    EXPECT_EQ(Markers(), "") << "the installer";

    // Uninstall.exe beside planted DLLs too; they are files the installation did not make, so
    // the uninstaller asks before it removes them with its folder.
    const std::string product = run.Destination();
    for (const auto& file : PlantedFiles())
        ASSERT_TRUE(WriteWholeFile(product + "\\" + file.first, file.second));
    ScratchFolder temp;
    ChildProcess uninstaller;
    ASSERT_TRUE(uninstaller.Start("\"" + product + "\\Uninstall.exe\"", {"TMP=" + temp.Path(), "TEMP=" + temp.Path()}));
    // The uninstaller's question, then the folder question, both under the product's caption.
    for (int asked = 0; asked < 2; ++asked) {
        HWND question = WaitForMessageBox(uninstaller.Id(), "Quarrix Test Uninstall", kPageTimeoutMs);
        ASSERT_NE(question, (HWND)NULL) << asked;
        ASSERT_TRUE(PressButton(question, "Yes")) << asked;
        ASSERT_TRUE(WaitForWindowGone(question, kPageTimeoutMs));
    }
    HWND status = WaitForUninstallerWindow(uninstaller.Id());
    ASSERT_NE(status, (HWND)NULL);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(GetDlgItem(status, IDOK)) != FALSE; }));
    ASSERT_TRUE(PressButton(status, "OK"));
    DWORD exitCode = 1;
    ASSERT_TRUE(uninstaller.WaitForExit(kPageTimeoutMs, &exitCode));
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(product); }, 100)) << ListTree(product);
    // The store's copy and the self-removal batches have ended too.
    EXPECT_TRUE(WaitForStartedProgramsToEnd(kPageTimeoutMs)) << StartedProgramsRunning();
    EXPECT_EQ(Markers(), "") << "the uninstaller";
}
