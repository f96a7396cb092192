#pragma once

// Translation catalogues in gettext .po form, and the lookup the program's texts go through.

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
    std::string Text;
};

// The translated entries of one catalogue. Entries without a translation, fuzzy entries, plural
// entries, obsolete entries and the header are left out.
class PoCatalogue {
public:
    // Nothing on a syntax error; ERROR (when given) then names the line and the fault.
    [[nodiscard]] static std::optional<PoCatalogue> Parse(std::string_view text, std::string* error = nullptr);
    [[nodiscard]] static std::optional<PoCatalogue> LoadFromFile(const std::string& path, std::string* error = nullptr);

    const std::vector<PoEntry>& Entries() const { return entries_; }

private:
    std::vector<PoEntry> entries_;
};

// Looks a text up by its context first, then by its original text; an unknown text stays as it is.
// Catalogues added later win over earlier ones. Safe to read from any thread.
class PoTranslator {
public:
    void Add(const PoCatalogue& catalogue);
    std::string Translate(std::string_view context, std::string_view original) const;
    void Clear();
    bool Empty() const;

private:
    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, std::string> byContext_;
    std::unordered_map<std::string, std::string> byOriginal_;
};

// The translations of the running program, filled by the language start-up.
PoTranslator& Korvex3Translator();
