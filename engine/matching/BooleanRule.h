#pragma once

// Boolean rules of words and quoted phrases joined by AND, OR and NOT, evaluated against a text by
// substring tests. Evaluation runs strictly left to right without precedence: "a AND b OR c" means
// "(a AND b) OR c", and words written side by side are joined by OR.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::int32_t kRuleOperatorAnd = 0;
inline constexpr std::int32_t kRuleOperatorOr = 1;

struct TCompareRuleItem {
    std::string Text; // UTF-8, compared byte for byte
    bool Negate = false;
    std::int32_t Operator = kRuleOperatorOr;
};

class TCompareRule {
public:
    // Replaces the rule with the one written in RULETEXT. Operator words are recognised in any
    // letter case; a trailing NOT, AND or OR is dropped; NOT NOT a means NOT a.
    void Parse(std::string_view ruleText);
    // True when the rule holds for TEXT. An empty rule holds for nothing.
    bool Matches(std::string_view text) const;

    const std::vector<TCompareRuleItem>& Items() const { return items_; }

private:
    std::vector<TCompareRuleItem> items_;
};
