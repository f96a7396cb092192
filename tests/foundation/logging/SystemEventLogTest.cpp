#include "foundation/logging/SystemEventLog.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "support/ForwardingRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using platform::RegRoot;
using platform::RegValue;

namespace {

constexpr const char* kSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Korvex 3\\Korvex 3\\";

class SystemEventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetRegistryForTesting(registry);
        platform::SetEventLogForTesting(events);
        FileFormatsEventLogWindowsStartup();
    }
    void TearDown() override
    {
        FileFormatsEventLogWindowsTeardown();
        platform::SetEventLogForTesting(nullptr);
        platform::SetRegistryForTesting(nullptr);
    }

    std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
    std::shared_ptr<platform::IEventLog> events = platform::MakeMemoryEventLog();
};

// Creates keys, but refuses to write the value named REFUSED.
class RefusingValueRegistry final : public testsupport::ForwardingRegistry {
public:
    explicit RefusingValueRegistry(std::string refused) : refused_(std::move(refused)) {}
    bool writeValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) override
    {
        return name != refused_ && inner->writeValue(root, key, name, value);
    }

private:
    const std::string refused_;
};

} // namespace

TEST_F(SystemEventLogTest, RegistrationWritesTheSourceKey)
{
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "/opt/k/Korvex3.Events64.dll", 7, 1));
    EXPECT_EQ(SystemEventLog().Source(), "Korvex 3");
    EXPECT_EQ(registry->valueNames(RegRoot::LocalMachine, kSourceKey),
              (std::vector<std::string>{"EventMessageFile", "TypesSupported", "CategoryMessageFile", "CategoryCount"}));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "EventMessageFile"),
              RegValue::ExpandString("/opt/k/Korvex3.Events64.dll"));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "TypesSupported"), RegValue::DWord(7));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "CategoryCount"), RegValue::DWord(1));

    ASSERT_TRUE(SystemEventLog().RegisterSource("Other", "NoCategories", "m.dll", 7, 0));
    EXPECT_EQ(registry->valueNames(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Other\\"
                                                          "NoCategories"),
              (std::vector<std::string>{"EventMessageFile", "TypesSupported"}));
}

TEST_F(SystemEventLogTest, EventsGoToTheLogTheirSourceIsRegisteredIn)
{
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1));
    ASSERT_TRUE(SystemEventLog().ReportEvent(101, platform::EventLogType::Error, 1, "korvex 3", {"msg", "ctx"}));
    ASSERT_TRUE(SystemEventLog().ReportEvent(5, platform::EventLogType::Warning, 0, "Unregistered", {}));

    const auto records = events->records("Korvex 3");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 101u);
    EXPECT_EQ(records[0].source, "korvex 3");
    EXPECT_EQ(records[0].type, platform::EventLogType::Error);
    EXPECT_EQ(records[0].category, 1u);
    EXPECT_EQ(records[0].strings, (std::vector<std::string>{"msg", "ctx"}));
    EXPECT_GT(records[0].time, 1700000000);
    EXPECT_EQ(events->recordCount("Application"), 1u);
}

TEST_F(SystemEventLogTest, RegistrationFailsWhenTheMachineHiveCannotBeWritten)
{
    testsupport::TempDir dir;
    const std::string blocker = dir.writeFile("blocker", "");
    platform::SetRegistryForTesting(platform::MakeFileRegistry({dir.file("user"), blocker + "/machine"}));
    EXPECT_FALSE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1));
    // Reporting still works without a registration.
    EXPECT_TRUE(SystemEventLog().ReportEvent(102, platform::EventLogType::Error, 1, "Korvex 3", {"x"}));
    EXPECT_EQ(events->recordCount("Application"), 1u);
}

TEST_F(SystemEventLogTest, RegistrationFailsWhenAnyOfItsValuesCannotBeWritten)
{
    for (const char* refused : {"EventMessageFile", "TypesSupported", "CategoryMessageFile", "CategoryCount"}) {
        platform::SetRegistryForTesting(std::make_shared<RefusingValueRegistry>(refused));
        EXPECT_FALSE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1)) << refused;
    }
}
