// The test DLLs themselves: what other tests rely on when they register and unregister them.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/test_dll.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

typedef HRESULT(WINAPI* ServerExport)();

// A missing export gives -1, which is neither S_OK nor E_FAIL, so the expectations catch it.
HRESULT CallExport(HMODULE module, const char* name)
{
    ServerExport function = reinterpret_cast<ServerExport>(GetProcAddress(module, name));
    return function ? function() : HRESULT(-1);
}

}  // namespace

TEST(TestDlls, ComServerRecordsBothCallsWithItsPath)
{
    ScratchFolder folder;
    DllCallRecorder recorder(folder / "calls.txt");
    // The copy has a known path, which the recorded lines must name.
    std::string dll = CopyTestDll(kComServerDll, folder.Path());
    HMODULE module = LoadLibraryA(dll.c_str());
    ASSERT_TRUE(module);
    EXPECT_EQ(S_OK, CallExport(module, "DllRegisterServer"));
    EXPECT_EQ(S_OK, CallExport(module, "DllUnregisterServer"));
    FreeLibrary(module);
    EXPECT_EQ((std::vector<std::string>{"DllRegisterServer|" + dll, "DllUnregisterServer|" + dll}),
              recorder.Calls());
}

TEST(TestDlls, FailExportMakesThatExportFail)
{
    ScratchFolder folder;
    DllCallRecorder recorder(folder / "calls.txt");
    recorder.FailExport("DllRegisterServer");
    // Loaded from the build folder: only the results and the number of calls matter here.
    HMODULE module = LoadLibraryA(TestDllPath(kComServerDll).c_str());
    ASSERT_TRUE(module);
    EXPECT_EQ(E_FAIL, CallExport(module, "DllRegisterServer"));
    EXPECT_EQ(S_OK, CallExport(module, "DllUnregisterServer"));
    FreeLibrary(module);
    // The failing call is recorded too, since each export records before it picks its result.
    EXPECT_EQ(2u, recorder.Calls().size());
}

TEST(TestDlls, RegisterOnlyLacksTheUnregisterExport)
{
    // No recorder is needed; only the export table is checked.
    HMODULE module = LoadLibraryA(TestDllPath(kRegisterOnlyDll).c_str());
    ASSERT_TRUE(module);
    EXPECT_TRUE(GetProcAddress(module, "DllRegisterServer"));
    EXPECT_FALSE(GetProcAddress(module, "DllUnregisterServer"));
    FreeLibrary(module);
}

TEST(TestDlls, DependentRecordsTheSiblingItLoaded)
{
    ScratchFolder folder;
    DllCallRecorder recorder(folder / "calls.txt");
    std::string dll = CopyTestDll(kDependentDll, folder.Path());
    // The sibling sits next to the dependent copy, where the loader finds it when it searches the
    // DLL's own folder.
    std::string sibling = CopyTestDll(kSiblingDll, folder.Path());

    // (The plain search order would look in the program's folder, not the DLL's, and fail;
    // Wine then keeps the file mapped, so that is not tried here.)
    HMODULE module = LoadLibraryExA(dll.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(module);
    EXPECT_EQ(S_OK, CallExport(module, "DllUnregisterServer"));
    FreeLibrary(module);
    // The line names the sibling copy in the scratch folder, which shows which file was loaded.
    EXPECT_EQ(std::vector<std::string>{"DllUnregisterServer|" + dll + "|" + sibling}, recorder.Calls());
}
