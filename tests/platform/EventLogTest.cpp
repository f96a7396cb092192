/*
 * Checks the event log store in its two forms, in memory and in files below a folder.
 * WriteCountAndClear runs against both forms through a bool parameter. The other tests use the
 * file store only: log names that try to leave the folder, appends that fail or are cut short, two
 * stores sharing one folder, the process-wide store chosen by KORVEX_EVENTLOG_DIR, and concurrent
 * writers. Each test works in its own temporary folder.
 */
#include "platform/EventLog.h"
#include "support/FileSizeLimit.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using platform::EventLogType;
using platform::EventRecord;
using platform::IEventLog;
namespace fs = std::filesystem;

namespace {

// All fields but the id are fixed, so two records compare equal exactly when their ids match. The
// non-ASCII string must survive a round trip through the store.
EventRecord sampleRecord(std::uint32_t id)
{
    return {1767225600, "Korvex 3", id, EventLogType::Error, 1, {"message", "context", "ümlaut"}};
}

class EventLogTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The parameter true gives a file store in this test's own temporary folder, and false
        // gives a memory store.
        log = GetParam() ? platform::MakeFileEventLog(dir.file("logs"), false) : platform::MakeMemoryEventLog();
    }
    testsupport::TempDir dir;
    std::unique_ptr<IEventLog> log;
};

} // namespace

TEST_P(EventLogTest, WriteCountAndClear)
{
    // A log that was never written gives a count that tests false, and clearing it fails.
    EXPECT_FALSE(log->recordCount("Korvex 3"));
    EXPECT_FALSE(log->clear("Korvex 3"));

    ASSERT_TRUE(log->write("Korvex 3", sampleRecord(101)));
    ASSERT_TRUE(log->write("Korvex 3", sampleRecord(102)));
    ASSERT_TRUE(log->write("Application", sampleRecord(7)));

    // Records come back in the order they were written, and other logs do not add to the count.
    EXPECT_EQ(log->recordCount("Korvex 3"), 2u);
    EXPECT_EQ(log->records("Korvex 3"), (std::vector<EventRecord>{sampleRecord(101), sampleRecord(102)}));
    // Log names are exact keys.
    EXPECT_FALSE(log->recordCount("korvex 3"));

    // Clearing removes only the named log; "Application" keeps its record.
    EXPECT_TRUE(log->clear("Korvex 3"));
    EXPECT_EQ(log->recordCount("Korvex 3"), 0u);
    EXPECT_EQ(log->recordCount("Application"), 1u);
    // An empty log name is refused.
    EXPECT_FALSE(log->write("", sampleRecord(1)));
}

INSTANTIATE_TEST_SUITE_P(Stores, EventLogTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Files" : "Memory"); });

TEST(EventLogFilesTest, HostileLogNamesStayInsideTheStore)
{
    testsupport::TempDir dir;
    const fs::path store = dir.path() / "store";
    auto log = platform::MakeFileEventLog(store.string(), false);
    // These names try to climb out of the folder or name an absolute path. The last one holds a
    // NUL byte, so its length of 8 is given explicitly.
    const std::vector<std::string> names {"../x", "/etc/passwd", "a/../../b", ".", "..", std::string("nul\0byte", 8)};
    for (const std::string& name : names) {
        // Every name is accepted and can be counted back, so it maps to some file inside the
        // store.
        ASSERT_TRUE(log->write(name, sampleRecord(1))) << name;
        EXPECT_EQ(log->recordCount(name), 1u) << name;
    }
    // The temporary folder holds one entry, the store itself, and nothing was made beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    for (const auto& entry : fs::directory_iterator(store))
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    // A name of 121 bytes is refused.
    EXPECT_FALSE(log->write(std::string(121, 'a'), sampleRecord(1)));
}

namespace {

// The one file the store in FOLDER holds for its only log.
std::string onlyLogFile(const fs::path& folder)
{
    // Gives "" when there is no file or more than one, so the caller's ASSERT catches it.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files.size() == 1 ? files.front().string() : std::string();
}

} // namespace

TEST(EventLogFilesTest, AFailedAppendLeavesTheLogAsItWas)
{
    testsupport::TempDir dir;
    auto log = platform::MakeFileEventLog(dir.file("logs"), false);
    ASSERT_TRUE(log->write("Korvex 3", sampleRecord(1)));
    const std::string path = onlyLogFile(dir.path() / "logs");
    ASSERT_FALSE(path.empty());
    const std::string before = testsupport::readFile(path);
    {
        // Room for a part of the next record only, as on a disk that fills up during the write.
        const testsupport::ScopedFileSizeLimit disk(before.size() + 20);
        // The limit leaves room for only 20 more bytes, so the second record fits only in part and
        // the write fails.
        EXPECT_FALSE(log->write("Korvex 3", sampleRecord(2)));
    }
    // The file is byte for byte as before, and the next write succeeds with record 2 nowhere in
    // the log.
    EXPECT_EQ(testsupport::readFile(path), before);
    ASSERT_TRUE(log->write("Korvex 3", sampleRecord(3)));
    EXPECT_EQ(log->records("Korvex 3"), (std::vector<EventRecord> {sampleRecord(1), sampleRecord(3)}));
    EXPECT_EQ(log->recordCount("Korvex 3"), 2u);
}

TEST(EventLogFilesTest, ARecordCutShortByAKilledWriterIsNotGluedToTheNext)
{
    testsupport::TempDir dir;
    auto log = platform::MakeFileEventLog(dir.file("logs"), false);
    ASSERT_TRUE(log->write("Korvex 3", sampleRecord(1)));
    const std::string path = onlyLogFile(dir.path() / "logs");
    ASSERT_FALSE(path.empty());
    // Appends a partial record with no line end, the way a writer killed mid-write leaves it.
    std::ofstream(path, std::ios::binary | std::ios::app) << "{\"time\":1767225600,\"sou";
    // The next record must still be read as its own record, so the count stays 2 and the fragment
    // is skipped.
    ASSERT_TRUE(log->write("Korvex 3", sampleRecord(2)));
    EXPECT_EQ(log->records("Korvex 3"), (std::vector<EventRecord> {sampleRecord(1), sampleRecord(2)}));
    EXPECT_EQ(log->recordCount("Korvex 3"), 2u);
}

TEST(EventLogFilesTest, SecondStoreOnTheSameFolderSeesTheRecords)
{
    testsupport::TempDir dir;
    auto writer = platform::MakeFileEventLog(dir.file("logs"), false);
    // Both stores work on one folder, so a write and a clear made by one are seen at once by the
    // other.
    auto reader = platform::MakeFileEventLog(dir.file("logs"), false);
    ASSERT_TRUE(writer->write("WinDefend", sampleRecord(1)));
    EXPECT_EQ(reader->recordCount("WinDefend"), 1u);
    ASSERT_TRUE(reader->clear("WinDefend"));
    EXPECT_EQ(writer->recordCount("WinDefend"), 0u);
}

TEST(EventLogFilesTest, ProcessStoreFollowsTheEnvironmentFolder)
{
    testsupport::TempDir dir;
    const testsupport::ScopedVariable folder("KORVEX_EVENTLOG_DIR", dir.file("ev"));
    // Drops the process-wide store, so EventLog() builds a new one from the variable. It is
    // dropped again at the end so later tests do not keep this temporary folder.
    platform::SetEventLogForTesting(nullptr);
    EXPECT_EQ(platform::EventLogFolderFromEnvironment(), dir.file("ev"));
    ASSERT_TRUE(platform::EventLog().write("Korvex 3", sampleRecord(101)));
    EXPECT_EQ(platform::MakeFileEventLog(dir.file("ev"), false)->recordCount("Korvex 3"), 1u);
    platform::SetEventLogForTesting(nullptr);
}

TEST(EventLogFilesThreadedTest, ConcurrentWritersLoseNoRecord)
{
    testsupport::TempDir dir;
    std::vector<std::thread> threads;
    // Four threads with a store each write 50 records apiece, so 4 × 50 = 200 records are
    // expected, read through a fresh store.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            auto log = platform::MakeFileEventLog(dir.file("logs"), false);
            for (std::uint32_t i = 0; i < 50; ++i)
                EXPECT_TRUE(log->write("Korvex 3", sampleRecord(i)));
        });
    }
    for (auto& thread : threads)
        thread.join();
    auto log = platform::MakeFileEventLog(dir.file("logs"), false);
    EXPECT_EQ(log->recordCount("Korvex 3"), 200u);
    EXPECT_EQ(log->records("Korvex 3").size(), 200u);
}
