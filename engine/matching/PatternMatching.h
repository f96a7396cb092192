#pragma once

// Picks the strings of a list that match a pattern. The pattern's prefix chooses the method, so
// one text field can hold any of them: "<wc>" wildcards, "<substr>" substring, "<bool>" boolean
// rule, "<regexpr>" regular expression, "<bm>" Boyer-Moore search, "<start>" leading bytes, and
// no prefix exact equality. Prefixes are recognised in any letter case.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class TCompareStyle : std::uint8_t {
    csSubString,
    csWildcards,
    csBoolean,
    csRegExp,
    csPerlRegExp,
    csBoyerMoore,
    csIdentical,
    csStartingBytes
};

// Display names, indexed by the style's ordinal.
inline constexpr std::array<std::string_view, 8> kCompareStyleNames = {
    "Substring",   "Wildcards", "Boolean",        "Regular Expressions", "Perl Regular Expressions",
    "Boyer Moore", "Identical", "Starting Bytes",
};

// An invalid regular expression, or one that exceeds the matching limits.
class TRegExError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Recognises and removes PATTERN's prefix; without one PATTERN stays whole and DEFAULTSTYLE applies.
TCompareStyle ParseCompareStyle(std::string& pattern, TCompareStyle defaultStyle);

// The lines of LIST that match PATTERN (which may carry a prefix), in input order.
// Throws TRegExError for a regular expression that cannot be used.
std::vector<std::string> FilterStringsByPattern(const std::vector<std::string>& list, std::string pattern,
                                                bool ignoreCase);
// The same for a pattern without prefix and a given style. "<pcre>" patterns match nothing.
std::vector<std::string> FilterStrings(const std::vector<std::string>& list, std::string pattern,
                                       TCompareStyle style, bool ignoreCase);

// Wildcards: "*" any run, "?" any one byte. A pattern "*text*" without further wildcards is a
// substring test; an empty pattern matches only an empty text; "**" matches nothing.
bool WildcardMatch(std::string_view text, std::string_view pattern, bool ignoreCase);
// Throws TRegExError for an invalid expression. An empty pattern never matches.
bool RegExMatch(std::string_view text, std::string_view pattern, bool ignoreCase);
bool BoyerMooreMatch(std::string_view text, std::string_view pattern, bool ignoreCase);

// The wildcard engine. Stars may match nothing, except that a mask ending in two or more stars
// needs at least one more byte of text for them. Linear in memory, O(text x mask) in time.
bool MatchesMask(std::string_view text, std::string_view mask);
