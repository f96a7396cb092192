/*
 * Checks that a plural rule, read from a catalogue header or from a bare expression, maps each
 * count to a form index, and that malformed, too deep or too long expressions are refused. Table
 * cases pair rule text with count and form pairs, each checked through FormFor. A refused rule
 * must give an empty result from FromHeader or Parse. The last test loads a catalogue with a
 * three-form rule and checks which msgstr form TranslatePlural returns, and how an incomplete
 * entry or an unknown text falls back to the English singular or plural.
 */
#include "foundation/language/PluralRule.h"

#include "foundation/language/PoCatalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PluralRuleTest, HeadersRulesPickTheFormOfEachCount)
{
    struct Case {
        const char* header;
        std::vector<std::pair<unsigned, int>> forms; // count, form
    };
    // Worked case for the third rule: 22 gives form 1, because 22%10 is 2, within 2..4, and 22%100
    // is 22, which is at least 20. 12 gives form 2, because 12%100 is 12, neither below 10 nor 20
    // or more.
    const Case cases[] = {
        {"Plural-Forms: nplurals=2; plural=(n != 1);\n", {{0, 1}, {1, 0}, {2, 1}, {21, 1}}},
        {"Plural-Forms: nplurals=2; plural=(n > 1);\n", {{0, 0}, {1, 0}, {2, 1}}},
        {"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n",
         {{1, 0}, {2, 1}, {4, 1}, {5, 2}, {12, 2}, {22, 1}, {25, 2}, {112, 2}}},
        {"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
         "n%100>=20) ? 1 : 2);\n",
         {{1, 0}, {11, 2}, {21, 0}, {3, 1}, {13, 2}, {7, 2}}},
        {"Plural-Forms: nplurals=1; plural=0;\n", {{0, 0}, {1, 0}, {5, 0}}},
        // A rule that answers past its forms gives the last one; a division by zero the first.
        {"Plural-Forms: nplurals=2; plural=n;\n", {{0, 0}, {1, 1}, {7, 1}}},
        {"Plural-Forms: nplurals=2; plural=1/(n-n);\n", {{3, 0}}},
    };
    for (const Case& c : cases) {
        // A Language line is put before each header, so the rule must be found among other header
        // lines and not only as the first one.
        const auto rule = PluralRule::FromHeader(std::string("Language: xx\n") + c.header);
        // ASSERT ends this case before FormFor is called on an empty result.
        ASSERT_TRUE(rule) << c.header;
        for (const auto& [n, form] : c.forms)
            EXPECT_EQ(rule->FormFor(n), form) << c.header << " n=" << n;
    }
}

TEST(PluralRuleTest, UnreadableRulesAreRefused)
{
    // Each header fails for its own reason: no Plural-Forms line, an unclosed parenthesis, a ?
    // without :, a non-numeric nplurals, an unknown variable, or two operands with no operator
    // between them.
    for (const char* header : {"Language: de\n", "Plural-Forms: nplurals=2; plural=(n != 1;\n",
                               "Plural-Forms: nplurals=2; plural=n ? 1;\n", "Plural-Forms: nplurals=x; plural=n;\n",
                               "Plural-Forms: nplurals=2; plural=m;\n", "Plural-Forms: nplurals=2; plural=n 1;\n"})
        EXPECT_FALSE(PluralRule::FromHeader(header)) << header;
}

// A header is outside text: however deep or long its rule, it is read or refused without crashing,
// and a rule within the bounds still works.
TEST(PluralRuleTest, DeepOrLongRulesAreRefusedNotFollowed)
{
    // Builds depth copies of open, then inner, then depth copies of close; for example nested(2,
    // "(", "n", ")") gives "((n))".
    const auto nested = [](std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (std::size_t i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    // One hundred thousand additions in a row test length rather than nesting depth.
    std::string longChain = "n";
    for (int i = 0; i < 100'000; ++i)
        longChain += "+n";
    // A chain of 100,000 conditionals, each nesting the next in its else branch, ends in the final
    // 1.
    std::string choices;
    for (int i = 0; i < 100'000; ++i)
        choices += "n==1?0:";
    choices += "1";
    // Each of the five rules must be refused rather than evaluated. The third has 100,000 open
    // parentheses and no operand at all, so it is unbalanced as well as deep.
    for (const std::string& rule : {nested(100'000, "(", "n", ")"), nested(100'000, "!", "n", ""),
                                    nested(100'000, "(", "", ""), longChain, choices})
        EXPECT_FALSE(PluralRule::Parse(rule, 2)) << rule.substr(0, 40);
    // Twenty levels of parentheses stay within the bounds, so n != 1 still parses and gives form 0
    // for one and form 1 for two.
    const auto fine = PluralRule::Parse(nested(20, "(", "n != 1", ")"), 2);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->FormFor(1), 0);
    EXPECT_EQ(fine->FormFor(2), 1);
}

// Two-character operators are read whole; a lone "=" is no operator of a rule.
TEST(PluralRuleTest, OperatorsAreReadWhole)
{
    struct Case {
        const char* rule;
        std::vector<std::pair<unsigned, int>> forms; // count, form; empty: refused
    };
    // Every valid rule here is parsed with 2 forms, and a comparison that holds gives form 1: n<=1
    // with n=1 gives 1. A single =, a spaced "= =" and "=<" must all be refused.
    const Case cases[] = {
        {"n<=1", {{1, 1}, {2, 0}}}, {"n>=2", {{1, 0}, {2, 1}}}, {"!(n==1)", {{1, 0}, {3, 1}}},
        {"n!=1", {{1, 0}, {0, 1}}}, {"n<2", {{1, 1}, {2, 0}}},  {"n>1", {{1, 0}, {2, 1}}},
        {"n=1", {}},                {"n = = 1", {}},            {"n=<1", {}},
    };
    for (const Case& c : cases) {
        const auto rule = PluralRule::Parse(c.rule, 2);
        // has_value must match whether the case lists forms; ASSERT keeps FormFor from running on
        // a refused rule.
        ASSERT_EQ(rule.has_value(), !c.forms.empty()) << c.rule;
        for (const auto& [n, form] : c.forms)
            EXPECT_EQ(rule->FormFor(n), form) << c.rule << " n=" << n;
    }
}

TEST(PluralRuleTest, TranslatorPicksTheFormByTheCataloguesRule)
{
    // The catalogue holds a header with a three-form rule, a plural entry under the context files,
    // and a plural entry whose middle form is empty.
    const auto catalogue = PoCatalogue::Parse(R"(msgid ""
msgstr ""
"Language: pl\n"
"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\n"

msgctxt "files"
msgid "%d file"
msgid_plural "%d files"
msgstr[0] "%d plik"
msgstr[1] "%d pliki"
msgstr[2] "%d plikow"

msgid "half"
msgid_plural "halves"
msgstr[0] "pol"
msgstr[1] ""
msgstr[2] "pol"
)");
    ASSERT_TRUE(catalogue);
    PoTranslator translator;
    translator.Add(*catalogue);
    // Counts 1, 3 and 5 give forms 0, 1 and 2. For 3, 3%10 is within 2..4 and 3%100 is below 10.
    EXPECT_EQ(translator.TranslatePlural("files", "%d file", "%d files", 1), "%d plik");
    EXPECT_EQ(translator.TranslatePlural("files", "%d file", "%d files", 3), "%d pliki");
    // An empty context still finds the entry stored under the context files.
    EXPECT_EQ(translator.TranslatePlural("", "%d file", "%d files", 5), "%d plikow");
    // An entry missing a form is not taken; an unknown text follows the English rule.
    EXPECT_EQ(translator.TranslatePlural("", "half", "halves", 2), "halves");
    // With no entry, the English rule decides: count 1 gives the singular and count 0 the plural.
    EXPECT_EQ(translator.TranslatePlural("", "%d name shares", "%d names share", 1), "%d name shares");
    EXPECT_EQ(translator.TranslatePlural("", "%d name shares", "%d names share", 0), "%d names share");
    // The plural entry leaves the singular lookups alone.
    EXPECT_EQ(translator.Translate("", "%d file"), "%d file");
}

} // namespace
