/*
 * Tests how the system event log wrapper registers an event source in the machine registry and
 * reports events. The tests run against in-memory or file-backed registries and an in-memory event
 * log, installed through platform test hooks. Registration writes the message file, the supported
 * types and, when the category count is nonzero, the category values, under a key named after the
 * log and the source. Only values that are missing or differ in value or type are rewritten, which
 * the counting and refusing registry wrappers make visible. Events whose source is registered go
 * to that source's log, others to Application.
 */
#include "foundation/logging/SystemEventLog.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "support/ForwardingRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::RegRoot;
using platform::RegValue;

namespace {

// Key for the registrations below. RegisterSource builds it from its first two arguments, log then
// source; the Other/NoCategories case shows that order.
constexpr const char* kSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Korvex 3\\Korvex 3\\";

class SystemEventLogTest : public ::testing::Test {
protected:
    // The fakes are installed before startup so that startup and everything after it use them;
    // teardown undoes this in reverse order.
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

    // Each test gets fresh stores, because the fixture is built anew for every test.
    std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
    std::shared_ptr<platform::IEventLog> events = platform::MakeMemoryEventLog();
};

// Creates keys, but refuses to write the value named REFUSED.
class RefusingValueRegistry final : public testsupport::ForwardingRegistry {
public:
    explicit RefusingValueRegistry(std::string refused) : refused_(std::move(refused)) {}
    bool writeValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) override
    {
        // The refused name short-circuits the &&, so that write never reaches the inner registry
        // and the call reports failure.
        return name != refused_ && inner->writeValue(root, key, name, value);
    }

private:
    const std::string refused_;
};

// Counts the calls that may change the store.
class CountingRegistry final : public testsupport::ForwardingRegistry {
public:
    using ForwardingRegistry::ForwardingRegistry;
    // Only createKey, writeValue and writeValues are counted here. A batch written with
    // writeValues therefore counts as one change.
    bool createKey(RegRoot root, std::string_view key) override
    {
        ++changes;
        return inner->createKey(root, key);
    }
    bool writeValue(RegRoot root, std::string_view key, std::string_view name, const RegValue& value) override
    {
        ++changes;
        return inner->writeValue(root, key, name, value);
    }
    bool writeValues(RegRoot root, std::string_view key, const std::vector<platform::RegNamedValue>& values) override
    {
        ++changes;
        return inner->writeValues(root, key, values);
    }
    // Public so that a test can reset it between starts.
    int changes = 0;
};

// A file's inode and its modification time in nanoseconds. If either changes, the file was
// replaced or rewritten.
struct FileIdentity {
    ino_t inode = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A failed stat is recorded as a test failure but still returns the zeroed fields.
FileIdentity identityOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

} // namespace

TEST_F(SystemEventLogTest, RegistrationWritesTheSourceKey)
{
    // valueNames lists values in the order they were written, so the expected vector also fixes
    // the write order.
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "/opt/k/Korvex3.Events64.dll", 7, 1));
    EXPECT_EQ(SystemEventLog().Source(), "Korvex 3");
    EXPECT_EQ(registry->valueNames(RegRoot::LocalMachine, kSourceKey),
              (std::vector<std::string>{"EventMessageFile", "TypesSupported", "CategoryMessageFile", "CategoryCount"}));
    // The message file is stored as an expandable string, not a plain one; the last case of the
    // rewrite test relies on this type difference.
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "EventMessageFile"),
              RegValue::ExpandString("/opt/k/Korvex3.Events64.dll"));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "TypesSupported"), RegValue::DWord(7));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "CategoryCount"), RegValue::DWord(1));

    // With a category count of zero, the two category values are not written.
    ASSERT_TRUE(SystemEventLog().RegisterSource("Other", "NoCategories", "m.dll", 7, 0));
    EXPECT_EQ(registry->valueNames(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Other\\"
                                                          "NoCategories"),
              (std::vector<std::string>{"EventMessageFile", "TypesSupported"}));
}

TEST_F(SystemEventLogTest, EventsGoToTheLogTheirSourceIsRegisteredIn)
{
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1));
    // The source is given in lower case, yet the record lands in the log registered for it, so the
    // source lookup ignores case. The record keeps the case that was given.
    ASSERT_TRUE(SystemEventLog().ReportEvent(101, platform::EventLogType::Error, 1, "korvex 3", {"msg", "ctx"}));
    // A source with no registration falls back to the Application log.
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
    // A regular file named blocker stands where the machine hive's directory should go. Nothing
    // can be created under blocker/machine, while the user hive stays writable.
    const std::string blocker = dir.writeFile("blocker", "");
    platform::SetRegistryForTesting(platform::MakeFileRegistry({dir.file("user"), blocker + "/machine"}));
    EXPECT_FALSE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1));
    // Reporting still works without a registration.
    EXPECT_TRUE(SystemEventLog().ReportEvent(102, platform::EventLogType::Error, 1, "Korvex 3", {"x"}));
    EXPECT_EQ(events->recordCount("Application"), 1u);
}

TEST_F(SystemEventLogTest, RegistrationFailsWhenAnyOfItsValuesCannotBeWritten)
{
    // Each value in turn is refused on a fresh registry; refusing any one of them must fail the
    // whole registration.
    for (const char* refused : {"EventMessageFile", "TypesSupported", "CategoryMessageFile", "CategoryCount"}) {
        platform::SetRegistryForTesting(std::make_shared<RefusingValueRegistry>(refused));
        EXPECT_FALSE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1)) << refused;
    }
}

TEST_F(SystemEventLogTest, RegistrationRewritesOnlyWhatIsMissingOrChanged)
{
    using Stored = std::optional<RegValue>;
    // The values a full registration wants, in write order. Each case supplies what the store
    // holds and the names that must then be written.
    const auto wanted = SourceRegistrationValues("m.dll", 7, 1);
    struct Case {
        const char* what;
        std::function<Stored(std::string_view)> stored;
        std::vector<std::string> written;
    };
    // Reports every wanted value as already stored with exactly the wanted value.
    const auto all = [&](std::string_view name) -> Stored {
        for (const auto& value : wanted)
            if (value.name == name)
                return value.value;
        return std::nullopt;
    };
    // The last case stores the same text as a plain string where an expandable one is wanted. The
    // comparison includes the type, so that value is rewritten.
    const Case cases[] = {
        {"nothing stored", [](std::string_view) { return Stored(); },
         {"EventMessageFile", "TypesSupported", "CategoryMessageFile", "CategoryCount"}},
        {"everything stored", all, {}},
        {"one value missing",
         [&](std::string_view name) { return name == "CategoryCount" ? Stored() : all(name); }, {"CategoryCount"}},
        {"a number changed",
         [&](std::string_view name) { return name == "TypesSupported" ? RegValue::DWord(3) : all(name); },
         {"TypesSupported"}},
        {"same text, other type",
         [&](std::string_view name) { return name == "EventMessageFile" ? RegValue::String("m.dll") : all(name); },
         {"EventMessageFile"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        // Names come out in the order of wanted.
        for (const auto& value : RegistrationValuesToWrite(wanted, c.stored))
            names.push_back(value.name);
        EXPECT_EQ(names, c.written) << c.what;
    }
}

TEST_F(SystemEventLogTest, RegistrationPutsAChangedValueRightAndKeepsTheOthers)
{
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1));
    // Changes one value, deletes another and adds an unrelated one before registering again.
    ASSERT_TRUE(registry->writeValue(RegRoot::LocalMachine, kSourceKey, "TypesSupported", RegValue::DWord(1)));
    ASSERT_EQ(registry->deleteValue(RegRoot::LocalMachine, kSourceKey, "CategoryMessageFile"),
              platform::RegDeleteResult::Deleted);
    ASSERT_TRUE(registry->writeValue(RegRoot::LocalMachine, kSourceKey, "Extra", RegValue::DWord(9)));

    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "m.dll", 7, 1));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "TypesSupported"), RegValue::DWord(7));
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "CategoryMessageFile"),
              RegValue::ExpandString("m.dll"));
    // Values that are not part of the registration are left in place.
    EXPECT_EQ(registry->readValue(RegRoot::LocalMachine, kSourceKey, "Extra"), RegValue::DWord(9));
}

TEST_F(SystemEventLogTest, ASecondStartLeavesTheMachineHiveUntouched)
{
    testsupport::TempDir dir;
    // File registries are used here so that a second start can be simulated by a fresh store
    // reading the same files.
    auto counting = std::make_shared<CountingRegistry>(
        std::shared_ptr<platform::IRegistry>(platform::MakeFileRegistry({dir.file("user"), dir.file("machine")})));
    platform::SetRegistryForTesting(counting);
    const std::string hive = dir.file("machine/HKEY_LOCAL_MACHINE.json");

    // The first start writes the whole registration in one change of the hive.
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "/opt/k/m.dll", 7, 1));
    // Exactly one of the counted calls was made for the whole registration.
    EXPECT_EQ(counting->changes, 1);
    // Inode, timestamp and content are captured to show below that the hive file is neither
    // replaced nor rewritten.
    const FileIdentity first = identityOf(hive);
    const std::string content = testsupport::readFile(hive);

    // A later start (a fresh store reading the same files) finds everything and writes nothing.
    counting->inner = platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});
    // Reset so that only this start's calls count.
    counting->changes = 0;
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "/opt/k/m.dll", 7, 1));
    EXPECT_EQ(counting->changes, 0);
    EXPECT_EQ(identityOf(hive), first);
    EXPECT_EQ(testsupport::readFile(hive), content);

    // A value gone from the file is written again, and only it.
    ASSERT_EQ(counting->inner->deleteValue(RegRoot::LocalMachine, kSourceKey, "TypesSupported"),
              platform::RegDeleteResult::Deleted);
    // The delete went straight to the inner store, bypassing the counter. The fresh store then
    // reads a file without the value.
    counting->inner = platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});
    ASSERT_TRUE(SystemEventLog().RegisterSource("Korvex 3", "Korvex 3", "/opt/k/m.dll", 7, 1));
    // The counter was zero after the previous start, so one means a single write.
    EXPECT_EQ(counting->changes, 1);
    EXPECT_EQ(counting->inner->readValue(RegRoot::LocalMachine, kSourceKey, "TypesSupported"), RegValue::DWord(7));
    // The restored value now comes after the others because it was written last.
    EXPECT_EQ(counting->inner->valueNames(RegRoot::LocalMachine, kSourceKey),
              (std::vector<std::string>{"EventMessageFile", "CategoryMessageFile", "CategoryCount", "TypesSupported"}));
}
