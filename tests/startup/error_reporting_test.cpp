// The error conventions under Wine: the real message boxes each kind of report shows, the
// report-once rule of the fatal-error path, and extraction results sorted for their messages
// against real archives.
#include "startup/error_reporting.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "archive/exe_file_system.h"
#include "archive/test_archive_writer.h"
#include "startup/globals.h"
#include "support/message_boxes.h"
#include "support/test_files.h"
#include "translations/translations.h"

using namespace testing_support;

namespace {

const char kGenericText[] = "An unspecified error occured. The installation will be terminated.";

class ErrorReportingTest : public ::testing::Test {
protected:
    // g_translations is global, so a catalogue loaded by one test would otherwise change the
    // captions and texts that later tests expect.
    void TearDown() override { g_translations.SetFile(nullptr); }

    // Writes the given lines under a [Strings] section and loads them; a failing ASSERT here
    // returns only from this helper, so the calling test carries on and fails later on its box
    // checks.
    void LoadCatalogue(const std::string& strings)
    {
        ASSERT_TRUE(WriteWholeFile(m_catalogue, "[Strings]\r\n" + strings));
        // SetFile is expected to return 1 once the file is loaded.
        ASSERT_EQ(1, g_translations.SetFile(m_catalogue.c_str()));
    }

    ScratchFolder m_folder;
    // Built from m_folder, which is declared above it and so is constructed first; swapping the
    // two declarations would use the folder before it exists.
    std::string m_catalogue = m_folder / "Translations.ini";
};

// Checks all four attributes of a shown box; in the cases below, an icon of "" goes with MB_OK and
// "error" with MB_ICONERROR.
void ExpectBox(const SeenMessageBox& box, const char* caption, const std::string& text,
               const char* icon, const char* buttons)
{
    EXPECT_EQ(caption, box.caption);
    EXPECT_EQ(text, box.text);
    EXPECT_EQ(icon, box.icon);
    EXPECT_EQ(buttons, box.buttons);
}

// The first item holds a space and backslashes, so the expected texts show that arguments go into
// the message unchanged.
const char* const kItems[] = {"C:\\a b\\file.txt", "C:\\App\\app.ini"};

// One report and the single OK box it must show.
struct ReportCase {
    const char* name;
    void (*show)();
    const char* text;
    const char* icon;
};

// Each case gets a fresh answerer, so boxes from earlier cases are never counted; the ASSERT stops
// a case whose box count is wrong before seen[0] is read.
void ExpectEachShowsOneBox(const ReportCase* cases, size_t count, const char* caption)
{
    for (const ReportCase* c = cases; c < cases + count; ++c) {
        SCOPED_TRACE(c->name);
        MessageBoxAnswerer answerer;
        c->show();
        std::vector<SeenMessageBox> seen = answerer.Seen();
        ASSERT_EQ(1u, seen.size()) << Describe(seen);
        ExpectBox(seen[0], caption, c->text, c->icon, "OK");
    }
}

}  // namespace

TEST_F(ErrorReportingTest, FixedTextsShowUnderErrorWithTheStyleGiven)
{
    // "%%" comes out as one "%" ("100%%" gives "100%"), while a format whose "%d" has only string
    // items to take is shown as the raw format text.
    const ReportCase cases[] = {
        {"plain, MB_OK", [] { ShowFixedError(NULL, "Failed to load default.rvx.", MB_OK); },
         "Failed to load default.rvx.", ""},
        {"plain, MB_ICONERROR", [] { ShowFixedError(NULL, "Out of memory.", MB_ICONERROR); },
         "Out of memory.", "error"},
        {"formatted", [] { ShowFixedFormattedError(NULL, "Could not open %s (100%%).", kItems, 1, MB_ICONERROR); },
         "Could not open C:\\a b\\file.txt (100%).", "error"},
        {"formatted, unsafe format shown as it stands",
         [] { ShowFixedFormattedError(NULL, "%s: %d", kItems, 1, MB_OK); }, "%s: %d", ""},
    };
    ExpectEachShowsOneBox(cases, sizeof cases / sizeof cases[0], "Error");
}

TEST_F(ErrorReportingTest, CatalogueKeysAreLookedUpForTextAndCaption)
{
    // A "|" in a value becomes a line break in the text, and the ERROR key supplies the caption
    // for every case in this test.
    LoadCatalogue("ERROR=Setup error\r\nDISK_IS_FULL=The disk is full.|Free some space.\r\n"
                  "COULD_NOT_CREATE_INI_FILE=Cannot write %s in %s.\r\n");
    // A key that the catalogue lacks is shown as the key itself, and this includes
    // UNSPECIFIED_ERROR_OCCURED when a catalogue is loaded.
    const ReportCase cases[] = {
        {"key", [] { ShowCatalogError(NULL, "DISK_IS_FULL", MB_OK); }, "The disk is full.\nFree some space.", ""},
        {"missing key shows the key", [] { ShowCatalogError(NULL, "COPY_EMBEDDED_BITMAP_FAILED", MB_ICONERROR); },
         "COPY_EMBEDDED_BITMAP_FAILED", "error"},
        {"formatted", [] { ShowFormattedCatalogError("COULD_NOT_CREATE_INI_FILE", kItems, 2); },
         "Cannot write C:\\a b\\file.txt in C:\\App\\app.ini.", "error"},
        {"generic", [] { ShowUnspecifiedError(); }, "UNSPECIFIED_ERROR_OCCURED", "error"},
    };
    ExpectEachShowsOneBox(cases, sizeof cases / sizeof cases[0], "Setup error");
}

TEST_F(ErrorReportingTest, ACatalogueWithoutErrorShowsTheKeyAsCaption)
{
    // With a catalogue loaded but no ERROR key, the caption is the key name "ERROR" rather than
    // the built-in "Error".
    LoadCatalogue("UNSPECIFIED_ERROR_OCCURED=Something went wrong.\r\n");
    const ReportCase generic[] = {{"generic", [] { ShowUnspecifiedError(); }, "Something went wrong.", "error"}};
    ExpectEachShowsOneBox(generic, 1, "ERROR");
}

// The fatal-error path reports what nobody has reported, once, in the language of the moment.
TEST_F(ErrorReportingTest, TheFatalErrorPathReportsOnlyWhatIsUnreported)
{
    // Only QVE_REPORTED is kept silent; every other thrown value gets the generic report, whether
    // an enum value outside the named ones, an archive error or a plain int.
    const struct {
        const char* name;
        void (*fail)();
        bool shown;
    } cases[] = {
        {"reported", [] { throw QVE_REPORTED; }, false},
        {"unreported", [] { throw QVE_UNREPORTED; }, true},
        {"unknown value", [] { throw static_cast<QVE_EXCEPTION>(7); }, true},
        {"archive error", [] { throw CExeFileSystem::EFS_READ_FAILED; }, true},
        {"step code", [] { throw 3; }, true},
    };
    // The no-catalogue pass has to come first, because a loaded catalogue stays loaded until
    // TearDown.
    for (bool loaded : {false, true}) {
        if (loaded)
            LoadCatalogue("ERROR=Setup error\r\nUNSPECIFIED_ERROR_OCCURED=Setup must end.\r\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (loaded ? ", catalogue loaded" : ", no catalogue"));
            MessageBoxAnswerer answerer;
            try {
                c.fail();
            } catch (...) {
                // Called from inside the handler, where the caught value is still the current
                // exception.
                ReportCaughtFailure();
            }
            std::vector<SeenMessageBox> seen = answerer.Seen();
            ASSERT_EQ(c.shown ? 1u : 0u, seen.size()) << Describe(seen);
            if (c.shown && loaded)
                ExpectBox(seen[0], "Setup error", "Setup must end.", "error", "OK");
            else if (c.shown)
                ExpectBox(seen[0], "Error", kGenericText, "error", "OK");
        }
    }
}

// Builds an installer with a stub image and two entries, opens it, and releases it afterwards.
class ExtractionOutcomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive_test::TestEntry good;
        good.name = "Translations.ini";
        good.content = "[Strings]\r\nERROR=Error\r\n";
        archive_test::TestEntry corrupt;
        corrupt.name = "default.rvx";
        corrupt.content = "[Global]\r\nAppName=Test\r\n";
        const std::string damaged = "[Global]\r\nAppName=Tesx\r\n";
        // The entry stores the damaged text uncompressed while its expected content is the
        // undamaged text, so extracting it hits a CRC mismatch; damaged only needs to outlive
        // BuildInstaller, which is called in the same scope.
        corrupt.storedOverride = &damaged;
        corrupt.compressed = false;
        std::string installer = archive_test::BuildInstaller("MZ" + std::string(1000, 'p'), {good, corrupt});
        ASSERT_TRUE(WriteWholeFile(m_installer, installer));
        g_exeFileSystem.Open(m_installer.c_str());
    }
    // A failed Open leaves the reader empty and lets go of the installer, so its folder can go.
    void TearDown() override
    {
        try {
            g_exeFileSystem.Open((m_folder / "none.exe").c_str());
        } catch (CExeFileSystem::EFSERROR) {
        }
    }

    ScratchFolder m_folder;
    std::string m_installer = m_folder / "setup.exe";
};

TEST_F(ExtractionOutcomeTest, EachResultOfAnExtractionHasItsOutcome)
{
    // The run must name a path on a device that reports itself full; without it the test stops
    // here.
    const char* full = getenv("QUARRIX_FULL_DEVICE");
    ASSERT_TRUE(full) << "the test run links a full device for this case";
    const struct {
        const char* name;
        const char* entry;
        std::string destination;
        ExtractionOutcome expected;
        bool written;
    } cases[] = {
        {"extracted", "Translations.ini", m_folder / "out\\Translations.ini", EXTRACTION_DONE, true},
        {"CRC mismatch", "default.rvx", m_folder / "default.rvx", EXTRACTION_CORRUPT, false},
        {"disk full", "Translations.ini", full, EXTRACTION_DISK_FULL, false},
        {"no such entry", "missing.bmp", m_folder / "missing.bmp", EXTRACTION_NOT_COPIED, false},
        {"folder cannot be made", "Translations.ini", m_installer + "\\below\\a.ini",
         EXTRACTION_NOT_COPIED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A full disk reported by an earlier call must not colour this one.
        SetLastError(ERROR_DISK_FULL);
        EXPECT_EQ(c.expected, ExtractClassified(c.entry, c.destination.c_str()));
        // The full device is left unchecked, since whether a partly written file remains there is
        // not part of the outcome.
        if (c.destination != full)
            EXPECT_EQ(c.written, PathExists(c.destination));
    }
    std::string text;
    // The one successful extraction must hold exactly the good entry's content.
    ASSERT_TRUE(ReadWholeFile(m_folder / "out\\Translations.ini", &text));
    EXPECT_EQ("[Strings]\r\nERROR=Error\r\n", text);
}
