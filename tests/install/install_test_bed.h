// What the Files step and the install sequence need around them, set up in-process: an
// installer written by the test archive writer and opened as the running program's archive,
// its project in the parser, the catalogue, %MAINDIR% and a fresh temporary uninstall log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "archive/test_archive_writer.h"
#include "support/message_boxes.h"
#include "support/test_files.h"

namespace install_test {

// The catalogue every installer carries; its texts tell which key was shown.
extern const char kCatalogue[];
// The AppId of the installations the tests make, whose record and store go before and after each.
const char kTestBedAppId[] = "Quarrix Install Test Bed";

archive_test::TestEntry Entry(const std::string& name, const std::string& content, bool compressed = true);

// The boxes an answerer saw, one line each: "caption [icon, buttons]: text".
std::string Shown(const testing_support::MessageBoxAnswerer& boxes);

// A folder that the test run fills with read-only files, "locked", named b.txt and
// Uninstall.exe (QUARRIX_READ_ONLY_FOLDER), or "" where they could not be made unwritable.
std::string ReadOnlyFolder();

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the installer (program image, catalogue, entries), opens it, and loads a project
    // whose [Files] section holds filesLines (no section at all for null). The installation
    // folder is `product`, by default Product in the scratch folder.
    void Prepare(const std::vector<archive_test::TestEntry>& entries, const char* filesLines,
                 const std::string& product = "");
    std::string Product(const std::string& relative = "") const;
    // The records written to the temporary log so far.
    // The run's log so far, after the UTF-8 mark that it begins with.
    std::string LogText();
    // Sorted relative paths of every file and folder below the product folder ("" when it does
    // not exist); folders end in "\".
    std::string ProductTree() const;
    // A file of the installation's store (the store itself, with its "\", for ""), and its files
    // as "(store) ..." ("" when it does not exist).
    std::string Store(const std::string& name = "") const;
    std::string StoreTree() const;

    static std::string ProgramImage();

    testing_support::ScratchFolder m_work;
    std::string m_installer;
    int m_installers = 0;
    std::string m_product;
};

}  // namespace install_test
