// The builder's resource rewriting on a small program image of three sections (code, resources,
// relocations), and the [Branding] values it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "builder/branding.h"
#include "builder/check.h"
#include "builder/pe_resources.h"
#include "builder_test_util.h"

namespace builder {
namespace {

using Bytes = std::vector<std::uint8_t>;

using buildertest::kDirectories;
using buildertest::kOptional;
using buildertest::kSections;

// Each resource in the cases gets its own fill byte (1 to 5, and 9 for the named one), so a
// resource whose bytes land in another's place fails the comparison.
Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// ReplaceResources rewrites the .rsrc section and ReadResources must give back exactly the table
// written, while the code bytes stay put and the relocations, moved or not, stay where the headers
// say they are.
TEST(ProgramResources, WrittenResourcesReadBackAndTheOtherSectionsKeepTheirContent)
{
    const Bytes image = buildertest::SmallProgramImage();
    // The image's .rsrc section holds a directory with no entries, so nothing is read before any
    // rewrite.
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
    // Taken by reference and not const, since the named resource is added to each case's table
    // before it is written.
    for (Case& c : cases) {
        ResourceId named;
        named.name = u"CUSTOM";
        // The key's first two parts are the string id CUSTOM rather than a number, with language
        // 0, so both cases also write and read back a resource known by name.
        c.table[{named, named, 0}] = Filled(9, 9);
        const Bytes out = ReplaceResources(image, c.table);
        EXPECT_EQ(c.table, ReadResources(out)) << c.what;
        // File bytes 0x400 to 0x600 are the .text section's 0x200 raw bytes; however large the
        // resources grow, they must come out unchanged.
        EXPECT_TRUE(std::equal(image.begin() + 0x400, image.begin() + 0x600, out.begin() + 0x400)) << c.what;
        // The relocations: wherever they now are, the directory names them and they are intact.
        const std::uint32_t rva = buildertest::Le32(out, kDirectories + 8 * 5);
        // Section headers are 40 bytes each, so kSections + 80 is the third header, the .reloc
        // section's; +12 is its virtual address and +20 its file offset.
        const std::uint32_t section = kSections + 80;
        EXPECT_EQ(rva, buildertest::Le32(out, section + 12)) << c.what;
        const std::uint32_t raw = buildertest::Le32(out, section + 20);
        // The third word of the relocation data, 0x3004 in SmallProgramImage, must be found at the
        // section's new file offset, so the block moved whole.
        EXPECT_EQ(0x3004u, buildertest::Le32(out, raw + 8)) << c.what;
        // The relocations are the last section and take one 0x1000 alignment unit, so the image
        // size is their RVA plus 0x1000; in the small case 0x3000 + 0x1000 = 0x4000, as before the
        // rewrite.
        EXPECT_EQ(rva + 0x1000, buildertest::Le32(out, kOptional + 56)) << c.what << ": size of image";
        // The file ends with the relocations' 0x200 raw bytes.
        EXPECT_EQ(out.size(), raw + 0x200) << c.what;
        // The .rsrc section's RVA (second header, +12) must stay a multiple of the 0x1000 section
        // alignment.
        EXPECT_EQ(0u, buildertest::Le32(out, kSections + 40 + 12) % 0x1000);
        EXPECT_EQ(0u, rva % 0x1000);
    }
}

TEST(ProgramResources, RefusesWhatItCannotRewrite)
{
    Bytes notAProgram(100, 0);
    EXPECT_THROW(ReadResources(notAProgram), ResourceError);

    Bytes trailing = buildertest::SmallProgramImage();
    trailing.push_back(1);  // data after the last section that no signature directory names
    // 8000 bytes cannot fit the .rsrc section's 0x200, so the sections after it would have to
    // move, and with the extra byte at the end the rewrite is refused.
    EXPECT_THROW(ReplaceResources(trailing, {{{kResourceBitmap, 1, 0}, Filled(8000, 1)}}), ResourceError);

    // A code section after the resources cannot move.
    Bytes codeAfter = buildertest::SmallProgramImage();
    // With the relocation directory's RVA cleared, nothing names the third section as relocations.
    buildertest::SetLe32(codeAfter, kDirectories + 8 * 5, 0);
    EXPECT_THROW(ReplaceResources(codeAfter, {{{kResourceBitmap, 1, 0}, Filled(8000, 1)}}), ResourceError);
    // 100 bytes fit within the 0x200 the section already has, so nothing after it moves and the
    // rewrite goes through.
    EXPECT_NO_THROW(ReplaceResources(codeAfter, {{{kResourceBitmap, 1, 0}, Filled(100, 1)}}));

    // The resource directory sits at file 0x600; 16 bytes of header plus 80 entries of 8 bytes
    // each is 656 bytes, past the section's 0x200.
    Bytes damaged = buildertest::SmallProgramImage();
    buildertest::SetLe32(damaged, 0x600 + 12, 0x00000050);  // 80 named entries in a 16-byte directory
    EXPECT_THROW(ReadResources(damaged), ResourceError);
}

class BrandingCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random seed and the test's name keep tests, and runs with different seeds, out of
        // each other's folders.
        m_folder = std::filesystem::temp_directory_path() /
                   ("branding-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        // The check reads the Translations.ini beside the project when no catalogue is given, so
        // the sample's copy sits beside p.rvx.
        std::filesystem::copy_file(std::filesystem::path(QUARRIX_SAMPLE_DIR) / "Translations.ini",
                                   m_folder / "Translations.ini");
        Write("note.txt", "not a picture");
        // Six bytes that the Icon case reports as an .ico file cut short and the WizardPicture
        // case as no .bmp file.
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
        // Findings and the summary, such as "1 error,", go to err; out is not looked at.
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
        // Each case must give exactly one error, the one whose text it names; the summary's "1
        // error," shows there is no other.
        EXPECT_NE(std::string::npos, report.find("1 error,")) << c.lines << report;
    }
    // 65535 is accepted as a version part where 70000 above is refused, and this project must give
    // neither errors nor warnings.
    const std::string good = Check("ProductVersion = 65535.0.1\r\nCompanyName = Q\r\n");
    EXPECT_NE(std::string::npos, good.find("0 errors, 0 warnings")) << good;
    // A key written in the wrong case gives a finding that names the key it is not.
    const std::string misspelt = Check("companyname = Q\r\n");
    EXPECT_NE(std::string::npos, misspelt.find("is not the key CompanyName")) << misspelt;
}

}  // namespace
}  // namespace builder
