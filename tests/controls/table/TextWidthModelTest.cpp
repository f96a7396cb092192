#include "controls/table/TextWidthModel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A small font that shapes the way real ones do: "fi" and "ff" become one glyph each (joined
// left to right), pairs kern, a joined glyph kerns otherwise than its parts, and '%' becomes two
// glyphs. Every character not listed is 400 units (1/64 pixel) wide.
class FakeFont {
public:
    TTextWidthModel::TShaped Shape(std::string_view AText)
    {
        ++shapings;
        std::vector<std::string> glyphs;
        for (std::size_t i = 0; i < AText.size(); ++i) {
            const char c = AText[i] == '\n' ? ' ' : AText[i];
            if (i + 1 < AText.size() && c == 'f' && (AText[i + 1] == 'i' || AText[i + 1] == 'f')) {
                glyphs.push_back(std::string(AText.substr(i, 2)));
                ++i;
            } else if (c == '%') {
                glyphs.push_back("o");
                glyphs.push_back("/");
            } else {
                glyphs.push_back(std::string(1, c));
            }
        }
        std::int64_t width = 0;
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            const auto advance = advances.find(glyphs[g]);
            width += advance != advances.end() ? advance->second : 400;
            if (g > 0)
                if (const auto k = kerning.find({glyphs[g - 1], glyphs[g]}); k != kerning.end())
                    width += k->second;
        }
        return {width, static_cast<std::int32_t>(glyphs.size())};
    }

    std::map<std::string, std::int64_t> advances{{"i", 150}, {"l", 160}, {"W", 700}, {" ", 200},
                                                 {"fi", 480}, {"ff", 610}, {"o", 420}, {"/", 250}};
    std::map<std::pair<std::string, std::string>, std::int64_t> kerning{
        {{"A", "V"}, -60}, {{"f", "e"}, 13}, {{"fi", "l"}, -21}, {{"e", "fi"}, 9}, {{"f", "f"}, -5},
        {{"ff", "e"}, -17}, {{"W", "."}, -40}};
    int shapings = 0;
};

TEST(TextWidthModelTest, PlainTextsComeOutAsTheyShape)
{
    FakeFont font;
    TTextWidthModel model([&](std::string_view AText) { return font.Shape(AText); });
    const struct {
        std::string text;
        bool modelled;
    } cases[] = {
        {"", true},
        {"a", true},
        {"AVAV", true},                   // pair kerning, repeated
        {"/home/ann/file-17.pdf", true},  // a joined pair between plain neighbours
        {"fife fill", true},              // joined pairs in a row and kerned around
        {"eff", true},                    // a joined pair at the end
        {"W. W.", true},
        {"line one\nline two", true},     // a line break is measured as a blank
        {"office", false},                // "ffi": which pair joins is the font's choice
        {"fff", false},
        {"100% done", false},             // one character, two glyphs
        {"caf\xc3\xa9", false},           // outside printable ASCII
        {"tab\there", false},
        {std::string("nul\0byte", 8), false},
    };
    for (const auto& c : cases) {
        const std::optional<std::int64_t> estimate = model.Estimate(c.text);
        ASSERT_EQ(estimate.has_value(), c.modelled) << c.text;
        if (estimate) {
            std::string shown = c.text;
            for (char& ch : shown)
                if (ch == '\n')
                    ch = ' ';
            EXPECT_EQ(*estimate, font.Shape(shown).Width) << c.text;
        }
    }
}

TEST(TextWidthModelTest, ShapingsStopOnceTheCharactersAndPairsAreKnown)
{
    FakeFont font;
    TTextWidthModel model([&](std::string_view AText) { return font.Shape(AText); });
    const auto name = [](int i) { return "/srv/files/profile-" + std::to_string(i) + ".cfg"; };
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(model.Estimate(name(i)).has_value()) << name(i);
    const std::size_t learnt = model.Shapings();
    EXPECT_EQ(static_cast<std::size_t>(font.shapings), learnt) << "every shaping is counted";
    EXPECT_LT(learnt, 200u) << "characters and pairs, not texts";
    for (int i = 2000; i < 20000; ++i)
        ASSERT_TRUE(model.Estimate(name(i)).has_value()) << name(i);
    EXPECT_EQ(model.Shapings(), learnt) << "no new character or pair, no new shaping";
}

} // namespace
