// The builder's catalogue reader follows the private-profile rules.
#include "translations/catalog_reader.h"

#include <gtest/gtest.h>

#include "translations/catalog_reader_cases.h"

namespace {

TEST(CatalogReader, ReadsLikeThePrivateProfileReader)
{
    for (const CatalogReaderCase& c : kCatalogReaderCases) {
        CatalogReader reader(c.text);
        std::optional<std::string> value = reader.Value("Strings", c.key);
        // A null expectation means the reader reports no value at all, not an empty one.
        if (c.expected == nullptr) {
            EXPECT_FALSE(value.has_value()) << c.text << " / " << c.key;
        } else {
            ASSERT_TRUE(value.has_value()) << c.text << " / " << c.key;
            EXPECT_EQ(c.expected, *value) << c.text << " / " << c.key;
        }
    }
}

TEST(CatalogReader, NamesTheLineOfAValue)
{
    CatalogReader reader("; catalogue\r\n[Strings]\r\nERROR = Error\r\n\r\nNEXT=Next\r\n");
    EXPECT_EQ(3, reader.LineOf("strings", "error"));
    EXPECT_EQ(5, reader.LineOf("Strings", "NEXT"));
    EXPECT_EQ(0, reader.LineOf("Strings", "BACK"));
}

}  // namespace
