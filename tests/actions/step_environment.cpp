/*
 * Sets the global state that the installation steps read before each test and restores it
 * afterwards. That state is COM, a translation catalogue written into the scratch folder, the
 * application name, an installation folder inside the scratch folder, the project text parsed by
 * g_fileParser, and a fresh temporary uninstall log. The destructor closes the log first and
 * uninitialises COM last, the reverse of the constructor. LogRecords reads the log through a copy
 * and Undo runs its roll-back. The free helpers expand placeholders, fill message templates and
 * check that exactly one error box was shown.
 */
#include "actions/step_environment.h"

#include <objbase.h>

#include <cstring>

#include "common/win_owners.h"
#include "project/file_parser.h"
#include "project/placeholders.h"
#include "startup/globals.h"
#include "translations/translations.h"
#include "uninstall/uninstall_logger.h"

using namespace testing_support;

namespace step_testing {

// Must equal the ERROR value in kCatalogue below, since ShowedStepError compares each box's
// caption with it.
const char kErrorCaption[] = "Setup problem";

namespace {

// The step messages that come from the catalogue, each with its arguments in brackets.
const char kCatalogue[] =
    "[Strings]\r\n"
    "ERROR=Setup problem\r\n"
    "COULD_NOT_CREATE_SHORTCUT=No shortcut [%s] to [%s]\r\n"
    "COULD_NOT_CREATE_SHORTCUT_DIR_PATH=No shortcut folder [%s]\r\n"
    "COULD_NOT_CREATE_INI_FILE_DIR_PATH=No INI folder [%s]\r\n"
    "COULD_NOT_CREATE_INI_FILE=No INI file [%s]\r\n"
    "COULD_NOT_WRITE_TO_INI_FILE=No INI entry in [%s]\r\n"
    "COULD_NOT_WRITE_LINE_TO_REGESTRY=No registry line [%s]\r\n"
    "COULD_NOT_EXECUTE_FILE=Not run [%s]\r\n";

}  // namespace

StepEnvironment::StepEnvironment(const std::string& sections)
{
    CoInitialize(NULL);
    std::string catalogue = m_scratch / "Translations.ini";
    WriteWholeFile(catalogue, kCatalogue);
    g_translations.SetFile(catalogue.c_str());
    SetAppName("Quarrix Steps Test");
    // The folder is not created here, so the steps have to make it, and the space in its name ends
    // up in every value built from %MAINDIR%.
    m_mainDir = m_scratch / "Main Dir\\";
    SetMainDir(m_mainDir.c_str());
    std::string project = "RVX40\r\n[Global]\r\nApplicationName = Quarrix Steps Test\r\n" + sections;
    g_fileParser.LoadText(project.data(), static_cast<unsigned int>(project.size()));
    g_uninstallLogger.CreateTempLog();
}

StepEnvironment::~StepEnvironment()
{
    g_uninstallLogger.CloseLog();
    g_fileParser.LoadText("", 0);
    g_translations.SetFile(nullptr);
    CoUninitialize();
}

std::vector<std::string> StepEnvironment::LogRecords()
{
    std::string copy = m_scratch / "log copy.txt";
    std::string text;
    std::vector<std::string> records;
    if (!g_uninstallLogger.CopyLogTo(copy.c_str()) || !ReadWholeFile(copy, &text))
        return records;
    DeleteFileA(copy.c_str());
    // After the UTF-8 mark that the log begins with.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // Only text that ends with '\n' becomes a record, so a last line without one is dropped.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        records.push_back(text.substr(start, end - start));
    return records;
}

int StepEnvironment::Undo()
{
    return g_uninstallLogger.UndoLog(nullptr, 0);
}

std::string Expanded(const std::string& text)
{
    // HeapString owns the buffer that ExpandPlaceholders returns; a null result gives an empty
    // string.
    HeapString expanded(ExpandPlaceholders(text.c_str()));
    return expanded.Get() ? expanded.Get() : "";
}

std::string Fill(std::string text, const char* mark, const std::string& value)
{
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, strlen(mark), value);
    return text;
}

::testing::AssertionResult ShowedStepError(const std::vector<SeenMessageBox>& seen, const std::string& text)
{
    // Exactly one box must have been shown. When there is one, its icon and buttons are added to
    // the failure report.
    if (seen.size() == 1 && seen[0].caption == kErrorCaption && seen[0].text == text && seen[0].icon == "error" &&
        seen[0].buttons == "OK")
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected one error box \"" << kErrorCaption << ": " << text
                                         << "\" with OK, saw:\n" << Describe(seen)
                                         << (seen.size() == 1 ? "icon " + seen[0].icon + ", buttons " + seen[0].buttons
                                                              : std::string());
}

}  // namespace step_testing
