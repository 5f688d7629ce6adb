// Signed program files keep their role, a signed installer's archive reads as the unsigned
// one's (files from tests/builder/signed_installer.sh), and a signed installer installs and
// writes an Uninstall.exe that names no certificate table (the plain fixture installer, signed
// by tests/support/sign_test_file.sh).
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_format.h"
#include "archive/exe_file_system.h"
#include "archive/program_image.h"
#include "e2e/installer_session.h"
#include "startup/setup_kind.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

std::string SignedFile(const char* name)
{
    return EnvironmentVariable("SIGNED_INSTALLER_DIR") + "\\" + name;
}

bool IsFile(CExeFileSystem& archive, const char* name)
{
    return !(archive.IsCompressed(name) & (archive::kKindSolidBlock | archive::kKindDigest));
}

// Every file of the archive, extracted into the folder; the listing of names.
std::string ExtractAll(CExeFileSystem& archive, const ScratchFolder& folder)
{
    std::string names;
    for (unsigned int i = 0; i < archive.GetCount(); ++i) {
        const char* name = archive.GetName(i);
        if (!IsFile(archive, name))
            continue;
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

    // Signing rewrites only what the digest leaves out.
    EXPECT_TRUE(signedArchive.CheckDigest(nullptr, nullptr));
    EXPECT_TRUE(unsignedArchive.CheckDigest(nullptr, nullptr));

    ScratchFolder fromUnsigned, fromSigned;
    EXPECT_EQ(ExtractAll(signedArchive, fromSigned), ExtractAll(unsignedArchive, fromUnsigned));
    for (unsigned int i = 0; i < unsignedArchive.GetCount(); ++i) {
        const char* name = unsignedArchive.GetName(i);
        if (!IsFile(unsignedArchive, name))
            continue;
        std::string a, b;
        ASSERT_TRUE(ReadWholeFile(fromUnsigned / name, &a));
        ASSERT_TRUE(ReadWholeFile(fromSigned / name, &b));
        EXPECT_EQ(a, b) << name;
    }
}

namespace {

// The security directory of an image (file offset and size of its certificate table).
std::pair<std::uint32_t, std::uint32_t> SecurityDirectory(const std::string& image)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.data());
    const std::uint32_t entry = archive::ReadLe32(bytes + 0x3C) + 24 + 96 + 4 * 8;
    return {archive::ReadLe32(bytes + entry), archive::ReadLe32(bytes + entry + 4)};
}

}  // namespace

TEST(SignedFiles, ASignedInstallerInstallsAndUninstallsAndItsUninstallerNamesNoCertificateTable)
{
    const std::string installer = ReadFixtureInstaller("plain-signed");
    const InstallerParts unsignedParts = ReadInstaller(FixtureInstallerPath("plain"));
    ASSERT_NE(SecurityDirectory(installer).second, 0u) << "the fixture is signed";

    InstallerSession run(installer);
    ASSERT_TRUE(InstallToTheEnd(run));
    EXPECT_EQ("Read me first.\r\n", [&] {
        std::string text;
        ReadWholeFile(run.Destination() + "\\readme.txt", &text);
        return text;
    }());
    EXPECT_EQ("", run.TempLeftovers());

    // The program image as the unsigned installer has it (but for the checksum, which signing
    // changed), then the uninstaller mark; no certificate table named.
    std::string uninstaller;
    const std::string uninstallerPath = run.Destination() + "\\Uninstall.exe";
    ASSERT_TRUE(ReadWholeFile(uninstallerPath, &uninstaller));
    const std::string& image = unsignedParts.programImage;
    ASSERT_EQ(image.size() + archive::kMarkSize, uninstaller.size());
    EXPECT_EQ(SecurityDirectory(uninstaller), std::make_pair(0u, 0u));
    const std::uint32_t checksum = archive::ReadLe32(reinterpret_cast<const unsigned char*>(image.data()) + 0x3C) + 24 + 64;
    EXPECT_EQ(uninstaller.substr(0, checksum), image.substr(0, checksum));
    EXPECT_EQ(uninstaller.substr(checksum + 4), image.substr(checksum + 4) + std::string(reinterpret_cast<const char*>(archive::kUninstallerMark), archive::kMarkSize));
    EXPECT_EQ(GetSetupFileKind(uninstallerPath.c_str()), Uninstaller);

    EXPECT_TRUE(UninstallWithItsUninstaller(run.Destination()));
}

// The methods product built with each method and signed after: the digest still holds, and it
// installs silently (its digest checked) and uninstalls.
TEST(SignedFiles, ASignedInstallerOfEachMethodPassesItsDigestAndInstalls)
{
    for (const MethodFixture& method : kMethodFixtures) {
        SCOPED_TRACE(method.name);
        const std::string name = std::string("methods-") + method.name + "-signed";
        const std::string installer = ReadFixtureInstaller(name);
        ASSERT_NE(SecurityDirectory(installer).second, 0u) << "the fixture is signed";
        CExeFileSystem archive;
        archive.Open(FixtureInstallerPath(name).c_str());
        EXPECT_TRUE(archive.CheckDigest(nullptr, nullptr));

        ScratchFolder folder;
        const std::string product = folder / "Product";
        InstallerSession run(installer, "", "/S /D=" + product);
        ASSERT_TRUE(run.Ended(ERROR_SUCCESS));
        EXPECT_EQ(run.TempLeftovers(), "");
        EXPECT_EQ(MethodsInstallationDifferences(product), "");
        EXPECT_EQ(UninstallSilently(product, folder / "uninstall.log"), static_cast<DWORD>(ERROR_SUCCESS));
    }
}
