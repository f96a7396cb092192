/*
 * Checks the PO catalogue reader and the translator built on it. Parse turns text into entries
 * with context, original, translation and plural forms, or fails with an error that names the
 * line; LoadFromFile does the same for a file on disk. A PoTranslator takes catalogues through
 * Add, and Translate, Find and KnowsPlural look entries up by context and original. The helpers
 * parse and expectEntry keep each test down to its input and its expected entries.
 */
#include "foundation/language/PoCatalogue.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// Reports a parse error as a non-fatal failure and returns an empty list, so the caller's size
// check fails instead of reading a missing catalogue.
std::vector<PoEntry> parse(const std::string& text)
{
    std::string error;
    const auto catalogue = PoCatalogue::Parse(text, &error);
    EXPECT_TRUE(catalogue.has_value()) << error;
    return catalogue ? catalogue->Entries() : std::vector<PoEntry>{};
}

// A null context means the entry must have no context at all. An empty context string is a
// separate case, with HasContext true.
void expectEntry(const PoEntry& entry, const char* context, const char* id, const char* text)
{
    EXPECT_EQ(entry.HasContext, context != nullptr);
    EXPECT_EQ(entry.Context, context == nullptr ? "" : context);
    EXPECT_EQ(entry.Id, id);
    EXPECT_EQ(entry.Text, text);
}

TEST(PoCatalogueTest, ReadsContextsMultiLineStringsAndEscapes)
{
    // The text mixes a header entry with an empty original, a context entry, a plain entry,
    // strings continued over several lines (one of them indented) and escapes. The header entry is
    // not among the four entries returned.
    const auto entries = parse(R"po(# translator comment
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

#: unit.rsone
msgctxt "unit.rsone"
msgid "One"
msgstr "Eins"

msgid "Plain"
msgstr "Schlicht"

msgctxt "unit.rslong"
msgid ""
"first line\n"
"second"
msgstr ""
"erste Zeile\n"
  "zweite"

msgid "Esc"
msgstr "\"q\" \\ \t|\101\x42\7|\'\?"
)po");
    ASSERT_EQ(entries.size(), 4u);
    expectEntry(entries[0], "unit.rsone", "One", "Eins");
    expectEntry(entries[1], nullptr, "Plain", "Schlicht");
    expectEntry(entries[2], "unit.rslong", "first line\nsecond", "erste Zeile\nzweite");
    // Octal \101 and hex \x42 come out as A and B, \7 as the bell character, and \' and \? as the
    // plain characters.
    expectEntry(entries[3], nullptr, "Esc", "\"q\" \\ \t|AB\a|'?");
}

TEST(PoCatalogueTest, LeavesOutEntriesThatMustNotTranslateAndKeepsPluralForms)
{
    // The text holds a fuzzy entry, a plural entry, an entry with an empty translation, obsolete
    // #~ lines and a c-format entry; only the plural and the c-format entries are kept.
    const auto entries = parse("#, fuzzy\n"
                               "msgctxt \"u.fuzzy\"\n"
                               "msgid \"Fuzzy\"\n"
                               "msgstr \"Unsicher\"\n"
                               "\n"
                               "msgid \"File\"\n"
                               "msgid_plural \"Files\"\n"
                               "msgstr[0] \"Datei\"\n"
                               "msgstr[1] \"Dateien\"\n"
                               "\n"
                               "msgid \"Untranslated\"\n"
                               "msgstr \"\"\n"
                               "\n"
                               "#~ msgid \"Old\"\n"
                               "#~ msgstr \"Alt\"\n"
                               "\n"
                               "#, c-format\n"
                               "msgid \"Kept %s\"\n"
                               "msgstr \"Behalten %s\"\n");
    // A plural entry is kept with all its forms (the translator picks one by the rule).
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Id, "File");
    // Plural forms are kept in msgstr index order.
    EXPECT_EQ(entries[0].Plurals, (std::vector<std::string>{"Datei", "Dateien"}));
    expectEntry(entries[1], nullptr, "Kept %s", "Behalten %s");
}

// Whatever the catalogue keeps, the translator finds again (a plural entry by the plural lookup);
// an entry with an empty original, which no text of the program has, is not kept, with or without
// a context.
TEST(PoCatalogueTest, EveryEntryKeptIsFoundByTheTranslator)
{
    // Each case gives a catalogue text and how many entries it must keep.
    const struct {
        const char* what;
        const char* text;
        std::size_t kept;
    } cases[] = {
        {"plural, empty context and original",
         "msgctxt \"\"\nmsgid \"\"\nmsgid_plural \"p\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n", 0},
        {"empty context and original", "msgctxt \"\"\nmsgid \"\"\nmsgstr \"a\"\n", 0},
        {"a context, empty original", "msgctxt \"c\"\nmsgid \"\"\nmsgstr \"a\"\n", 0},
        {"empty context", "msgctxt \"\"\nmsgid \"x\"\nmsgstr \"a\"\n", 1},
        {"plural, empty context",
         "msgctxt \"\"\nmsgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"a\"\nmsgstr[1] \"b\"\n", 1},
        {"the same original with and without a context",
         "msgctxt \"c\"\nmsgid \"x\"\nmsgstr \"a\"\n\nmsgid \"x\"\nmsgstr \"b\"\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto catalogue = PoCatalogue::Parse(c.text, &error);
        ASSERT_TRUE(catalogue) << error;
        EXPECT_EQ(catalogue->Entries().size(), c.kept);
        PoTranslator translator;
        translator.Add(*catalogue);
        for (const PoEntry& entry : catalogue->Entries()) {
            // A missing context and an empty one both reach the translator as an empty view.
            const std::string_view context = entry.HasContext ? std::string_view(entry.Context) : std::string_view();
            // Singular entries are checked through Find and plural ones through KnowsPlural, since
            // a plural entry is found only by the plural lookup.
            EXPECT_TRUE(entry.Plurals.empty() ? translator.Find(context, entry.Id).has_value()
                                              : translator.KnowsPlural(context, entry.Id))
                << entry.Id;
        }
    }
}

TEST(PoCatalogueTest, AcceptsByteOrderMarkAndWindowsLineEnds)
{
    // The text starts with a UTF-8 byte order mark and uses CR LF line ends throughout. The second
    // entry is checked to show that the line ends neither merged nor split entries.
    const auto entries = parse("\xEF\xBB\xBFmsgid \"A\"\r\nmsgstr \"B\"\r\n\r\nmsgid \"C\"\r\nmsgstr \"D\"\r\n");
    ASSERT_EQ(entries.size(), 2u);
    expectEntry(entries[1], nullptr, "C", "D");
}

TEST(PoCatalogueTest, RejectsBrokenCataloguesNamingTheLine)
{
    struct {
        const char* text;
        const char* error;
    } const cases[] = {
        {"msgid \"A\"\nmsgstr \"B", "line 2: the string has no closing quote"},
        {"msgid \"A\"\nmsgstring \"B\"\n", "line 2: unknown keyword 'msgstring'"},
        {"msgid \"A\"\n\nmsgid \"C\"\nmsgstr \"D\"\n", "line 3: msgid without msgstr"},
        {"\"orphan\"\n", "line 1: a continued string without a keyword before it"},
        {"msgid \"A\"\nmsgstr \"\\q\"\n", "line 2: unknown escape \\q"},
        {"msgid \"A\" x\nmsgstr \"B\"\n", "line 1: text after the closing quote"},
        {"msgstr \"B\"\n", "line 1: msgstr without msgid"},
        {"msgctxt \"c\"\n", "line 1: msgctxt without msgid"},
        {"msgid A\nmsgstr \"B\"\n", "line 1: a quoted string is expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        // A failed parse must return no catalogue and still fill the error string.
        EXPECT_FALSE(PoCatalogue::Parse(c.text, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(PoCatalogueTest, LoadsFromFileAndReportsAMissingOne)
{
    testsupport::TempDir dir;
    const std::string path = dir.writeFile("x.de.po", "msgid \"Yes\"\nmsgstr \"Ja\"\n");
    const auto catalogue = PoCatalogue::LoadFromFile(path);
    ASSERT_TRUE(catalogue.has_value());
    ASSERT_EQ(catalogue->Entries().size(), 1u);
    std::string error;
    // The error for a missing file is "cannot open" followed by the path exactly as given.
    EXPECT_FALSE(PoCatalogue::LoadFromFile(dir.file("missing.po"), &error).has_value());
    EXPECT_EQ(error, "cannot open " + dir.file("missing.po"));
}

TEST(PoCatalogueTest, TranslatorLooksUpByContextThenByOriginalAndLaterCataloguesWin)
{
    PoTranslator translator;
    // The first catalogue has OK under context u.rsok and Cancel with no context; the second adds
    // only Cancel.
    translator.Add(*PoCatalogue::Parse("msgctxt \"u.rsok\"\nmsgid \"OK\"\nmsgstr \"Gut\"\n\n"
                                       "msgid \"Cancel\"\nmsgstr \"Abbruch\"\n"));
    translator.Add(*PoCatalogue::Parse("msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n"));

    // A context match wins even though the English passed in differs from the stored original.
    EXPECT_EQ(translator.Translate("u.rsok", "changed English"), "Gut");
    // An unknown context falls back to the original alone, which finds OK even though it is stored
    // under another context.
    EXPECT_EQ(translator.Translate("u.other", "OK"), "Gut");
    // Both catalogues hold Cancel, and the one added later wins.
    EXPECT_EQ(translator.Translate("", "Cancel"), "Abbrechen");
    // Text found in no catalogue comes back unchanged.
    EXPECT_EQ(translator.Translate("u.none", "Unknown"), "Unknown");
    // After Clear the translator is empty and returns the English again, even for a context that
    // matched before.
    translator.Clear();
    EXPECT_TRUE(translator.Empty());
    EXPECT_EQ(translator.Translate("u.rsok", "OK"), "OK");
}

} // namespace
