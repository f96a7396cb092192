#pragma once

// Translation catalogues in gettext .po form, and the lookup the program's texts go through.

#include "foundation/language/PluralRule.h"

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct PoEntry {
    bool HasContext = false;
    std::string Context;
    std::string Id;
    std::string Text;         // the translation; for a plural entry its first form
    std::vector<std::string> Plurals; // a plural entry's forms, in the catalogue's rule's order
};

// The translated entries of one catalogue, and its plural rule. Entries without a translation (a
// plural entry: without every form), fuzzy entries, obsolete entries, the header and any other entry
// with an empty original are left out: every entry kept is found by PoTranslator.
class PoCatalogue {
public:
    // Nothing on a syntax error; ERROR (when given) then names the line and the fault.
    [[nodiscard]] static std::optional<PoCatalogue> Parse(std::string_view text, std::string* error = nullptr);
    [[nodiscard]] static std::optional<PoCatalogue> LoadFromFile(const std::string& path, std::string* error = nullptr);

    const std::vector<PoEntry>& Entries() const { return entries_; }
    // The header's plural rule; nothing when it gives none.
    const std::optional<PluralRule>& Plurals() const { return plurals_; }

private:
    std::vector<PoEntry> entries_;
    std::optional<PluralRule> plurals_;
};

// Looks a text up by its context first, then by its original text; an unknown text stays as it is.
// Catalogues added later win over earlier ones. Safe to read from any thread.
class PoTranslator {
public:
    void Add(const PoCatalogue& catalogue);
    std::string Translate(std::string_view context, std::string_view original) const;
    // The translation Translate would give; nothing when no catalogue has one.
    [[nodiscard]] std::optional<std::string> Find(std::string_view context, std::string_view original) const;
    // Whether TranslatePlural has forms for the text.
    [[nodiscard]] bool KnowsPlural(std::string_view context, std::string_view singular) const;
    // The form of a text for a count N, by the plural rule of the catalogue that translated it;
    // untranslated, SINGULAR for 1 and PLURAL otherwise.
    std::string TranslatePlural(std::string_view context, std::string_view singular, std::string_view plural,
                                std::uint64_t n) const;
    void Clear();
    bool Empty() const;

private:
    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, std::string> byContext_;
    std::unordered_map<std::string, std::string> byOriginal_;
    struct PluralForms {
        std::vector<std::string> Forms;
        std::optional<PluralRule> Rule;
    };
    std::unordered_map<std::string, PluralForms> pluralsByContext_;
    std::unordered_map<std::string, PluralForms> pluralsByOriginal_;
};

// The translations of the running program, filled by the language start-up.
PoTranslator& Korvex3Translator();
