// Loading DLLs once the DLL search is restricted to the system folder, as the setup program
// restricts it first thing: system DLLs come from the system folder even when a copy lies
// beside the program, and a DLL that the installation registers still finds the DLLs it imports
// in its own folder. Its own test program, since the restriction holds for the whole process.
#include "common/system_library.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>

#include "support/test_dll.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ProgramFolder()
{
    std::string program = ModulePath(nullptr);
    return program.substr(0, program.rfind('\\'));
}

class SystemLibrary : public testing::Test {
protected:
    static void SetUpTestSuite() { RestrictDllSearchToSystemFolder(); }
};

TEST_F(SystemLibrary, LoadsSystemDllsFromTheSystemFolderOnly)
{
    char system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(system, MAX_PATH));
    // A decoy beside the test program, where a plain LoadLibraryA would look first.
    const std::string decoy = CopyTestDll(kSiblingDll, ProgramFolder(), "version.dll");
    ASSERT_FALSE(decoy.empty());
    for (const char* name : {"version.dll", "winmm.dll", "comctl32.dll"}) {
        HMODULE module = LoadSystemLibrary(name);
        ASSERT_NE(nullptr, module) << name;
        EXPECT_EQ(0u, Lower(ModulePath(module)).find(Lower(system) + "\\")) << ModulePath(module);
        FreeLibrary(module);
    }
    EXPECT_EQ(nullptr, GetModuleHandleA(decoy.c_str()));
    EXPECT_TRUE(DeleteFileA(decoy.c_str()));
}

TEST_F(SystemLibrary, ARegisteredDllFindsItsSiblingInItsOwnFolderOnly)
{
    ScratchFolder folder;
    const std::string dependent = CopyTestDll(kDependentDll, folder.Path());
    ASSERT_FALSE(dependent.empty());
    // Without its sibling it does not load, not even with one beside the program.
    const std::string decoy = CopyTestDll(kSiblingDll, ProgramFolder());
    ASSERT_FALSE(decoy.empty());
    EXPECT_EQ(nullptr, LoadRegisteredLibrary(dependent.c_str()));
    EXPECT_TRUE(DeleteFileA(decoy.c_str()));

    const std::string sibling = CopyTestDll(kSiblingDll, folder.Path());
    HMODULE module = LoadRegisteredLibrary(dependent.c_str());
    ASSERT_NE(nullptr, module);
    EXPECT_NE(nullptr, GetModuleHandleA(sibling.c_str()));
    FreeLibrary(module);
    EXPECT_EQ(nullptr, GetModuleHandleA(sibling.c_str()));
}

TEST_F(SystemLibrary, TimeGetTimeCountsMilliseconds)
{
    DWORD before = GetTickCount();
    DWORD first = SystemTimeGetTime();
    Sleep(50);
    DWORD elapsed = SystemTimeGetTime() - first;
    EXPECT_GE(elapsed, 40u);
    EXPECT_LE(elapsed, GetTickCount() - before + 20);
}

TEST_F(SystemLibrary, InitialisesTheProgressBarClass)
{
    ASSERT_TRUE(InitCommonControlClasses(ICC_PROGRESS_CLASS));
    WNDCLASSEXA info = {sizeof info};
    EXPECT_TRUE(GetClassInfoExA(nullptr, PROGRESS_CLASSA, &info));
}

}  // namespace
