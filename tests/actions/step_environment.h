// What the tests of the installation steps share: the run's globals set up as the installer
// sets them (project text, catalogue, placeholders, a fresh uninstall log), and the check of a
// failed step's message.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/installed_items.h"
#include "support/message_boxes.h"
#include "support/test_files.h"

namespace step_testing {

// The caption that the test catalogue gives "ERROR", so that a box under the fixed "Error"
// is told apart.
extern const char kErrorCaption[];

// Loads g_fileParser with "RVX40", a [Global] section and sections (the text after it), sets
// the catalogue, the application name and %MAINDIR% (a folder with a space in its name, not
// created), starts a new temporary uninstall log and initialises COM. Undoes it all on
// destruction, except what the steps made: tests remove that with UndoLog.
class StepEnvironment {
public:
    explicit StepEnvironment(const std::string& sections);
    ~StepEnvironment();
    StepEnvironment(const StepEnvironment&) = delete;
    StepEnvironment& operator=(const StepEnvironment&) = delete;

    // The installation folder, with its trailing "\".
    const std::string& MainDir() const { return m_mainDir; }
    const testing_support::ScratchFolder& Scratch() const { return m_scratch; }
    // The uninstall log's records so far.
    std::vector<std::string> LogRecords();
    // Reverses the log as a failed installation does; 1 when every record was handled.
    int Undo();

private:
    testing_support::ScratchFolder m_scratch;
    std::string m_mainDir;
};

// The value of placeholder text for this machine (%DESKTOP%, %PROGRAMS%, ...).
std::string Expanded(const std::string& text);

// text with every mark ("{main}", ...) replaced by value.
std::string Fill(std::string text, const char* mark, const std::string& value);

// Success when the boxes are the one message of a failed step: text under the catalogue's
// caption, with the error icon and an OK button.
::testing::AssertionResult ShowedStepError(const std::vector<testing_support::SeenMessageBox>& seen,
                                           const std::string& text);

}  // namespace step_testing
