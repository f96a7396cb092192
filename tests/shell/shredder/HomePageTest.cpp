#include "shell/shredder/HomePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TResultRow Row(TResultCategory category) { return {"file:///x", category, ""}; }

TEST(ShredderCountersTest, CounterFollowsTheReportOrTheResultsWhenNoTotalIsGiven)
{
    const std::vector<TResultRow> results = {Row(TResultCategory::Shredded), Row(TResultCategory::Failed),
                                             Row(TResultCategory::Shredded), Row(TResultCategory::Queued)};
    struct Case {
        int total;
        int shredded;
        std::vector<TResultRow> results;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, {}, "0/0"},
        {4, 3, results, "3/4"},      // a report's numbers win over the status list
        {1, 0, {}, "0/1"},           // queued, nothing processed yet
        {0, 0, results, "2/4"},      // no total: processed items, the shredded ones done
        {0, 9, results, "2/4"},      // and the shredded figure is not used either
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShredderCounterText(ShredderDisplayCounts(c.total, c.shredded, c.results)), c.text)
            << c.total << " " << c.shredded;
}

TEST(ShredderCountersTest, InnerRingIsTheShareNotFailedAndNeverDividesByZero)
{
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(4, 1), 0.75);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(4, 0), 1.0);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(2, 2), 0.0);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(ShredderInnerProgress(0, 3), 1.0);
}

TEST(ShredderQueueingTest, WholeListGoesInOneCallInOrder)
{
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> errors;
    const std::vector<std::string> names = {"/t/c", "/t/a", "/t/b"};
    const auto refused = QueueShredderNames(
        names, [&](const std::vector<std::string>& list) { calls.push_back(list); return true; },
        [&](const std::string& text) { errors.push_back(text); });
    EXPECT_TRUE(refused.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(calls, std::vector<std::vector<std::string>>{names});
}

TEST(ShredderQueueingTest, ANameThatCannotBeQueuedIsLoggedAndTheOthersGoOn)
{
    std::vector<std::string> queued;
    std::vector<std::string> errors;
    const auto refused = QueueShredderNames(
        {"/t/a", "/t/bad", "/t/c"},
        [&](const std::vector<std::string>& list) {
            for (const auto& name : list)
                if (name == "/t/bad")
                    return false;
            queued.insert(queued.end(), list.begin(), list.end());
            return true;
        },
        [&](const std::string& text) { errors.push_back(text); });
    EXPECT_EQ(queued, (std::vector<std::string>{"/t/a", "/t/c"}));
    EXPECT_EQ(refused, std::vector<std::string>{"/t/bad"});
    EXPECT_EQ(errors, (std::vector<std::string>{"Unable to add file \"/t/a\n/t/bad\n/t/c\n\" to the file scanner.",
                                                "Unable to add file \"/t/bad\n\" to the file scanner."}));
}

TEST(ShredderQueueingTest, NothingToQueueMakesNoCall)
{
    int calls = 0;
    EXPECT_TRUE(QueueShredderNames({}, [&](const std::vector<std::string>&) { return ++calls, true; },
                                   [](const std::string&) {})
                    .empty());
    EXPECT_EQ(calls, 0);
}

} // namespace
