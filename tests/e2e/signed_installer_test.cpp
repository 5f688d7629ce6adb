// Signed program files keep their role, and a signed installer's archive reads as the unsigned
// one's: the files come from tests/builder/signed_installer.sh.
#include <gtest/gtest.h>

#include <string>

#include "archive/exe_file_system.h"
#include "startup/setup_kind.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

std::string SignedFile(const char* name)
{
    return EnvironmentVariable("SIGNED_INSTALLER_DIR") + "\\" + name;
}

// Every entry of the archive, extracted into the folder; the listing of names.
std::string ExtractAll(CExeFileSystem& archive, const ScratchFolder& folder)
{
    std::string names;
    for (unsigned int i = 0; i < archive.GetCount(); ++i) {
        const char* name = archive.GetName(i);
        names += std::string(name) + "\n";
        EXPECT_EQ(archive.ExtractFile(name, (folder / name).c_str(), 1, nullptr, 0), 1) << name;
    }
    return names;
}

}  // namespace

TEST(SignedFiles, KeepTheirRole)
{
    EXPECT_EQ(GetSetupFileKind(SignedFile("signed.exe").c_str()), Installer);
    EXPECT_EQ(GetSetupFileKind(SignedFile("signed-uninstall.exe").c_str()), Uninstaller);
    EXPECT_EQ(GetSetupFileKind(SignedFile("unsigned.exe").c_str()), Installer);
}

TEST(SignedFiles, TheArchiveOfASignedInstallerReadsAsTheUnsignedOne)
{
    CExeFileSystem unsignedArchive, signedArchive;
    unsignedArchive.Open(SignedFile("unsigned.exe").c_str());
    signedArchive.Open(SignedFile("signed.exe").c_str());
    ASSERT_GT(unsignedArchive.GetCount(), 2u);
    EXPECT_EQ(signedArchive.GetProgramSize(), unsignedArchive.GetProgramSize());

    ScratchFolder fromUnsigned, fromSigned;
    EXPECT_EQ(ExtractAll(signedArchive, fromSigned), ExtractAll(unsignedArchive, fromUnsigned));
    for (unsigned int i = 0; i < unsignedArchive.GetCount(); ++i) {
        const char* name = unsignedArchive.GetName(i);
        std::string a, b;
        ASSERT_TRUE(ReadWholeFile(fromUnsigned / name, &a));
        ASSERT_TRUE(ReadWholeFile(fromSigned / name, &b));
        EXPECT_EQ(a, b) << name;
    }
}
