// The builder's resource rewriting on a small program image of three sections (code, resources,
// relocations), and the [Branding] values it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "builder/branding.h"
#include "builder/check.h"
#include "builder/pe_resources.h"

namespace builder {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void Set32(Bytes& b, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Offsets in the test image: headers at 0, PE header at 0x40, optional header at 0x58,
// section table at 0x138; .text at 0x1000 (file 0x400), .rsrc at 0x2000 (file 0x600, an empty
// directory), .reloc at 0x3000 (file 0x800).
enum { kOptional = 0x58, kDirectories = kOptional + 96, kSections = kOptional + 224 };

Bytes TestImage()
{
    Bytes image(0xA00, 0);
    image[0] = 'M';
    image[1] = 'Z';
    Set32(image, 0x3C, 0x40);
    Set32(image, 0x40, 0x4550);
    image[0x44] = 0x4C;  // i386
    image[0x45] = 0x01;
    image[0x46] = 3;      // sections
    image[0x54] = 224;    // optional header size
    image[kOptional] = 0x0B;
    image[kOptional + 1] = 0x01;
    Set32(image, kOptional + 32, 0x1000);  // section alignment
    Set32(image, kOptional + 36, 0x200);   // file alignment
    Set32(image, kOptional + 56, 0x4000);  // size of image
    Set32(image, kOptional + 60, 0x400);   // size of headers
    Set32(image, kOptional + 92, 16);
    Set32(image, kDirectories + 8 * 2, 0x2000);
    Set32(image, kDirectories + 8 * 2 + 4, 16);
    Set32(image, kDirectories + 8 * 5, 0x3000);
    Set32(image, kDirectories + 8 * 5 + 4, 12);
    const char* names[] = {".text", ".rsrc", ".reloc"};
    for (int i = 0; i < 3; ++i) {
        const std::size_t at = kSections + 40 * i;
        std::memcpy(&image[at], names[i], std::strlen(names[i]));
        Set32(image, at + 8, 0x200);
        Set32(image, at + 12, 0x1000 * (i + 1));
        Set32(image, at + 16, 0x200);
        Set32(image, at + 20, 0x400 + 0x200 * i);
    }
    for (int i = 0; i < 0x200; ++i)
        image[0x400 + i] = static_cast<std::uint8_t>(i * 7);  // the "code"
    Set32(image, 0x800, 0x1000);                              // a relocation block
    Set32(image, 0x804, 12);
    Set32(image, 0x808, 0x3004);
    return image;
}

Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

TEST(ProgramResources, WrittenResourcesReadBackAndTheOtherSectionsKeepTheirContent)
{
    const Bytes image = TestImage();
    EXPECT_TRUE(ReadResources(image).empty());

    struct Case {
        const char* what;
        ResourceTable table;
    } cases[] = {
        {"small: fits the section", {{{kResourceVersion, 1, 0x409}, Filled(100, 1)}}},
        {"large: the relocations move",
         {{{kResourceBitmap, 132, 0x409}, Filled(20000, 2)},
          {{kResourceIcon, 1, 0x409}, Filled(3, 3)},
          {{kResourceIcon, 2, 0x407}, Filled(5, 4)},
          {{kResourceGroupIcon, 107, 0x409}, Filled(20, 5)}}},
    };
    for (Case& c : cases) {
        ResourceId named;
        named.name = u"CUSTOM";
        c.table[{named, named, 0}] = Filled(9, 9);
        const Bytes out = ReplaceResources(image, c.table);
        EXPECT_EQ(c.table, ReadResources(out)) << c.what;
        EXPECT_TRUE(std::equal(image.begin() + 0x400, image.begin() + 0x600, out.begin() + 0x400)) << c.what;
        // The relocations: wherever they now are, the directory names them and they are intact.
        const std::uint32_t rva = Get32(out, kDirectories + 8 * 5);
        const std::uint32_t section = kSections + 80;
        EXPECT_EQ(rva, Get32(out, section + 12)) << c.what;
        const std::uint32_t raw = Get32(out, section + 20);
        EXPECT_EQ(0x3004u, Get32(out, raw + 8)) << c.what;
        EXPECT_EQ(rva + 0x1000, Get32(out, kOptional + 56)) << c.what << ": size of image";
        EXPECT_EQ(out.size(), raw + 0x200) << c.what;
        EXPECT_EQ(0u, Get32(out, kSections + 40 + 12) % 0x1000);
        EXPECT_EQ(0u, rva % 0x1000);
    }
}

TEST(ProgramResources, RefusesWhatItCannotRewrite)
{
    Bytes notAProgram(100, 0);
    EXPECT_THROW(ReadResources(notAProgram), ResourceError);

    Bytes trailing = TestImage();
    trailing.push_back(1);  // data after the last section that no signature directory names
    EXPECT_THROW(ReplaceResources(trailing, {{{kResourceBitmap, 1, 0}, Filled(8000, 1)}}), ResourceError);

    // A code section after the resources cannot move.
    Bytes codeAfter = TestImage();
    Set32(codeAfter, kDirectories + 8 * 5, 0);
    EXPECT_THROW(ReplaceResources(codeAfter, {{{kResourceBitmap, 1, 0}, Filled(8000, 1)}}), ResourceError);
    EXPECT_NO_THROW(ReplaceResources(codeAfter, {{{kResourceBitmap, 1, 0}, Filled(100, 1)}}));

    Bytes damaged = TestImage();
    Set32(damaged, 0x600 + 12, 0x00000050);  // 80 named entries in a 16-byte directory
    EXPECT_THROW(ReadResources(damaged), ResourceError);
}

class BrandingCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("branding-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        std::filesystem::copy_file(std::filesystem::path(QUARRIX_SAMPLE_DIR) / "Translations.ini",
                                   m_folder / "Translations.ini");
        Write("note.txt", "not a picture");
        Write("tiny.ico", std::string("\0\0\1\0\1\0", 6));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(m_folder / name, std::ios::binary) << content;
    }

    // The check's output for a project whose [Branding] section holds the lines.
    std::string Check(const std::string& branding)
    {
        Write("p.rvx", "RVX40\r\n[Global]\r\nApplicationName = A\r\nDefaultDir = C:\\A\r\n[Branding]\r\n" + branding +
                           "[Files]\r\n");
        std::ostringstream out, err;
        RunCheck({(m_folder / "p.rvx").string()}, out, err);
        return err.str();
    }

    std::filesystem::path m_folder;
};

TEST_F(BrandingCheck, ReportsValuesThatCannotBeUsedWithTheirLines)
{
    struct Case {
        const char* lines;
        const char* finding;  // part of the one error expected
    } cases[] = {
        {"Icon = missing.ico\r\n", "p.rvx:6: error: [Branding] Icon: cannot read"},
        {"Icon = note.txt\r\n", "note.txt is not an .ico file"},
        {"Icon = tiny.ico\r\n", "is an .ico file that is cut short"},
        {"WizardPicture = note.txt\r\n", "p.rvx:6: error: [Branding] WizardPicture: "},
        {"WizardPicture = tiny.ico\r\n", "tiny.ico is not a .bmp file"},
        {"CompanyName = Q\r\nProductVersion = 2.x\r\n", "p.rvx:7: error: [Branding] ProductVersion: \"2.x\" is not a version"},
        {"ProductVersion = 1.2.3.4.5\r\n", "\"1.2.3.4.5\" is not a version"},
        {"ProductVersion = 70000\r\n", "\"70000\" is not a version"},
    };
    for (const Case& c : cases) {
        const std::string report = Check(c.lines);
        EXPECT_NE(std::string::npos, report.find(c.finding)) << c.lines << report;
        EXPECT_NE(std::string::npos, report.find("1 error,")) << c.lines << report;
    }
    const std::string good = Check("ProductVersion = 65535.0.1\r\nCompanyName = Q\r\n");
    EXPECT_NE(std::string::npos, good.find("0 errors, 0 warnings")) << good;
    const std::string misspelt = Check("companyname = Q\r\n");
    EXPECT_NE(std::string::npos, misspelt.find("is not the key CompanyName")) << misspelt;
}

}  // namespace
}  // namespace builder
