// Double-byte test cases run a second time under code page 932 (ctest sets the locale and
// REQUIRE_CODE_PAGE_932 for that run). Elsewhere they are skipped; in that run a missing code
// page or locale is a failure, so the cases can never pass by being skipped.
#pragma once

#include <string>

namespace testing_support {

// Empty when double-byte names can be used here (code page 932, and a unix locale that lets
// Wine name such files in folder, when a folder is given); else why not.
std::string DoubleByteUnavailable(const std::string& folder = std::string());
bool DoubleByteRequired();

}  // namespace testing_support

// In a fixture's SetUp: skips the test, or fails it in the code page 932 run.
#define SKIP_UNLESS_DOUBLE_BYTE(folder)                                            \
    do {                                                                           \
        std::string unavailable = testing_support::DoubleByteUnavailable(folder);  \
        if (!unavailable.empty()) {                                                \
            if (testing_support::DoubleByteRequired())                             \
                FAIL() << unavailable;                                             \
            GTEST_SKIP() << unavailable;                                           \
        }                                                                          \
    } while (0)
