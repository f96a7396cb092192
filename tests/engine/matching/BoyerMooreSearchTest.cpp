/*
 * Tests TBoyerMooreTavrin on two kinds of input. SearchString searches a string and counts
 * positions from 1. SearchStream searches a stream read in blocks of kBlockSize and counts
 * positions from 0. Each match goes to OnFound, whose stop flag ends the search, while Found and
 * LastPosition hold the outcome and StopAtFirst and MaxBytes shape it. Each helper below runs one
 * search and records every reported position, and the last test covers the credit added at
 * startup.
 */
#include "engine/matching/BoyerMooreSearch.h"
#include "foundation/program/Credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

struct SearchResult {
    bool found = false;
    std::int64_t lastPosition = -1;
    std::vector<std::int64_t> reported; // OnFound calls, in order
};

// Uses a fresh searcher for each call; the handler never sets its stop flag, so every match is
// recorded.
SearchResult SearchText(std::string_view text, std::string_view pattern, bool stopAtFirst = false)
{
    TBoyerMooreTavrin searcher;
    searcher.StopAtFirst = stopAtFirst;
    SearchResult result;
    searcher.OnFound = [&](TBMSearchAlgorithm&, std::int64_t position, bool&) { result.reported.push_back(position); };
    searcher.SearchString(text, pattern);
    result.found = searcher.Found;
    result.lastPosition = searcher.LastPosition;
    return result;
}

// A MAXBYTES of 0 searches the whole stream: with it, the tests find a match that ends at byte
// 10000.
SearchResult SearchData(const std::string& data, std::string_view pattern, std::int64_t maxBytes = 0,
                        bool stopAtFirst = false)
{
    TBoyerMooreTavrin searcher;
    searcher.StopAtFirst = stopAtFirst;
    searcher.MaxBytes = maxBytes;
    SearchResult result;
    searcher.OnFound = [&](TBMSearchAlgorithm&, std::int64_t position, bool&) { result.reported.push_back(position); };
    std::istringstream stream(data);
    searcher.SearchStream(stream, pattern);
    result.found = searcher.Found;
    result.lastPosition = searcher.LastPosition;
    return result;
}

// Fills SIZE dots and writes PATTERN at each position. A position plus the pattern length must not
// pass SIZE, or replace would lengthen the data; 9994 with NEEDLE ends exactly at 10000.
std::string DataWithPatternAt(std::size_t size, const std::string& pattern, std::vector<std::size_t> positions)
{
    std::string data(size, '.');
    for (auto position : positions)
        data.replace(position, pattern.size(), pattern);
    return data;
}

} // namespace

TEST(BoyerMooreTest, StringPositionsCountFromOneAndStreamPositionsFromZero)
{
    const auto inText = SearchText("abcdef", "abc");
    EXPECT_TRUE(inText.found);
    EXPECT_EQ(inText.lastPosition, 1);
    const auto inStream = SearchData("abcdef", "abc");
    EXPECT_TRUE(inStream.found);
    EXPECT_EQ(inStream.lastPosition, 0);
}

TEST(BoyerMooreTest, ReportsTheWindowAtTheEndFirstThenLeftToRight)
{
    struct Case {
        const char* text;
        const char* pattern;
        std::vector<std::int64_t> reported;
    };
    // In "abcabcabc" the last window, at 7 (9 - 3 + 1), is reported first, then 1 and 4.
    // Overlapping matches, such as 1, 2 and 3 in "aaaaa", all count, and LastPosition ends as the
    // last one reported.
    const Case cases[] = {
        {"abcabcabc", "abc", {7, 1, 4}},
        {"aaaaa", "aaa", {3, 1, 2}},
        {"xxxxabcx", "abc", {5}},
        {"xabxbcabd", "abd", {7}},
        {"abababab", "abab", {5, 1, 3}},
        {"needle in a haystack", "hay", {13}},
        {"ab", "abc", {}},
        {"abc", "", {}},
        {"", "a", {}},
    };
    for (const auto& c : cases) {
        const auto result = SearchText(c.text, c.pattern);
        EXPECT_EQ(result.reported, c.reported) << c.text << " / " << c.pattern;
        EXPECT_EQ(result.found, !c.reported.empty()) << c.text << " / " << c.pattern;
        EXPECT_EQ(result.lastPosition, c.reported.empty() ? -1 : c.reported.back()) << c.text;
    }
}

TEST(BoyerMooreTest, StopAtFirstKeepsTheMatchAtTheBlockEnd)
{
    // The end window is checked first, so the second "abc" (6 counting from one, 5 counting from
    // zero) is kept over the earlier one.
    const auto inText = SearchText("abcXXabc", "abc", true);
    EXPECT_TRUE(inText.found);
    EXPECT_EQ(inText.lastPosition, 6);
    EXPECT_TRUE(inText.reported.empty()); // the event is not raised when stopping at the first
    const auto inStream = SearchData("abcXXabc", "abc", 0, true);
    EXPECT_EQ(inStream.lastPosition, 5);
}

TEST(BoyerMooreTest, TheEventCanStopTheSearch)
{
    TBoyerMooreTavrin searcher;
    int calls = 0;
    searcher.OnFound = [&](TBMSearchAlgorithm&, std::int64_t, bool& stop) {
        ++calls;
        stop = true;
    };
    searcher.SearchString("abcabcabc", "abc");
    EXPECT_EQ(calls, 1);
    // Stopping on the first call leaves the end window, 7, not the leftmost match.
    EXPECT_EQ(searcher.LastPosition, 7);
}

TEST(BoyerMooreTest, StreamMatchesAroundTheBlockBorderAreReportedOnce)
{
    // Blocks of 4096 bytes; each next block starts 6 bytes (the pattern's length) before the
    // previous one ended: blocks begin at 0, 4090 and 8180.
    const std::string pattern = "NEEDLE";
    // 4090 lies wholly in the first block (bytes 4090 to 4095) and also opens the second block,
    // yet it counts once. 4091 and 4093 cross the first block's end, so only the second block
    // holds them.
    const std::size_t positions[] = {0, 4089, 4090, 4091, 4093, 4096, 8179, 8180, 8186, 9994};
    for (auto position : positions) {
        const auto result = SearchData(DataWithPatternAt(10000, pattern, {position}), pattern);
        EXPECT_TRUE(result.found) << position;
        EXPECT_EQ(result.lastPosition, static_cast<std::int64_t>(position));
        EXPECT_EQ(result.reported, std::vector<std::int64_t>{static_cast<std::int64_t>(position)});
    }
}

TEST(BoyerMooreTest, EveryStreamMatchIsReportedExactlyOnce)
{
    const std::string pattern = "NEEDLE";
    const std::vector<std::size_t> positions = {100, 4090, 4200, 8180, 9994};
    auto result = SearchData(DataWithPatternAt(10000, pattern, positions), pattern);
    // Sorted because a block reports its end window before the rest.
    std::sort(result.reported.begin(), result.reported.end());
    EXPECT_EQ(result.reported, std::vector<std::int64_t>(positions.begin(), positions.end()));
}

TEST(BoyerMooreTest, MaxBytesLimitsTheSearchedPartOfTheStream)
{
    const std::string pattern = "NEEDLE";
    const std::string data = DataWithPatternAt(10000, pattern, {5000});
    // A limit of 5005 stops one byte short of the match's end at 5006. A limit of 5006 just covers
    // it, and a limit past the stream's size changes nothing.
    EXPECT_FALSE(SearchData(data, pattern, 4096).found);
    EXPECT_FALSE(SearchData(data, pattern, 5005).found);
    EXPECT_EQ(SearchData(data, pattern, 5006).lastPosition, 5000);
    EXPECT_EQ(SearchData(data, pattern, 1'000'000).lastPosition, 5000);
}

TEST(BoyerMooreTest, PatternsAsLongAsABlockAreRefusedInStreams)
{
    // The longest pattern that streams accept is one byte under kBlockSize.
    const std::string longest(TBoyerMooreTavrin::kBlockSize - 1, 'x');
    const auto found = SearchData(DataWithPatternAt(6000, longest, {1500}), longest);
    EXPECT_EQ(found.lastPosition, 1500);

    const std::string tooLong(TBoyerMooreTavrin::kBlockSize, 'x');
    // A block-sized pattern leaves Found false and LastPosition at -1, even though the data holds
    // it.
    const auto refused = SearchData(tooLong + "tail", tooLong);
    EXPECT_FALSE(refused.found);
    EXPECT_EQ(refused.lastPosition, -1);
    // Strings are one block of any size.
    EXPECT_EQ(SearchText(tooLong + "tail", tooLong).lastPosition, 1);
}

TEST(BoyerMooreTest, ANewSearchForgetsTheLastResult)
{
    TBoyerMooreTavrin searcher;
    searcher.SearchString("abc", "b");
    ASSERT_TRUE(searcher.Found);
    // The empty pattern finds nothing, and the new search clears the earlier result instead of
    // keeping it.
    searcher.SearchString("abc", "");
    EXPECT_FALSE(searcher.Found);
    EXPECT_EQ(searcher.LastPosition, -1);
}

TEST(BoyerMooreCreditsTest, StartupRegistersOneCreditWhoseFirstRegistrationWins)
{
    // CreditsTeardown empties the list before and after, so the count sees only the two startups
    // here.
    CreditsTeardown();
    GlimmetBoyerMooreStartup();
    GlimmetBoyerMooreStartup();
    const std::vector<TCreditRecord> credits = CreditsList();
    CreditsTeardown();
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(credits[0].Title, "Boyer Moore Implementation");
    EXPECT_EQ(credits[0].Level, 10);
    EXPECT_EQ(credits[0].Extra, 0);
    EXPECT_FALSE(credits[0].Notice.empty());
    EXPECT_FALSE(credits[0].Url.empty()) << "the first registration, with its web page, is kept";
}
