#include "engine/templates/PopulatedArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

// Pieces of every length up to 700 bytes, each byte telling where it stands, so a byte lost or
// moved in a growth shows.
std::string Expected(std::size_t total)
{
    std::string text;
    for (std::size_t piece = 1; text.size() < total; piece = piece % 700 + 1) {
        for (std::size_t i = 0; i < piece && text.size() < total; ++i)
            text.push_back(static_cast<char>((text.size() * 131 + piece) & 0xFF));
    }
    return text;
}

} // namespace

// Far past the size from which pages are made present ahead, over many growths: every byte where
// it was put, in a copy too; a moved-from text is empty and usable.
TEST(PopulatedArrayTest, BytesSurviveEveryGrowthCopyAndMove)
{
    const std::string expected = Expected(3 * 1024 * 1024 + 17);
    TPopulatedText text;
    for (std::size_t at = 0, piece = 1; at < expected.size(); at += piece, piece = piece % 700 + 1)
        text.append(std::string_view(expected).substr(at, piece));
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_GE(text.capacity(), text.size());
    EXPECT_EQ(std::string_view(text.data(), text.size()), expected);

    const TPopulatedText copy(text);
    EXPECT_EQ(std::string_view(copy.data(), copy.size()), expected);

    TPopulatedText moved(std::move(text));
    EXPECT_EQ(std::string_view(moved.data(), moved.size()), expected);
    EXPECT_EQ(text.size(), 0U); // NOLINT(bugprone-use-after-move): a moved-from text is empty
    text.append("again");
    EXPECT_EQ(std::string_view(text.data(), text.size()), "again");

    TPopulatedArray<std::uint64_t> numbers;
    for (std::uint64_t i = 0; i < 400000; ++i)
        numbers.push_back(i * 7);
    ASSERT_EQ(numbers.size(), 400000U);
    for (std::uint64_t i = 0; i < numbers.size(); i += 997)
        ASSERT_EQ(numbers[i], i * 7);
    EXPECT_EQ(numbers.back(), 399999U * 7);
    numbers.clear();
    EXPECT_TRUE(numbers.empty());
}
