// Input: one flags byte (bit 0: ignore case), the pattern up to the first newline, then the lines.
// Besides crashes it checks the result is an ordered selection of the input, and compares the
// wildcard engine and the Boyer-Moore search with simple references on short inputs.

#include "engine/matching/BoyerMooreSearch.h"
#include "engine/matching/PatternMatching.h"
#include "support/RecursiveMask.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using testsupport::RecursiveMask;

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool IsOrderedSelection(const std::vector<std::string>& kept, const std::vector<std::string>& lines)
{
    std::size_t next = 0;
    for (const auto& line : kept) {
        while (next < lines.size() && lines[next] != line)
            ++next;
        if (next == lines.size())
            return false;
        ++next;
    }
    return true;
}

void CheckBoyerMooreFindsEveryOccurrence(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return;
    std::vector<std::int64_t> expected;
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + 1))
        expected.push_back(static_cast<std::int64_t>(at) + 1);
    std::vector<std::int64_t> reported;
    TBoyerMooreTavrin searcher;
    searcher.OnFound = [&](TBMSearchAlgorithm&, std::int64_t position, bool&) { reported.push_back(position); };
    searcher.SearchString(text, pattern);
    // The window at the end is reported first; the rest come in order.
    if (!reported.empty() && reported.front() == static_cast<std::int64_t>(text.size() - pattern.size()) + 1) {
        reported.push_back(reported.front());
        reported.erase(reported.begin());
    }
    if (reported != expected)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool ignoreCase = (data[0] & 1) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = input.find('\n');
    const std::string pattern(input.substr(0, split));
    const std::vector<std::string> lines =
        SplitLines(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    try {
        const auto kept = FilterStringsByPattern(lines, pattern, ignoreCase);
        if (!IsOrderedSelection(kept, lines))
            std::abort();
    } catch (const TRegExError&) {
        // Invalid or runaway expressions are reported to the caller; that is their contract.
    }

    for (const auto& line : lines) {
        if (line.size() <= 10 && pattern.size() <= 10 && MatchesMask(line, pattern) != RecursiveMask(line, pattern))
            std::abort();
        if (!pattern.empty() && pattern.front() != '_' && pattern.size() < TBoyerMooreTavrin::kBlockSize &&
            BoyerMooreMatch(line, pattern, false) != (line.find(pattern) != std::string::npos))
            std::abort();
        CheckBoyerMooreFindsEveryOccurrence(line, pattern);
    }
    return 0;
}
