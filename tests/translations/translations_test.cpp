// The message catalogue under Wine: lookups through the system's INI reader, the "|" rule,
// the 2000-character cut, and message boxes answered from a second thread.
#include "translations/translations.h"

#include "translations/catalog_reader.h"
#include "translations/catalog_reader_cases.h"
#include "support/test_files.h"
#include "support/ui_driver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

using testing_support::ScratchFolder;

namespace {

// Copies the catalogue text into a std::string and releases it with free, so GetString's result is
// treated as a heap buffer the caller owns. A null result turns into "(null)", so a failed
// expectation prints it instead of reading through a null pointer.
std::string Lookup(const CTranslations& translations, const char* key)
{
    char* text = translations.GetString(key);
    std::string result = text != nullptr ? text : "(null)";
    free(text);
    return result;
}

class CatalogueTest : public testing::Test {
protected:
    // SetFile is expected to answer 1 for a file it accepted. A failing ASSERT here ends only this
    // helper, not the calling test.
    void WriteCatalogue(const std::string& text)
    {
        ASSERT_TRUE(testing_support::WriteWholeFile(m_path, text));
        ASSERT_EQ(1, m_translations.SetFile(m_path.c_str()));
    }

    ScratchFolder m_folder;
    // Built from m_folder, which is declared above and is therefore constructed first. Swapping
    // the two declarations would read a folder that has not been constructed yet.
    std::string m_path = m_folder / "Translations.ini";
    CTranslations m_translations;
};

TEST_F(CatalogueTest, LooksUpTextsAndFallsBackToTheKey)
{
    // The value is 2500 characters with a 'y' at index 1999. The expected 1999 'x's followed by
    // that 'y' show that a lookup keeps exactly the first 2000 characters and drops the other 500.
    std::string longValue(2500, 'x');
    longValue[1999] = 'y';
    // The blanks around "=" and the CRLF line ends are part of what the lookups must cope with:
    // NEXT comes back as "Next >" with the blanks around the sign gone.
    WriteCatalogue("[Strings]\r\n"
                   "NEXT = Next >\r\n"
                   "two_bars=first||second\r\n"
                   "BARS=|a|\r\n"
                   "LONG=" + longValue + "\r\n"
                   "EMPTY=\r\n");
    // Keys match regardless of case ("next" finds NEXT), and each "|" becomes one newline ("||"
    // gives two). An empty value stays empty. A key the catalogue lacks comes back as itself with
    // the same "|" rule applied, as "A|B" shows.
    const struct {
        const char* key;
        std::string expected;
    } cases[] = {
        {"NEXT", "Next >"},
        {"next", "Next >"},
        {"TWO_BARS", "first\n\nsecond"},
        {"BARS", "\na\n"},
        {"LONG", std::string(1999, 'x') + "y"},
        {"EMPTY", ""},
        {"MISSING_KEY", "MISSING_KEY"},
        {"A|B", "A\nB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Lookup(m_translations, c.key)) << c.key;
    }
}

TEST_F(CatalogueTest, WithoutAFileEveryLookupIsItsKey)
{
    // A CTranslations never given a file reports IsLoaded 0 and answers every key with the key
    // itself.
    CTranslations unset;
    EXPECT_EQ(0, unset.IsLoaded());
    EXPECT_EQ("WELCOME", Lookup(unset, "WELCOME"));

    CTranslations missing;
    // A path to a file that does not exist is still accepted (SetFile 1, IsLoaded 1), yet lookups
    // fall back to the key. SetFile(nullptr) answers 0 and leaves the object unloaded again.
    EXPECT_EQ(1, missing.SetFile((m_folder / "absent.ini").c_str()));
    EXPECT_EQ(1, missing.IsLoaded());
    EXPECT_EQ("WELCOME", Lookup(missing, "WELCOME"));

    EXPECT_EQ(0, missing.SetFile(nullptr));
    EXPECT_EQ(0, missing.IsLoaded());
    EXPECT_EQ("BACK", Lookup(missing, "BACK"));
}

TEST_F(CatalogueTest, NewerKeysFallBackToTheirEnglishTexts)
{
    // The catalogue holds only INSTALL, so every other key exercises the fallback. A key with
    // built-in English text gets that text both with this file and with no file, and a key without
    // one gets itself. INSTALL shows the two sources differ: "Installieren" from the file,
    // "&Install" with none.
    WriteCatalogue("[Strings]\r\nINSTALL=Installieren\r\n");
    CTranslations unset;
    const struct {
        const char* key;
        const char* inCatalogue;  // from the catalogue that lacks every key but INSTALL
        const char* withoutFile;
    } cases[] = {
        {"INSTALL", "Installieren", "&Install"},
        {"FINISHED", "Installation Complete", "Installation Complete"},
        {"READY_DESTINATION", "Destination folder:\n%MAINDIR%", "Destination folder:\n%MAINDIR%"},
        {"SETUP_CAPTION", "%APPNAME% Setup", "%APPNAME% Setup"},
        {"FINISH", "FINISH", "FINISH"},  // an older key has no English text of its own
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.inCatalogue, Lookup(m_translations, c.key)) << c.key;
        EXPECT_EQ(c.withoutFile, Lookup(unset, c.key)) << c.key;
    }
}

TEST_F(CatalogueTest, BuilderReaderAgreesWithTheSystem)
{
    // Each shared case goes to both the system's INI reader and CatalogReader, and both must give
    // c.expected, or the key when expected is null. This keeps the builder's parser in step with
    // what the system reads.
    for (const CatalogReaderCase& c : kCatalogReaderCases) {
        WriteCatalogue(c.text);
        std::string expected = c.expected != nullptr ? c.expected : c.key;
        char system[256];
        // The default is a marker text. When the system returns it, the key is absent and the key
        // itself is what the catalogue would show. The 256-byte buffer caps what the system reader
        // can return for a case.
        GetPrivateProfileStringA("Strings", c.key, "\x01missing", system, sizeof(system), m_path.c_str());
        std::string systemValue = std::string(system) == "\x01missing" ? c.key : system;
        EXPECT_EQ(expected, systemValue) << "system reader: " << c.text;

        // An absent key comes back as an empty optional and is mapped to the key, the same way as
        // the system result above.
        std::optional<std::string> builderValue = CatalogReader(c.text).Value("Strings", c.key);
        EXPECT_EQ(expected, builderValue.value_or(c.key)) << "builder reader: " << c.text;
    }
}

// Answers the next message box of this process from another thread: waits for the box with
// the caption, records its text and presses the button.
class BoxAnswerer {
public:
    // The thread starts inside the member-initializer list. m_thread is declared after m_text and
    // m_pressed, so both are constructed before the thread body can write them.
    BoxAnswerer(const char* caption, const char* button)
        : m_thread([this, caption, button] {
              // Waits for a window with the caption in this process, passing 10000 as the limit to
              // WaitForWindow. If none appears, m_text stays empty and m_pressed stays false.
              HWND box = testing_support::WaitForWindow(GetCurrentProcessId(), caption, 10000);
              if (box != NULL) {
                  m_text = testing_support::MessageBoxText(box);
                  m_pressed = testing_support::PressButton(box, button);
              }
          })
    {
    }
    // Joins when Text was never called, since destroying a joinable std::thread calls
    // std::terminate.
    ~BoxAnswerer()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // Joins before reading, so m_text is read only after the thread has finished writing it. It
    // joins unconditionally, so it is called once per answerer.
    const std::string& Text()
    {
        m_thread.join();
        return m_text;
    }
    // Read after Text, which has already joined the thread; the tests keep that order.
    bool Pressed() const { return m_pressed; }

private:
    std::string m_text;
    bool m_pressed = false;
    std::thread m_thread;
};

TEST_F(CatalogueTest, ShowMessageReturnsTheButtonPressed)
{
    WriteCatalogue("[Strings]\r\nINSTALL_TITLE=Example Setup\r\n"
                   "DO_YOU_REALY_WANT_TO_QUIT=Quit now?|Nothing is installed yet.\r\n");
    const struct {
        const char* button;
        int expected;
    } cases[] = {{"Yes", IDYES}, {"No", IDNO}};
    for (const auto& c : cases) {
        // Created before ShowMessage, which returns only once the box is closed, so the answerer
        // must already be waiting. Each case gets its own answerer, joined by Text.
        BoxAnswerer answer("Example Setup", c.button);
        // INSTALL_TITLE supplies the caption the answerer waits for, and the "|" in the message
        // must reach the box as a newline.
        int result = m_translations.ShowMessage(NULL, "DO_YOU_REALY_WANT_TO_QUIT", "INSTALL_TITLE",
                                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        EXPECT_EQ("Quit now?\nNothing is installed yet.", answer.Text());
        EXPECT_TRUE(answer.Pressed());
        EXPECT_EQ(c.expected, result) << c.button;
    }
}

TEST_F(CatalogueTest, FormattedMessagesFillOnlySafeTexts)
{
    // Only COULD_NOT_CREATE_SHORTCUT, with two %s and two arguments, is filled in. A text holding
    // %d or %n, or more %s than argCount, is shown unformatted. A missing key shows the key.
    WriteCatalogue("[Strings]\r\nERROR=Setup error\r\n"
                   "COULD_NOT_CREATE_SHORTCUT=Shortcut %s to %s failed.\r\n"
                   "COULD_NOT_EXECUTE_FILE=Cannot run %s (%d) %n\r\n"
                   "COULD_NOT_CREATE_INI_FILE=%s and %s\r\n");
    const char* const args[] = {"C:\\Menu\\a.lnk", "C:\\App\\a.exe"};
    const struct {
        const char* key;
        int argCount;
        const char* expected;
    } cases[] = {
        {"COULD_NOT_CREATE_SHORTCUT", 2, "Shortcut C:\\Menu\\a.lnk to C:\\App\\a.exe failed."},
        {"COULD_NOT_EXECUTE_FILE", 1, "Cannot run %s (%d) %n"},
        {"COULD_NOT_CREATE_INI_FILE", 1, "%s and %s"},
        {"MISSING_FORMAT_KEY", 1, "MISSING_FORMAT_KEY"},
    };
    for (const auto& c : cases) {
        // The caption is the ERROR text "Setup error", and OK presses the single button of an
        // MB_ICONERROR box, so every case expects IDOK.
        BoxAnswerer answer("Setup error", "OK");
        int result = m_translations.ShowFormattedMessage(NULL, c.key, "ERROR", MB_ICONERROR, args, c.argCount);
        EXPECT_EQ(c.expected, answer.Text()) << c.key;
        EXPECT_EQ(IDOK, result) << c.key;
    }
}

}  // namespace
