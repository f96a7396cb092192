#include "foundation/language/Placeholder.h"
#include "foundation/logging/DebugLogSinks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a catalogue may hand back for a text with one placeholder, and what the user then reads.
TEST(PlaceholderTest, EveryTranslationGivesOneFilledText)
{
    struct Case {
        const char* english;
        const char* translated;
        const char* mark;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"News from %s", "Neuigkeiten vom %s", "%s", "3.4.", "Neuigkeiten vom 3.4."},
        {"%s, not a regular file", "%s, keine reguläre Datei", "%s", "a", "a, keine reguläre Datei"},
        {"hard links: %d other names", "Harte Links: %d weitere Namen", "%d", "3", "Harte Links: 3 weitere Namen"},
        // Lacking or repeating the placeholder: the English text.
        {"News from %s", "Neuigkeiten", "%s", "3.4.", "News from 3.4."},
        {"News from %s", "Neuigkeiten vom %s bis %s", "%s", "3.4.", "News from 3.4."},
        {"News from %s", "", "%s", "3.4.", "News from 3.4."},
        // The other mark does not count.
        {"hard links: %d other names", "Harte Links: %s weitere Namen", "%d", "3", "hard links: 3 other names"},
        // No English text to fall back on: the translation with the value after it.
        {"News", "Neuigkeiten", "%s", "3.4.", "Neuigkeiten 3.4."},
        {"%s and %s", "%s und %s", "%s", "3.4.", "%s und %s 3.4."},
        // A value that holds the mark is put in as it is, not filled again.
        {"News from %s", "Neuigkeiten vom %s", "%s", "%s %s", "Neuigkeiten vom %s %s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.translated) + " for " + c.english);
        EXPECT_EQ(FillPlaceholder(c.english, c.translated, c.value, c.mark), c.expected);
    }
}

TEST(PlaceholderTest, ABrokenTranslationIsLoggedOnce)
{
    std::vector<std::string> lines;
    const auto sink = TDebugLogHandlerRegistration::Text([&](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FillPlaceholder("Saved %s", "Gespeichert", std::to_string(i)), "Saved " + std::to_string(i));
    EXPECT_EQ(FillPlaceholder("Saved %s", "Gespeichert: %s", "x"), "Gespeichert: x");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"Gespeichert\" for \"Saved %s\""), std::string::npos) << lines[0];
}

} // namespace
