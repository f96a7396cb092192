/*
 * Checks TCompareRule, where Parse turns a rule text into items and Matches tests a text against
 * them. Each item is a word or quoted phrase sought as a substring; AND, OR and NOT become flags
 * on the item that follows, and items combine strictly left to right. The table test runs Parse
 * then Matches for each row, and the other two inspect Items() and a second Parse.
 */
#include "engine/matching/BooleanRule.h"

#include <gtest/gtest.h>

TEST(BooleanRuleTest, RulesHoldForTheTextsTheyDescribe)
{
    struct Case {
        const char* rule;
        const char* text;
        bool holds;
    };
    // Words with no operator between them join by OR, so "a b" holds for "xa" and for "xb". "c OR
    // a AND b" on "cb" gives (c OR a) = true, then AND b = true.
    const Case cases[] = {
        {"cookies AND NOT temp", "cookies.dat", true},
        {"cookies AND NOT temp", "temp cookies", false},
        {"\"two words\"", "has two words here", true},
        {"\"two words\"", "two  words", false},
        {"\"two words\"", "words two", false},
        {"NOT tmp", "file.dat", true},
        {"NOT tmp", "file.tmp", false},
        {"a b", "xa", true},
        {"a b", "xb", true},
        {"a b", "c", false},
        // A trailing operator is ignored.
        {"a AND", "a", true},
        {"a OR", "a", true},
        {"a AND b OR", "b", false},
        // Operator words in any case; item texts compare case-sensitively.
        {"a and b", "a", false},
        {"a and b", "ab", true},
        {"Cookie", "cookie", false},
        // Strictly left to right: (c OR a) AND b.
        {"c OR a AND b", "c", false},
        {"c OR a AND b", "cb", true},
        {"a AND b OR c", "c", true},
        {"NOT NOT a", "a", false},
        {"NOT NOT a", "b", true},
        // Text before an opening quote joins the quoted token.
        {"x\"y z\"", "x y z", false},
        {"x\"y z\"", "xy z", true},
        // The first item is always a word.
        {"AND a b", "AND", true},
        {"AND a b", "q", false},
        {"", "anything", false},
        {"NOT", "anything", false},
        {"AND OR", "AND OR", false},
    };
    for (const auto& c : cases) {
        TCompareRule rule;
        rule.Parse(c.rule);
        EXPECT_EQ(rule.Matches(c.text), c.holds) << "rule [" << c.rule << "] text [" << c.text << "]";
    }
}

TEST(BooleanRuleTest, NotAndOperatorsBecomeFlagsOfTheFollowingWord)
{
    TCompareRule rule;
    rule.Parse("cookies AND NOT temp OR \"a b\"");
    const auto& items = rule.Items();
    // There are three items, not five, because the operator words fold into the item after them;
    // the first item carries kRuleOperatorOr.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Text, "cookies");
    EXPECT_FALSE(items[0].Negate);
    EXPECT_EQ(items[0].Operator, kRuleOperatorOr);
    EXPECT_EQ(items[1].Text, "temp");
    EXPECT_TRUE(items[1].Negate);
    EXPECT_EQ(items[1].Operator, kRuleOperatorAnd);
    // The quotes are dropped and the inner space is kept.
    EXPECT_EQ(items[2].Text, "a b");
    EXPECT_FALSE(items[2].Negate);
    EXPECT_EQ(items[2].Operator, kRuleOperatorOr);
}

TEST(BooleanRuleTest, ParsingAgainReplacesTheRule)
{
    TCompareRule rule;
    rule.Parse("alpha beta");
    // Items from "alpha beta" must not survive this call.
    rule.Parse("gamma");
    ASSERT_EQ(rule.Items().size(), 1u);
    EXPECT_FALSE(rule.Matches("alpha"));
    EXPECT_TRUE(rule.Matches("gamma"));
}
