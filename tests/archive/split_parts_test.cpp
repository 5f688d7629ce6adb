// Names of the files of a split installation, shared by the setup program and the builder.
#include <gtest/gtest.h>

#include <string>

#include "archive/split_parts.h"

namespace {

TEST(SplitParts, PartNames) {
    struct Case {
        const char* base;
        unsigned part;
        std::size_t size;
        const char* expected;  // null: refused
    } cases[] = {
        {"D:\\SETUP\\PRODUCT", 1, 260, "D:\\SETUP\\PRODUCT.001"},
        {"D:\\SETUP\\PRODUCT", 12, 260, "D:\\SETUP\\PRODUCT.012"},
        {"D:\\SETUP\\PRODUCT", 123, 260, "D:\\SETUP\\PRODUCT.123"},
        {"D:\\SETUP\\PRODUCT", 999, 260, "D:\\SETUP\\PRODUCT.999"},
        {"D:\\SETUP\\PRODUCT", 0, 260, nullptr},
        {"D:\\SETUP\\PRODUCT", 1000, 260, nullptr},  // a fourth digit would overwrite the dot
        {"ab", 7, 7, "ab.007"},
        {"ab", 7, 6, nullptr},  // no room for the NUL
        {"", 5, 5, ".005"},
    };
    for (const Case& c : cases) {
        char name[300] = "untouched";
        const int done = SplitPartName(c.base, c.part, name, c.size);
        if (!c.expected) {
            EXPECT_EQ(0, done) << c.base << " " << c.part;
            continue;
        }
        ASSERT_EQ(1, done) << c.base << " " << c.part;
        EXPECT_STREQ(c.expected, name);
    }
}

TEST(SplitParts, BaseIsThePathWithoutTheExtensionOfItsFileName) {
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {
        {"D:\\SETUP\\PRODUCT.EXE", "D:\\SETUP\\PRODUCT"},
        {"D:\\my.folder\\SETUP", "D:\\my.folder\\SETUP"},  // a dot in a folder is not an extension
        {"D:\\my.folder\\SETUP.EXE", "D:\\my.folder\\SETUP"},
        {"/srv/media/setup.v2.exe", "/srv/media/setup.v2"},
        {"C:x.exe", "C:x"},
        {"Setup", "Setup"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.base, std::string(c.path, SplitBaseLength(c.path))) << c.path;
}

}  // namespace
