#include "engine/matching/BooleanRule.h"

#include <cstddef>

namespace {

// Blanks separate tokens; a double quote opens a run in which blanks belong to the token, and the
// next quote closes both the run and the token. Text just before an opening quote joins the
// quoted token.
std::vector<std::string> SplitRuleTokens(std::string_view ruleText)
{
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        if (!current.empty())
            tokens.push_back(std::move(current));
        current.clear();
    };
    for (char c : ruleText) {
        if (c == '"') {
            if (quoted)
                flush();
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return tokens;
}

bool IsOperatorWord(const TCompareRuleItem& item, std::string_view word)
{
    if (item.Text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = item.Text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

bool LastIs(const std::vector<TCompareRuleItem>& items, std::string_view word)
{
    return !items.empty() && IsOperatorWord(items.back(), word);
}

} // namespace

void TCompareRule::Parse(std::string_view ruleText)
{
    items_.clear();
    for (auto& token : SplitRuleTokens(ruleText))
        items_.push_back(TCompareRuleItem{std::move(token)});

    if (LastIs(items_, "NOT"))
        items_.pop_back();
    // Walking down keeps "the item after" valid once a NOT before it has been erased.
    for (std::size_t i = items_.size() >= 2 ? items_.size() - 1 : 0; i-- > 0;) {
        if (IsOperatorWord(items_[i], "NOT")) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            items_[i].Negate = true;
        }
    }
    if (!items_.empty())
        items_.front().Operator = kRuleOperatorOr;
    if (LastIs(items_, "OR"))
        items_.pop_back();
    if (LastIs(items_, "AND"))
        items_.pop_back();
    // The first item is always a word, even when it reads AND or OR.
    if (items_.size() >= 3) {
        for (std::size_t i = items_.size() - 1; i-- > 1;) {
            const bool isAnd = IsOperatorWord(items_[i], "AND");
            if (!isAnd && !IsOperatorWord(items_[i], "OR"))
                continue;
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            items_[i].Operator = isAnd ? kRuleOperatorAnd : kRuleOperatorOr;
        }
    }
}

bool TCompareRule::Matches(std::string_view text) const
{
    bool result = false;
    for (const auto& item : items_) {
        const bool value = (text.find(item.Text) != std::string_view::npos) != item.Negate;
        if (item.Operator == kRuleOperatorAnd)
            result = result && value;
        else
            result = result || value;
    }
    return result;
}
