/*
 * Tests the logging group policies: the log-file switch, the log file name and the event-log
 * switch. The cases cover DWord values with defaults, key and value names matched ignoring case,
 * and values of the wrong type that count as absent and go to a settable failure reporter. The
 * fixture writes through one file-backed store and reads through a second store over the same user
 * and machine folders, set as the process registry. Reports are kept as "context / message"
 * strings so a test can compare the context alone.
 */
#include "foundation/settings/GroupPolicies.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

using platform::RegRoot;
using platform::RegValue;

namespace {

// Policies come from a real machine hive file, written by one store and read by the process one.
class GroupPoliciesTest : public ::testing::Test {
protected:
    // The writer and the process registry are two separate stores opened on the same folders, so
    // every read by the code under test goes through a different store than the one that wrote the
    // value.
    void SetUp() override
    {
        folders = {dir.file("user"), dir.file("machine")};
        writer = platform::MakeFileRegistry(folders);
        platform::SetRegistryForTesting(platform::MakeFileRegistry(folders));
        // Context and exception text are joined with " / ", which the mismatch test splits on to
        // compare only the context.
        SetPolicyReadFailureReporter([this](const std::exception& e, std::string_view context) {
            reports.emplace_back(std::string(context) + " / " + e.what());
        });
    }
    void TearDown() override
    {
        // The reporter captures this fixture's reports vector, so it must be cleared before the
        // fixture is gone, or a later test's failure would write through a dangling pointer.
        SetPolicyReadFailureReporter({});
        platform::SetRegistryForTesting(nullptr);
    }

    // Values are written only under the logging policy key of the machine root; ASSERT_TRUE inside
    // a void helper ends only this helper, not the calling test.
    void setPolicy(const char* name, const RegValue& value)
    {
        ASSERT_TRUE(writer->writeValue(RegRoot::LocalMachine, kLoggingPolicyKeyPath, name, value));
    }

    testsupport::TempDir dir;
    platform::RegistryFolders folders;
    std::unique_ptr<platform::IRegistry> writer;
    std::vector<std::string> reports;
};

// An empty optional input means that value is not written at all; an empty expectLogFilename means
// PolicyLogFilename must return false and leave its argument unchanged.
struct PolicyCase {
    const char* name;
    std::optional<RegValue> writeToLogFile;
    std::optional<RegValue> logFilename;
    std::optional<RegValue> writeToEventLog;
    bool expectWriteToLogFile;
    std::optional<std::string> expectLogFilename;
    bool expectWriteToEventLog;
};

} // namespace

TEST_F(GroupPoliciesTest, PolicyValuesDecideAsDWordsWithDefaults)
{
    // Both switches default to on. Any non-zero DWord counts as on: "switch without name" writes 5
    // with no LogFilename and expects true with an empty name. A name without the switch is not
    // returned.
    const PolicyCase cases[] = {
        {"nothing set", {}, {}, {}, true, {}, true},
        {"log file off", RegValue::DWord(0), RegValue::String("/x.log"), {}, false, {}, true},
        {"log file name used", RegValue::DWord(1), RegValue::String("/var/log/k.log"), {}, true, "/var/log/k.log", true},
        {"name without switch ignored", {}, RegValue::String("/x.log"), {}, true, {}, true},
        {"switch without name", RegValue::DWord(5), {}, {}, true, "", true},
        {"event log off", {}, {}, RegValue::DWord(0), true, {}, false},
        {"any non-zero is on", {}, {}, RegValue::DWord(0x80000000u), true, {}, true},
        {"expandable name", RegValue::DWord(1), RegValue::ExpandString("/e.log"), {}, true, "/e.log", true},
    };
    for (const PolicyCase& c : cases) {
        // The key is cleared before each case so values from the previous case do not carry over;
        // only Failed stops the test, since the key may not exist yet.
        ASSERT_NE(writer->deleteKey(RegRoot::LocalMachine, kLoggingPolicyKeyPath), platform::RegDeleteResult::Failed);
        if (c.writeToLogFile)
            setPolicy("EnableWriteToLogFile", *c.writeToLogFile);
        if (c.logFilename)
            setPolicy("LogFilename", *c.logFilename);
        if (c.writeToEventLog)
            setPolicy("EnableWriteToEventLog", *c.writeToEventLog);

        // The sentinel shows whether PolicyLogFilename wrote its argument.
        std::string text = "untouched";
        const bool named = PolicyLogFilename(text);
        EXPECT_EQ(PolicyEnableWriteToLogFile(), c.expectWriteToLogFile) << c.name;
        EXPECT_EQ(PolicyEnableWriteToEventLog(), c.expectWriteToEventLog) << c.name;
        EXPECT_EQ(named, c.expectLogFilename.has_value()) << c.name;
        EXPECT_EQ(text, c.expectLogFilename.value_or("untouched")) << c.name;
    }
    // Neither a missing value nor an ExpandString name counts as a read failure, so no case
    // reports anything.
    EXPECT_TRUE(reports.empty());
}

TEST_F(GroupPoliciesTest, NamesMatchIgnoringCase)
{
    // Key path and value name are written all in lower case, yet the policy reader still finds the
    // value.
    ASSERT_TRUE(writer->writeValue(RegRoot::LocalMachine, "\\software\\policies\\pellmarsh ltd.\\korvex 3\\logging",
                                   "enablewritetoeventlog", RegValue::DWord(0)));
    EXPECT_FALSE(PolicyEnableWriteToEventLog());
}

TEST_F(GroupPoliciesTest, TextWhereADWordIsExpectedCountsAsAbsentAndIsReportedOnce)
{
    // Text "0" where a DWord is expected is treated as absent, so the default true stands instead
    // of the text being read as off.
    setPolicy("EnableWriteToLogFile", RegValue::String("0"));
    EXPECT_TRUE(PolicyEnableWriteToLogFile());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].substr(0, reports[0].find(" / ")),
              "Korvex3.Configuration.GroupPolicies.ReadRegBoolean(\"\\SOFTWARE\\Policies\\Pellmarsh Ltd.\\Korvex "
              "3\\Logging\\\", \"EnableWriteToLogFile\")");

    reports.clear();
    std::string text = "untouched";
    // The combined read checks the Boolean switch first, fails on it and returns false without
    // writing the name.
    EXPECT_FALSE(PolicyLogFilename(text));
    EXPECT_EQ(text, "untouched");
    ASSERT_EQ(reports.size(), 1u);
    // The combined read names its Boolean value in the context.
    EXPECT_NE(reports[0].find("\"EnableWriteToLogFile\")"), std::string::npos);
}

TEST_F(GroupPoliciesTest, NonTextLogFilenameIsReportedAndYieldsFalse)
{
    // The switch is on, but a DWord name is no text: the read reports once and returns false.
    setPolicy("EnableWriteToLogFile", RegValue::DWord(1));
    setPolicy("LogFilename", RegValue::DWord(3));
    std::string text;
    EXPECT_FALSE(PolicyLogFilename(text));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(GroupPoliciesTest, ReporterThatReadsPoliciesAgainDoesNotRecurse)
{
    // A binary value makes every read of this switch fail and fall back to its default true.
    setPolicy("EnableWriteToLogFile", RegValue::Binary({1}));
    int calls = 0;
    SetPolicyReadFailureReporter([&](const std::exception&, std::string_view) {
        ++calls;
        // What a logger does when it writes the report: ask the policy again.
        EXPECT_TRUE(PolicyEnableWriteToLogFile());
    });
    EXPECT_TRUE(PolicyEnableWriteToLogFile());
    // Only one call is counted even though the reporter asked again, so a read made while a report
    // is in progress does not report a second time.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(PolicyEnableWriteToLogFile());
    // A later outer read reports again, so the guard covers only the duration of one report.
    EXPECT_EQ(calls, 2);
}

TEST_F(GroupPoliciesTest, WithoutReporterAFailureIsSilent)
{
    SetPolicyReadFailureReporter({});
    setPolicy("EnableWriteToEventLog", RegValue::String("no"));
    EXPECT_TRUE(PolicyEnableWriteToEventLog());
    // The fallback is the caller's default: with false passed explicitly, the failed read returns
    // false.
    EXPECT_FALSE(ReadRegBoolean(kLoggingPolicyKeyPath, "EnableWriteToEventLog", false));
}
