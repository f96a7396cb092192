#include "platform/FolderListing.h"

#include "support/TestSeed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using platform::CompareNamesNaturally;
using platform::NaturalSortKey;

TEST(FolderListingTest, NamesCompareInNaturalOrder)
{
    // Each row is in ascending order.
    const std::vector<std::vector<std::string>> orders = {
        {"1", "2", "10", "1004"},
        {"file2.txt", "file10.txt", "File11.txt", "file100.txt"},
        {"a", "B", "c"},
        {"x01", "x1", "x001b"}, // equal values: the bytes decide, so the order is total
        {"z", "\xC3\xA9t\xC3\xA9", "\xE9t\xE9"}, // beyond ASCII: by code point, then bytes that are not UTF-8
        {"abc", "abc1", "abcd"},
        // Every script's letters fold, a name's own bytes settle names that fold alike.
        {"\xC3\x89mile", "\xC3\xA9mile", "\xC3\x89milie"},                // Émile, émile, Émilie
        {"\xC3\x84rger", "\xC3\xA4rger", "\xC3\x84rgernis"},              // Ärger, ärger, Ärgernis
        {"\xCE\x91\xCE\x92", "\xCE\xB1\xCE\xB2", "\xCE\x91\xCE\x92\xCE\x93"}, // ΑΒ, αβ, ΑΒΓ
        {"\xD0\x96\xD1\x83\xD0\xBA", "\xD0\xB6\xD1\x83\xD0\xBA", "\xD0\x96\xD1\x83\xD0\xBA" "2",
         "\xD0\xB6\xD1\x83\xD0\xBA" "10"},                                   // Жук, жук, Жук2, жук10
        {"k", "\xE2\x84\xAA", "L"},                                         // the Kelvin sign is a k
        // Bytes that are not UTF-8 (a lone lead byte, a stray continuation byte) still sort.
        {"\xC3", "\xC3\xA9", "\xC3\x89x", "\xC3\x89x\x80", "\xC3\xA9x\x80"},
    };
    for (const auto& order : orders)
        for (std::size_t i = 0; i + 1 < order.size(); ++i) {
            EXPECT_LT(CompareNamesNaturally(order[i], order[i + 1]), 0) << order[i] << " < " << order[i + 1];
            EXPECT_GT(CompareNamesNaturally(order[i + 1], order[i]), 0) << order[i + 1] << " > " << order[i];
        }
    EXPECT_EQ(CompareNamesNaturally("same", "same"), 0);
}

// A sort by keys gives the order the comparison gives, pair by pair: the tricky names and many
// drawn from the bytes that matter (digits, zeros, ASCII letters of both cases, bytes just below
// and above the digits, the lowest byte a name can hold, bytes beyond ASCII).
TEST(FolderListingTest, SortKeysOrderAsNamesCompare)
{
    std::vector<std::string> names = {"1",    "01",   "001", "10",     "9",     "a1",   "a01",   "a_",   "a/",
                                      "a",    "A",    "a0",  "a00",    "a0b",   "a00b", "B",     "abc",  "abc1",
                                      "x1y2", "x1y10", "x01y2", "\\xE9", "\xE9", "\xC3\xA9", "z", "0", ":", "a\x01",
                                      std::string(40, '9'), "1" + std::string(39, '0')};
    const testsupport::TestSeed seed;
    std::mt19937 random(seed.Value());
    const std::string bytes = "0019aAzZ_/:. \x01\x80\xE9\xC3\x89\xA9\xCE\x91\xB1";
    for (int i = 0; i < 400; ++i) {
        std::string name;
        for (std::size_t length = random() % 7; length > 0; --length)
            name += bytes[random() % bytes.size()];
        names.push_back(name);
    }
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const std::string& a : names) {
        const std::string keyA = NaturalSortKey(a);
        for (const std::string& b : names)
            ASSERT_EQ(sign(keyA.compare(NaturalSortKey(b))), sign(CompareNamesNaturally(a, b))) << '"' << a << "\" vs \"" << b << '"';
    }
}

} // namespace
