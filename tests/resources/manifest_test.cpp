// The manifest in setup.exe, read back through the activation context the system builds from
// it: administrator rights, every Windows version from Vista on, the version 6 common
// controls, system DPI awareness.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_files.h"

using testing_support::EnvironmentVariable;

namespace {

class ProgramManifest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string program = EnvironmentVariable("SETUP_EXE");
        ACTCTXA context = {};
        context.cbSize = sizeof(context);
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = program.c_str();
        context.lpResourceName = MAKEINTRESOURCEA(1);  // the manifest a process is created with
        m_context = CreateActCtxA(&context);
        ASSERT_NE(m_context, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    }
    void TearDown() override
    {
        if (m_context != INVALID_HANDLE_VALUE)
            ReleaseActCtx(m_context);
    }

    // The answer to a query of the context, as many bytes as it takes.
    std::vector<BYTE> Query(ULONG infoClass, void* subject = nullptr)
    {
        SIZE_T size = 0;
        QueryActCtxW(0, m_context, subject, infoClass, nullptr, 0, &size);
        std::vector<BYTE> answer(size);
        if (!size || !QueryActCtxW(0, m_context, subject, infoClass, answer.data(), size, &size))
            answer.clear();
        return answer;
    }

    HANDLE m_context = INVALID_HANDLE_VALUE;
};

// Rights on demand: the program starts as the user who runs it, and only a per-machine run starts
// itself again as administrator.
TEST_F(ProgramManifest, RunsAsTheInvokingUser)
{
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
    ASSERT_TRUE(QueryActCtxW(0, m_context, nullptr, RunlevelInformationInActivationContext, &level, sizeof(level),
                             nullptr));
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(ProgramManifest, NamesEveryWindowsVersionFromVistaOn)
{
    // Vista, 7, 8, 8.1 and 10, whose entry Windows 11 shares.
    const GUID versions[] = {
        {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},
        {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
        {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
        {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
        {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},
    };
    std::vector<BYTE> answer = Query(CompatibilityInformationInActivationContext);
    ASSERT_GE(answer.size(), sizeof(DWORD));
    EXPECT_EQ(reinterpret_cast<const ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION*>(answer.data())->ElementCount,
              sizeof(versions) / sizeof(versions[0]));
    // The size of an entry differs between system versions, so each identifier is looked for
    // in the answer's bytes.
    for (const GUID& version : versions) {
        const BYTE* id = reinterpret_cast<const BYTE*>(&version);
        EXPECT_NE(std::search(answer.begin(), answer.end(), id, id + sizeof(GUID)), answer.end())
            << "supported OS " << std::hex << version.Data1;
    }
}

TEST_F(ProgramManifest, BindsTheVersion6CommonControls)
{
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(m_context, &cookie));
    ACTCTX_SECTION_KEYED_DATA redirection = {};
    redirection.cbSize = sizeof(redirection);
    BOOL found = FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, "comctl32.dll",
                                          &redirection);
    DeactivateActCtx(0, cookie);
    ASSERT_TRUE(found) << "comctl32.dll is not redirected";

    DWORD assembly = redirection.ulAssemblyRosterIndex;
    std::vector<BYTE> answer = Query(AssemblyDetailedInformationInActivationContext, &assembly);
    ASSERT_FALSE(answer.empty());
    std::wstring identity =
        reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(answer.data())
            ->lpAssemblyEncodedAssemblyIdentity;
    EXPECT_NE(identity.find(L"Microsoft.Windows.Common-Controls,"), std::wstring::npos);
    EXPECT_NE(identity.find(L"version=\"6."), std::wstring::npos);
}

TEST_F(ProgramManifest, IsSystemDpiAware)
{
    // Declared only for builds that target Vista and later; the tests build for XP.
    using QuerySettings = BOOL(WINAPI*)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);
    auto querySettings = reinterpret_cast<QuerySettings>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryActCtxSettingsW")));
    ASSERT_NE(querySettings, nullptr);
    WCHAR value[16] = {};
    SIZE_T written = 0;
    ASSERT_TRUE(querySettings(0, m_context, nullptr, L"dpiAware", value, 16, &written));
    EXPECT_STREQ(value, L"true");
}

}  // namespace
