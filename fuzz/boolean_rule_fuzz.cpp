// Input: the rule, a newline, then the text it is evaluated against.

#include "engine/matching/BooleanRule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string_view ruleText = input.substr(0, split);
    // With no newline the whole input is the rule and the text is empty; split + 1 skips the
    // newline itself.
    const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    TCompareRule rule;
    rule.Parse(ruleText);
    // Every parsed item must carry text and one of the two operators, and the first item must be
    // an Or.
    for (const auto& item : rule.Items()) {
        if (item.Text.empty() || (item.Operator != kRuleOperatorAnd && item.Operator != kRuleOperatorOr))
            std::abort();
    }
    if (!rule.Items().empty() && rule.Items().front().Operator != kRuleOperatorOr)
        std::abort();
    const bool matches = rule.Matches(text);
    // A rule with no items must not match any text.
    if (rule.Items().empty() && matches)
        std::abort();

    // A second rule parsed from the same text must give the same answer.
    TCompareRule again;
    again.Parse(ruleText);
    if (again.Matches(text) != matches)
        std::abort();
    return 0;
}
