/*
 * Tests how a leading tag picks a comparison method and how each method filters lines.
 * ParseCompareStyle strips a tag such as "<wc>" from the pattern it is given and returns the
 * matching style. FilterStringsByPattern runs that style over each input line. Regular expression
 * errors reach the caller as TRegExError. MatchesMask is checked against the recursive reference
 * rules on every short input, and WildcardMatch is checked for staying fast with many stars.
 */
#include "engine/matching/PatternMatching.h"

#include "support/RecursiveMask.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The tag is matched without regard to case, but only when it starts at the first character and
// has its closing bracket. In the " <wc>a" case a leading blank falls back to csIdentical and
// leaves the pattern untouched, and "<wc" without its bracket does the same. "<bm>" alone shows
// that a tag followed by nothing leaves an empty pattern.
TEST(StringCompareTest, PrefixChoosesTheMethodAndIsRemoved)
{
    struct Case {
        const char* pattern;
        TCompareStyle style;
        const char* rest;
    };
    const Case cases[] = {
        {"<wc>a*", TCompareStyle::csWildcards, "a*"},
        {"<WC>a*", TCompareStyle::csWildcards, "a*"},
        {"<substr>b", TCompareStyle::csSubString, "b"},
        {"<Bool>x AND y", TCompareStyle::csBoolean, "x AND y"},
        {"<regexpr>^a$", TCompareStyle::csRegExp, "^a$"},
        {"<pcre>a", TCompareStyle::csPerlRegExp, "a"},
        {"<bm>", TCompareStyle::csBoyerMoore, ""},
        {"<start>abc", TCompareStyle::csStartingBytes, "abc"},
        {"<wc", TCompareStyle::csIdentical, "<wc"},
        {" <wc>a", TCompareStyle::csIdentical, " <wc>a"},
        {"plain", TCompareStyle::csIdentical, "plain"},
    };
    for (const auto& c : cases) {
        // ParseCompareStyle changes its argument, so each case works on its own copy.
        std::string pattern = c.pattern;
        EXPECT_EQ(ParseCompareStyle(pattern, TCompareStyle::csIdentical), c.style) << c.pattern;
        EXPECT_EQ(pattern, c.rest);
    }
    // Without a tag, ParseCompareStyle returns the default passed as the second argument, not
    // csIdentical.
    std::string plain = "abc";
    EXPECT_EQ(ParseCompareStyle(plain, TCompareStyle::csSubString), TCompareStyle::csSubString);
    // The name table is indexed by the enum's integer value.
    EXPECT_EQ(kCompareStyleNames[static_cast<int>(TCompareStyle::csStartingBytes)], "Starting Bytes");
}

// Lines that match keep their input order, and duplicates are kept too, as the final case shows
// with "x" twice.
TEST(StringCompareTest, FilterKeepsTheMatchingLinesInInputOrder)
{
    struct Case {
        const char* pattern;
        bool ignoreCase;
        Lines input;
        Lines kept;
    };
    const Lines recent = {"File/MostRecent/Path0", "file/mostrecent/path1", "File/DialogDirectory"};
    // The ignoreCase flag changes the result for wildcard, identical, start and regular expression
    // patterns. In "*a?c*", the "?" matches any one character, a literal '*' in the text included,
    // so "a*c" is kept. "ac" fails because nothing is left for "?". An empty wildcard mask keeps
    // only the empty line, while "*" also keeps it. Regular expressions work on UTF-8 characters:
    // "^.$" matches the two-byte "\xc3\xa4", and folding makes it equal its upper-case form.
    const Case cases[] = {
        {"<wc>File/MostRecent/Path*", true, recent, {"File/MostRecent/Path0", "file/mostrecent/path1"}},
        {"<wc>File/MostRecent/Path*", false, recent, {"File/MostRecent/Path0"}},
        {"<WC>*Path?", false, recent, {"File/MostRecent/Path0"}},
        {"File/DialogDirectory", false, recent, {"File/DialogDirectory"}},
        {"file/dialogdirectory", true, recent, {"File/DialogDirectory"}},
        {"File/Dialog", false, recent, {}},
        {"<wc>*abc*", false, {"abc", "xabcx", "ab", "a*c", ""}, {"abc", "xabcx"}},
        {"<wc>*a?c*", false, {"abc", "xazcx", "ac", "a*c"}, {"abc", "xazcx", "a*c"}},
        {"<wc>**", false, {"", "x", "**"}, {}},
        {"<wc>", false, {"", "x"}, {""}},
        {"<wc>*", false, {"", "x"}, {"", "x"}},
        {"<substr>Rec", false, recent, {"File/MostRecent/Path0"}},
        {"<substr>", false, {"", "x"}, {}},
        {"<start>abc", false, {"abcdef", "xabc", "ab", "abc"}, {"abcdef", "abc"}},
        {"<start>ABC", true, {"abcdef", "xabc"}, {"abcdef"}},
        {"<pcre>abc", false, {"abc"}, {}},
        {"<bool>cookies AND NOT temp", true, {"Cookies.dat", "temp cookies", "TEMP"}, {"Cookies.dat"}},
        {"<bool>cookies", false, {"Cookies.dat", "cookies"}, {"cookies"}},
        {"<regexpr>^Path[0-9]+$", true, {"path1", "Path22", "Path", "xPath1"}, {"path1", "Path22"}},
        {"<regexpr>^Path[0-9]+$", false, {"path1", "Path22"}, {"Path22"}},
        {"<regexpr>", false, {"", "x"}, {}},
        {"<regexpr>^.$", false, {"\xc3\xa4", "ab"}, {"\xc3\xa4"}},      // one character, two bytes
        {"<regexpr>\xc3\xa4", true, {"\xc3\x84", "a"}, {"\xc3\x84"}},   // case folding beyond ASCII
        {"<regexpr>a", false, {"\xff\xfe" "a", "\xff"}, {"\xff\xfe" "a"}}, // invalid UTF-8 lines still searched
        {"<bm>abc", false, {"abc", "xxabcxx", "ab"}, {"abc", "xxabcxx"}},
        {"<bm>ABC", true, {"xabcx", "ab"}, {"xabcx"}},
        // The search runs behind three underscores; a first match inside them fails the line.
        {"<bm>__", false, {"a", "a__"}, {"a__"}},
        {"<bm>_a", false, {"a", "b"}, {"a"}},
        {"<wc>*", false, {}, {}},
        {"x", false, {"x", "y", "x"}, {"x", "x"}},
    };
    // The failure message names the pattern and the flag, because the expected lists alone do not
    // show which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(FilterStringsByPattern(c.input, c.pattern, c.ignoreCase), c.kept)
            << "pattern [" << c.pattern << "] ignoreCase " << c.ignoreCase;
    }
}

// An unbalanced parenthesis, a reversed range and a pattern byte that is not valid UTF-8 all
// throw.
TEST(StringCompareTest, RegularExpressionFailuresReachTheCaller)
{
    EXPECT_THROW(FilterStringsByPattern({"a"}, "<regexpr>(", false), TRegExError);
    EXPECT_THROW(RegExMatch("a", "[z-a]", false), TRegExError);
    EXPECT_THROW(FilterStringsByPattern({"a"}, "<regexpr>\xff", false), TRegExError);
    // When there are no lines, an invalid pattern gives an empty result instead of throwing.
    EXPECT_TRUE(FilterStringsByPattern({}, "<regexpr>(", false).empty());
    // Catastrophic backtracking hits the match limit instead of running for hours.
    const std::string subject = std::string(40, 'a') + "!";
    EXPECT_THROW(RegExMatch(subject, "^(a|aa)+$", false), TRegExError);
    // The third argument turns on case-insensitive matching.
    EXPECT_TRUE(RegExMatch("say Hello", "hello", true));
    EXPECT_FALSE(RegExMatch("say Hello", "hello", false));
}

namespace {

using testsupport::RecursiveMask;

// Visits every word over the alphabet from length 0 up to maxLength, shortest first. For example,
// "ab*" with length 4 gives 1 + 3 + 9 + 27 + 81 = 121 words.
void ForEachWord(std::string_view alphabet, std::size_t maxLength, const std::function<void(const std::string&)>& visit)
{
    // Only the words of the previous length are kept, and each is extended by every letter to
    // build the next level.
    std::vector<std::string> level = {""};
    visit("");
    for (std::size_t length = 1; length <= maxLength; ++length) {
        std::vector<std::string> next;
        for (const auto& word : level) {
            for (char c : alphabet) {
                next.push_back(word + c);
                visit(next.back());
            }
        }
        level = std::move(next);
    }
}

} // namespace

// Compares 121 texts with 1 + 4 + 16 + 64 + 256 + 1024 = 1365 masks, so 165165 pairs are checked.
TEST(StringCompareTest, MaskEngineAgreesWithTheRecursiveRulesOnEveryShortInput)
{
    std::vector<std::string> texts;
    ForEachWord("ab*", 4, [&](const std::string& word) { texts.push_back(word); });
    int disagreements = 0;
    ForEachWord("ab*?", 5, [&](const std::string& mask) {
        for (const auto& text : texts) {
            if (MatchesMask(text, mask) != RecursiveMask(text, mask)) {
                ADD_FAILURE() << "text [" << text << "] mask [" << mask << "]";
                // The return only leaves the loop for the current mask. Once the count passes 10,
                // each later mask stops at its first disagreement, which limits the report without
                // ending the whole run.
                if (++disagreements > 10)
                    return;
            }
        }
    });
}

// The cases show that "a*" matches "a", while "a**" needs at least one character after the "a".
// "?" consumes exactly one character, and "*.*" needs a literal dot.
TEST(StringCompareTest, TrailingStarsNeedOneMoreCharacter)
{
    struct Case {
        const char* text;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"a", "a*", true},  {"a", "a**", false}, {"ab", "a**", true}, {"", "*", true},
        {"", "**", false},  {"x", "**", true},   {"abc", "a*c", true}, {"ac", "a?c", false},
        {"noext", "*.*", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.text, c.mask), c.matches) << c.text << " / " << c.mask;
}

TEST(StringCompareTest, ManyStarsStayCheap)
{
    // Thirty stars against sixty letters: the recursive rules would try a few billion splits.
    std::string mask;
    // Twenty-nine "*a" pairs and a final "*b" give a 60-character mask. No 'b' in sixty a's means
    // a miss.
    for (int i = 0; i < 29; ++i)
        mask += "*a";
    mask += "*b";
    const std::string text(60, 'a');
    EXPECT_FALSE(WildcardMatch(text, mask, false));
    EXPECT_TRUE(WildcardMatch(text + "b", mask, false));
    // An upper-case 'B' matches only because the last argument ignores case.
    EXPECT_TRUE(WildcardMatch(text + "B", mask, true));
}
