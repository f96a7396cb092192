/*
 * Tests the credits registry. RegisterCredits ignores a title already registered with exactly the
 * same case, and CreditsList returns entries in the order they were registered. CreditsStartup
 * adds the linked libraries once, and CreditsTeardown empties the list; the fixture calls it
 * before and after each test because the list is shared.
 */
#include "foundation/program/Credits.h"

#include <gtest/gtest.h>

#include <algorithm>

class CreditsTest : public ::testing::Test {
protected:
    void SetUp() override { CreditsTeardown(); }
    void TearDown() override { CreditsTeardown(); }
};

TEST_F(CreditsTest, TheFirstRegistrationOfATitleWins)
{
    RegisterCredits("Work", "first notice", "https://first.example/", 10, 0);
    RegisterCredits("Work", "second notice", "", 3, 7);
    // Title matching is case-sensitive, so this becomes a second entry.
    RegisterCredits("work", "lower-case title", "", 1, 2);

    const auto credits = CreditsList();
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_EQ(credits[0].Title, "Work");
    EXPECT_EQ(credits[0].Notice, "first notice");
    EXPECT_EQ(credits[0].Url, "https://first.example/");
    EXPECT_EQ(credits[0].Level, 10);
    EXPECT_EQ(credits[0].Extra, 0);
    EXPECT_EQ(credits[1].Title, "work");
    EXPECT_EQ(credits[1].Level, 1);
    EXPECT_EQ(credits[1].Extra, 2);
}

TEST_F(CreditsTest, StartupCreditsTheLinkedLibrariesOnceAndTeardownEmptiesTheList)
{
    CreditsStartup();
    // The repeated call must not add the same libraries twice.
    CreditsStartup();
    const auto credits = CreditsList();
    std::vector<std::string> titles;
    for (const auto& credit : credits) {
        titles.push_back(credit.Title);
        EXPECT_FALSE(credit.Notice.empty()) << credit.Title;
        EXPECT_EQ(credit.Url.rfind("https://", 0), 0u) << credit.Title;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"SQLite", "zlib", "pugixml", "PCRE2", "{fmt}", "JSON for Modern C++"}));

    CreditsTeardown();
    EXPECT_TRUE(CreditsList().empty());
}
