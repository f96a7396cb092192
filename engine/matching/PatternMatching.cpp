/*
 * Filters string lists by a pattern whose optional prefix picks the method. FilterStrings
 * upper-cases pattern and lines for case-blind tests (except regular expressions), builds one line
 * test per style with MakeLineTest and keeps the lines it accepts in input order. Wildcards run
 * through MatchesMask and a greedy glob; regular expressions are compiled with PCRE2 under match,
 * depth and heap limits, and any PCRE2 failure becomes TRegExError. Boyer-Moore goes through the
 * stream searcher of TBoyerMooreTavrin.
 */
#include "engine/matching/PatternMatching.h"

#include "engine/matching/BoyerMooreSearch.h"
#include "engine/matching/BooleanRule.h"
#include "platform/AsciiText.h"

#include <functional>
#include <memory>
#include <sstream>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

struct TPrefix {
    std::string_view text;
    TCompareStyle style;
};

// Tested in this order; the first that matches wins.
constexpr TPrefix kPrefixes[] = {
    {"<wc>", TCompareStyle::csWildcards},   {"<substr>", TCompareStyle::csSubString},
    {"<bool>", TCompareStyle::csBoolean},   {"<regexpr>", TCompareStyle::csRegExp},
    {"<pcre>", TCompareStyle::csPerlRegExp}, {"<bm>", TCompareStyle::csBoyerMoore},
    {"<start>", TCompareStyle::csStartingBytes},
};

using platform::AsciiUpperCase;

// Only the first prefix.size() bytes are compared, ASCII letters case-blind, so "<WC>abc" selects
// wildcards.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && platform::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// An empty needle is contained nowhere; the "**" wildcard pattern relies on it.
bool Contains(std::string_view haystack, std::string_view needle)
{
    return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

// Plain glob: '*' any run including none, '?' any one byte. Greedy, remembering only the last star
// as the backtrack point, so many stars cost no more than one.
bool GlobMatch(std::string_view text, std::string_view mask)
{
    // Example: text "abXc", mask "a*c". 'a' matches, the star records mask 1 and text 1; 'c' fails
    // on 'b' and on 'X', each time retrying one text byte later, then matches 'c', leaving p at 3,
    // the mask's end.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starMask = std::string_view::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < mask.size() && mask[p] == '*') {
            starMask = p++;
            starText = t;
        } else if (p < mask.size() && (mask[p] == '?' || mask[p] == text[t])) {
            ++t;
            ++p;
        } else if (starMask != std::string_view::npos) {
            p = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over once the text is used up match nothing.
    while (p < mask.size() && mask[p] == '*')
        ++p;
    return p == mask.size();
}

// A compiled expression with the limits that keep a hostile pattern from running away: patterns
// come from a replaceable data file.
class TCompiledRegEx {
public:
    TCompiledRegEx(std::string_view pattern, bool ignoreCase)
    {
        // With PCRE2_MATCH_INVALID_UTF a subject holding invalid UTF-8 is searched instead of
        // making pcre2_match return an error.
        std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
        if (ignoreCase)
            options |= PCRE2_CASELESS;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                  &errorCode, &errorOffset, nullptr));
        if (!code_)
            throw TRegExError("Invalid regular expression at offset " + std::to_string(errorOffset) + ": " +
                              ErrorText(errorCode));
        context_.reset(pcre2_match_context_create(nullptr));
        // One ovector pair is enough: only whether a match exists is used.
        matchData_.reset(pcre2_match_data_create(1, nullptr));
        if (!context_ || !matchData_)
            throw TRegExError("Out of memory for a regular expression");
        // Exceeding any limit makes pcre2_match return a negative error code other than no-match,
        // which Search throws.
        pcre2_set_match_limit(context_.get(), kMatchLimit);
        pcre2_set_depth_limit(context_.get(), kDepthLimit);
        pcre2_set_heap_limit(context_.get(), kHeapLimitKiB);
    }

    bool Search(std::string_view subject) const
    {
        const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                                   matchData_.get(), context_.get());
        if (rc >= 0)
            return true;
        if (rc == PCRE2_ERROR_NOMATCH)
            return false;
        throw TRegExError("Regular expression failed: " + ErrorText(rc));
    }

private:
    static constexpr std::uint32_t kMatchLimit = 1'000'000;
    static constexpr std::uint32_t kDepthLimit = 10'000;
    static constexpr std::uint32_t kHeapLimitKiB = 32 * 1024;

    static std::string ErrorText(int code)
    {
        PCRE2_UCHAR buffer[256];
        // A negative result means an unknown code or a too-small buffer; the number is shown
        // instead.
        if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
            return "error " + std::to_string(code);
        return reinterpret_cast<const char*>(buffer);
    }

    struct FreeCode {
        void operator()(pcre2_code* p) const { pcre2_code_free(p); }
    };
    struct FreeContext {
        void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
    };
    struct FreeMatchData {
        void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
    };
    std::unique_ptr<pcre2_code, FreeCode> code_;
    std::unique_ptr<pcre2_match_context, FreeContext> context_;
    std::unique_ptr<pcre2_match_data, FreeMatchData> matchData_;
};

using TLineTest = std::function<bool(std::string_view line)>;

// PATTERN is already upper-cased when case is ignored, except for regular expressions.
TLineTest MakeLineTest(const std::string& pattern, TCompareStyle style, bool ignoreCase)
{
    switch (style) {
    case TCompareStyle::csSubString:
        // The lambdas hold PATTERN by reference: the string must outlive the test, as the local in
        // FilterStrings does.
        return [&pattern](std::string_view line) { return Contains(line, pattern); };
    case TCompareStyle::csWildcards:
        return [&pattern](std::string_view line) { return WildcardMatch(line, pattern, false); };
    case TCompareStyle::csBoolean: {
        // Shared so the std::function stays copyable; the rule is parsed once per filter, not per
        // line.
        auto rule = std::make_shared<TCompareRule>();
        rule->Parse(pattern);
        return [rule](std::string_view line) { return rule->Matches(line); };
    }
    case TCompareStyle::csRegExp: {
        if (pattern.empty())
            return [](std::string_view) { return false; };
        // Compiled with the first line, once per filter: an empty list raises nothing.
        auto regEx = std::make_shared<std::unique_ptr<TCompiledRegEx>>();
        return [regEx, &pattern, ignoreCase](std::string_view line) {
            if (!*regEx)
                *regEx = std::make_unique<TCompiledRegEx>(pattern, ignoreCase);
            return (*regEx)->Search(line);
        };
    }
    case TCompareStyle::csPerlRegExp:
        return [](std::string_view) { return false; };
    case TCompareStyle::csBoyerMoore:
        return [&pattern](std::string_view line) { return BoyerMooreMatch(line, pattern, false); };
    case TCompareStyle::csIdentical:
        return [&pattern](std::string_view line) { return line == pattern; };
    case TCompareStyle::csStartingBytes:
        // substr clamps to the line's length, so a line shorter than the pattern compares unequal.
        return [&pattern](std::string_view line) { return line.substr(0, pattern.size()) == pattern; };
    }
    // Reached only for a value outside the listed styles; such a style matches nothing.
    return [](std::string_view) { return false; };
}

} // namespace

TCompareStyle ParseCompareStyle(std::string& pattern, TCompareStyle defaultStyle)
{
    for (const auto& prefix : kPrefixes) {
        if (StartsWithIgnoringCase(pattern, prefix.text)) {
            pattern.erase(0, prefix.text.size());
            return prefix.style;
        }
    }
    return defaultStyle;
}

std::vector<std::string> FilterStringsByPattern(const std::vector<std::string>& list, std::string pattern,
                                                bool ignoreCase)
{
    // Without a prefix the whole pattern must equal a line.
    const TCompareStyle style = ParseCompareStyle(pattern, TCompareStyle::csIdentical);
    return FilterStrings(list, std::move(pattern), style, ignoreCase);
}

std::vector<std::string> FilterStrings(const std::vector<std::string>& list, std::string pattern,
                                       TCompareStyle style, bool ignoreCase)
{
    // Regular expressions fold case themselves, and Unicode-aware.
    const bool foldCase = ignoreCase && style != TCompareStyle::csRegExp;
    if (foldCase)
        pattern = AsciiUpperCase(pattern);
    const TLineTest test = MakeLineTest(pattern, style, ignoreCase);

    std::vector<std::string> result;
    for (const auto& line : list) {
        // Each line is upper-cased into a temporary for the test; the unchanged line is kept.
        if (foldCase ? test(AsciiUpperCase(line)) : test(line))
            result.push_back(line);
    }
    return result;
}

bool WildcardMatch(std::string_view text, std::string_view pattern, bool ignoreCase)
{
    if (ignoreCase)
        return WildcardMatch(AsciiUpperCase(text), AsciiUpperCase(pattern), false);
    // Example: "*abc*" becomes Contains(text, "abc"); "**" leaves an empty inner text, which
    // Contains never finds.
    if (pattern.size() >= 2 && pattern.front() == '*' && pattern.back() == '*') {
        const std::string_view inner = pattern.substr(1, pattern.size() - 2);
        if (inner.find_first_of("?*") == std::string_view::npos)
            return Contains(text, inner);
        return MatchesMask(text, pattern);
    }
    if (pattern.empty())
        return text.empty();
    return MatchesMask(text, pattern);
}

bool MatchesMask(std::string_view text, std::string_view mask)
{
    // Once the text is used up, at most one star may be left in the mask. So two or more stars at
    // the end cannot all match nothing: they need at least one more byte.
    const std::size_t lastNonStar = mask.find_last_not_of('*');
    // Example: mask "ab**" has last non-star at 1, so 2 trailing stars; it becomes "ab?*", which
    // fails "ab" and matches "abc". An all-star mask "***" becomes "?*", needing one byte.
    const std::size_t trailingStars = mask.size() - (lastNonStar == std::string_view::npos ? 0 : lastNonStar + 1);
    if (trailingStars < 2)
        return GlobMatch(text, mask);
    std::string needsOneMore(mask.substr(0, mask.size() - trailingStars));
    needsOneMore += "?*";
    return GlobMatch(text, needsOneMore);
}

bool RegExMatch(std::string_view text, std::string_view pattern, bool ignoreCase)
{
    if (pattern.empty())
        return false;
    // The expression is compiled again on every call.
    return TCompiledRegEx(pattern, ignoreCase).Search(text);
}

bool BoyerMooreMatch(std::string_view text, std::string_view pattern, bool ignoreCase)
{
    if (ignoreCase)
        return BoyerMooreMatch(AsciiUpperCase(text), AsciiUpperCase(pattern), false);
    // Searching behind three underscores: a match reported at offset 0 starts in them and fails
    // the line, which only patterns that start with underscores can produce.
    std::istringstream stream("___" + std::string(text));
    TBoyerMooreTavrin searcher;
    // The first match ends the search and is left in LastPosition. An empty pattern, or one of
    // kBlockSize bytes or more, is refused by SearchStream, leaves LastPosition at -1 and so never
    // matches.
    searcher.StopAtFirst = true;
    searcher.SearchStream(stream, pattern);
    return searcher.LastPosition > 0;
}
