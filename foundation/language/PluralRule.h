#pragma once

// The plural rule of a translation catalogue: the C expression of its "Plural-Forms" header
// ("nplurals=2; plural=(n != 1);"), which picks the form of a text for a count.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class PluralRule {
public:
    // The rule of a header's "Plural-Forms" line; nothing when the header has none or the
    // expression cannot be read.
    [[nodiscard]] static std::optional<PluralRule> FromHeader(std::string_view header);
    // The rule of one expression over n.
    [[nodiscard]] static std::optional<PluralRule> Parse(std::string_view expression, int forms);

    // The form for a count, 0 .. Forms() - 1 (a result outside that range counts as the last form).
    [[nodiscard]] int FormFor(std::uint64_t n) const;
    [[nodiscard]] int Forms() const { return forms_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    int forms_ = 2;
};

// English and the untranslated texts: one form for 1, the other for every other count.
[[nodiscard]] inline int EnglishPluralForm(std::uint64_t n) { return n == 1 ? 0 : 1; }
