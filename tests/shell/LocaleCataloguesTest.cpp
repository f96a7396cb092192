// The translation catalogues shipped in locale/, read as the program reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/language/PoCatalogue.h"

namespace {

// The format placeholders of TEXT ("%s", "%0:d", "%:0d", "%01:d", ...), sorted: a translation
// may put them in another order, but must keep each one.
std::vector<std::string> Placeholders(const std::string& text)
{
    static const std::regex placeholder(R"(%[0-9]*:?[0-9]*-?[0-9]*(\.[0-9]+)?[dsxfgnmpeu])");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    std::sort(found.begin(), found.end());
    return found;
}

// The program puts every catalogue into one translator that looks a text up by its context alone
// first, then by the text. So a context given to more than one entry, or one text translated two
// ways in two catalogues, shows some text with another one's translation; every entry must come
// back as its own translation, whichever catalogue it is in.
TEST(LocaleCataloguesTest, EveryGermanEntryLoadsAndTranslatesToItsOwnTextWithItsPlaceholders)
{
    const std::string locale = KORVEX_SOURCE_LOCALE_DIR;
    std::vector<std::pair<std::string, PoCatalogue>> catalogues;
    PoTranslator translator;
    for (const char* name : {"Korvex3ControlsStrings", "Korvex3FramesStrings", "Korvex3Shredder"}) {
        std::string error;
        std::optional<PoCatalogue> catalogue = PoCatalogue::LoadFromFile(locale + name + ".de.po", &error);
        ASSERT_TRUE(catalogue) << name << ": " << error;
        EXPECT_FALSE(catalogue->Entries().empty()) << name;
        translator.Add(*catalogue);
        catalogues.emplace_back(name, std::move(*catalogue));
    }
    for (const auto& [name, catalogue] : catalogues) {
        for (const PoEntry& entry : catalogue.Entries()) {
            if (!entry.Plurals.empty()) {
                // A plural entry: its rule picks the first form for one, and every form keeps the
                // placeholders.
                EXPECT_EQ(translator.TranslatePlural(entry.HasContext ? entry.Context : std::string(), entry.Id, "", 1),
                          entry.Plurals.front())
                    << name << ": \"" << entry.Id << "\"";
                for (const std::string& form : entry.Plurals)
                    EXPECT_EQ(Placeholders(form), Placeholders(entry.Id)) << name << ": \"" << entry.Id << "\"";
                continue;
            }
            EXPECT_EQ(translator.Translate(entry.HasContext ? entry.Context : std::string(), entry.Id), entry.Text)
                << name << ": \"" << entry.Id << "\"";
            EXPECT_EQ(Placeholders(entry.Text), Placeholders(entry.Id)) << name << ": \"" << entry.Id << "\"";
        }
    }
}

} // namespace
