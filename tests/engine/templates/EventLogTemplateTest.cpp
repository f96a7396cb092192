#include "engine/templates/EventLogTemplate.h"
#include "platform/EventLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(EventLogTemplateTest, CountsRecordsOfTheLogsThatExist)
{
    std::shared_ptr<platform::IEventLog> store = platform::MakeMemoryEventLog();
    platform::SetEventLogForTesting(store);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(store->write("WinDefend", platform::EventRecord{}));
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(store->write("Other", platform::EventRecord{}));

    TFerroxDatabaseEventLogClearTemplate logs("Logs", "Logs-Id", "System", false);
    logs.AddEntry("WinDefend");
    logs.AddEntry("Missing");
    logs.AddEntry("Other");
    logs.Populate();
    EXPECT_EQ(logs.Items, (std::vector<std::string>{"eventlog://WinDefend", "eventlog://Other"}));
    // "Missing" has no log, so it adds neither an item nor any records to the count.
    EXPECT_EQ(logs.GetCount(), 507);

    logs.Items.clear();
    logs.Populate();
    EXPECT_EQ(logs.GetCount(), 507) << "the total starts again at every listing";
    // Removes the memory store so that later tests do not see its records.
    platform::SetEventLogForTesting(nullptr);
}

} // namespace
