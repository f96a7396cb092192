/*
 * Tests the file logger: where its log file goes (private data folder, program folder fallback,
 * policy-named file, portable folders), how plain lines and dated error reports are written and
 * sent to the event log, and how a full log is rotated into numbered gzip archives without losing
 * lines across threads and processes. LoggerTest swaps in a memory registry and event log, a fixed
 * clock, a program path and vendor and application names, then runs the startup functions in
 * order; TearDown runs the matching teardowns in reverse. Helper functions read archives back,
 * split CR LF lines and check the order of each writer's lines.
 */
#include "foundation/logging/LogFile.h"

#include "foundation/logging/DebugLog.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/SystemEventLog.h"
#include "foundation/paths/PathFillers.h"
#include "foundation/paths/PathTemplates.h"
#include "foundation/program/Branding.h"
#include "foundation/settings/GroupPolicies.h"
#include "foundation/logging/PortableModeFiles.h"
#include "foundation/settings/Options.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/program/RuntimeNames.h"
#include "platform/AppPaths.h"
#include "platform/EventLog.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using ::testing::ElementsAre;
using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Reads a whole gzip file with zlib in 64 KiB chunks; gzread returns 0 at the end and a negative
// value on error, and both stop the loop, so a damaged archive yields what was read so far.
std::string gunzip(const std::string& path)
{
    gzFile gz = gzopen(path.c_str(), "rb");
    // A marker text instead of an exception, so a failed comparison prints a readable value.
    if (gz == nullptr)
        return "<cannot open>";
    std::string content;
    char buffer[65536];
    int got = 0;
    while ((got = gzread(gz, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(got));
    gzclose(gz);
    return content;
}

std::vector<std::string> splitLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Splits on CR LF, e.g. "a\r\nb\r\n" gives {"a", "b"} with from ending at 6, the size; text
    // after the last CR LF is left out of the result and flagged by the check below.
    for (auto end = content.find("\r\n"); end != std::string::npos; end = content.find("\r\n", from)) {
        lines.push_back(content.substr(from, end - from));
        from = end + 2;
    }
    EXPECT_EQ(from, content.size()) << "text after the last CR LF";
    return lines;
}

unsigned permissions(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // st_mode also holds the file type bits, so only the permission bits are kept for comparisons
    // such as 0700; if stat fails, info stays zeroed and 0 is returned.
    return info.st_mode & 07777;
}

class FixedFolderFiller : public TCustomPathTemplatesFiller {
public:
    explicit FixedFolderFiller(std::string folder) : folder_(std::move(folder)) {}
    // Supplies LOCALAPPDATA as a fixed folder, then runs onFill, which lets a test act while the
    // data folder is being looked up.
    void Fill(const TAddPathCallback& addPath) override
    {
        addPath("LOCALAPPDATA", folder_, TPathSource::psCustom);
        if (onFill)
            onFill();
    }
    std::function<void()> onFill;

private:
    std::string folder_;
};

// A program folder, a data folder and the registry, event log and clock of one logger run.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Canonical, so paths built from root have no symlinks or dot segments when compared with
        // those the logger reports.
        root = fs::canonical(temp.path()).string();
        platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
        eventLog = platform::MakeMemoryEventLog();
        platform::SetEventLogForTesting(eventLog);
        programFile = root + "/bin/Korvex3Shredder";
        temp.writeFile("bin/Korvex3Shredder", "program");
        platform::SetProgramFileNameForTesting(programFile);
        SetProcessArguments({});
        ResetKorvex3Branding();
        SetRuntimeVendorNameQuery([] { return std::string("Pellmarsh Ltd."); });
        SetRuntimeApplicationNameQuery([] { return std::string("Korvex Zandrel"); });
        // A fixed time makes the "[26-3-5 09:07:03]" prefix of every dated line predictable.
        SetKorvex3LoggerClockForTesting([] { return TDateTimeParts{2026, 3, 5, 9, 7, 3, 0}; });
        // The filler list is started before this filler is added and the path templates after it,
        // so LOCALAPPDATA is filled; logging starts last.
        GlimmetFilePathsFillersBaseStartup();
        auto filler = std::make_unique<FixedFolderFiller>(root + "/share");
        // The list owns the filler; this pointer is used only to set onFill before any restart of
        // the filler list.
        filler_ = filler.get();
        PathTemplateFillers().Add(std::move(filler));
        GlimmetFilePathsStartup();
        Korvex3OptionsStartup();
        FileFormatsEventLogWindowsStartup();
        DebugLogger().SetEnabled(true);
        Korvex3LoggingStartup();
    }

    void TearDown() override
    {
        Korvex3LoggingTeardown();
        FileFormatsEventLogWindowsTeardown();
        Korvex3OptionsTeardown();
        GlimmetFilePathsTeardown();
        GlimmetFilePathsFillersBaseTeardown();
        SetKorvex3LoggerClockForTesting({});
        SetRuntimeVendorNameQuery({});
        SetRuntimeApplicationNameQuery({});
        platform::SetProgramFileNameForTesting("");
        platform::SetEventLogForTesting(nullptr);
        platform::SetRegistryForTesting(nullptr);
    }

    void setPolicy(std::string_view name, const platform::RegValue& value)
    {
        // Policies live under LocalMachine at kLoggingPolicyKeyPath; an ASSERT failing here only
        // leaves this helper, not the test.
        ASSERT_TRUE(
            platform::Registry().writeValue(platform::RegRoot::LocalMachine, kLoggingPolicyKeyPath, name, value));
    }

    // Data folder, then the vendor and application names from the queries in SetUp, then the file
    // name.
    std::string defaultLogFile() const { return root + "/share/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log"; }

    // The log file named by policy, in its own folder.
    std::string usePolicyLogFile()
    {
        // Only the registry is set; the folder is not created here.
        const std::string file = root + "/policy/Korvex3.log";
        setPolicy("EnableWriteToLogFile", platform::RegValue::DWord(1));
        setPolicy("LogFilename", platform::RegValue::String(file));
        return file;
    }

    // Events reported before the source is registered go to the "Application" log.
    std::vector<platform::EventRecord> events() const
    {
        // Application records come first, then the source's own, so order across the two logs is
        // not report order.
        auto records = eventLog->records("Application");
        for (auto& record : eventLog->records("Korvex 3"))
            records.push_back(std::move(record));
        return records;
    }

    testsupport::TempDir temp;
    std::string root;
    std::string programFile;
    std::shared_ptr<platform::IEventLog> eventLog;
    FixedFolderFiller* filler_ = nullptr;
};

TEST_F(LoggerTest, NormalRunLogsToThePrivateDataFolder)
{
    EXPECT_EQ(Korvex3Logger().LogFile(), defaultLogFile());
    // The message file sits beside the program file.
    EXPECT_EQ(Korvex3Logger().EventMessageFile(), root + "/bin/Korvex3.Events64.dll");
    Korvex3Logger().AddLine("first");
    Korvex3Logger().AddLine("second");
    EXPECT_EQ(testsupport::readFile(defaultLogFile()), "first\r\nsecond\r\n");
    // Each created folder is 0700 and the log file 0600.
    EXPECT_EQ(permissions(root + "/share/Pellmarsh Ltd."), 0700u);
    EXPECT_EQ(permissions(root + "/share/Pellmarsh Ltd./Korvex Zandrel"), 0700u);
    EXPECT_EQ(permissions(defaultLogFile()), 0600u);
}

TEST_F(LoggerTest, ARunOfLinesIsAppendedInOrderAsSingleLinesWouldBe)
{
    Korvex3Logger().AddLine("first");
    Korvex3Logger().AddLines({"second", "third=3"});
    // An empty run writes nothing.
    Korvex3Logger().AddLines({});
    EXPECT_EQ(testsupport::readFile(defaultLogFile()), "first\r\nsecond\r\nthird=3\r\n");

    // Switching the policy off after writing drops later lines while earlier ones stay.
    setPolicy("EnableWriteToLogFile", platform::RegValue::DWord(0));
    Korvex3Logger().AddLines({"not written"});
    EXPECT_EQ(testsupport::readFile(defaultLogFile()), "first\r\nsecond\r\nthird=3\r\n");
}

TEST_F(LoggerTest, UnfilledDataFolderFallsBackToTheProgramFolder)
{
    // Restarting the filler list without adding a filler leaves LOCALAPPDATA unfilled; no folder
    // named after the placeholder may appear, relative to the working folder or under bin.
    GlimmetFilePathsFillersBaseStartup(); // no filler: LOCALAPPDATA stays a placeholder
    GlimmetFilePathsStartup();
    EXPECT_EQ(Korvex3Logger().LogFile(), root + "/bin/Korvex3.log");
    EXPECT_FALSE(fs::exists("<$LOCALAPPDATA>"));
    EXPECT_FALSE(fs::exists(root + "/bin/<$LOCALAPPDATA>"));
}

TEST_F(LoggerTest, LogFilePolicyCases)
{
    struct Case {
        const char* name;
        std::optional<std::uint32_t> enableWriteToLogFile;
        bool setLogFilename;
        const char* expectedFile; // relative to the test folder; "" when nothing is written
    };
    // LogFilename counts only with EnableWriteToLogFile set to 1; without the switch the default
    // file is used, and 0 writes nothing whatever the name. Each written case holds two lines: the
    // debug error and the logger's own.
    const Case cases[] = {
        {"policy file used", 1, true, "policy/Korvex3.log"},
        {"file name needs the switch", std::nullopt, true, "share/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log"},
        {"switched off", 0, true, ""},
        {"switched off without name", 0, false, ""},
    };
    for (const auto& c : cases) {
        // A fresh registry and logger start for each case, so no policy carries over.
        platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
        Korvex3LoggingStartup();
        if (c.enableWriteToLogFile)
            setPolicy("EnableWriteToLogFile", platform::RegValue::DWord(*c.enableWriteToLogFile));
        if (c.setLogFilename)
            setPolicy("LogFilename", platform::RegValue::String(root + "/policy/Korvex3.log"));
        DebugLogger().LogError("a debug line", kDebugLevelError);
        Korvex3Logger().LogError("an error");
        if (*c.expectedFile == '\0') {
            EXPECT_FALSE(fs::exists(root + "/policy/Korvex3.log")) << c.name;
            EXPECT_FALSE(fs::exists(defaultLogFile())) << c.name;
        } else {
            EXPECT_EQ(Korvex3Logger().LogFile(), root + "/" + c.expectedFile) << c.name;
            EXPECT_EQ(splitLines(testsupport::readFile(Korvex3Logger().LogFile())).size(), 2u) << c.name;
            // Removed so the later cases, which check that no file exists, start without it.
            fs::remove(Korvex3Logger().LogFile());
        }
    }
}

TEST_F(LoggerTest, PortableModeTakesTheFolderFromThePortableIni)
{
    // The portable file's LogFilename names a folder; the log file goes inside it.
    temp.writeFile("bin/portable.ini", "[Logging]\nLogFilename=" + root + "/logs\n");
    EXPECT_EQ(PortableIniFileName(), root + "/bin/portable.ini");
    EXPECT_EQ(Korvex3Logger().LogFile(), root + "/logs/Korvex3.log");
    Korvex3Logger().AddLine("portable");
    EXPECT_EQ(testsupport::readFile(root + "/logs/Korvex3.log"), "portable\r\n");
}

// Portable mode asked for a copy the package manager installed stores nothing: no log file, no
// event log, no event source.
TEST_F(LoggerTest, PortableModeForAnInstalledCopyWritesNoLogAnywhere)
{
    // A package list naming the program file and an installed status mark the copy as installed;
    // the environment variable points the lookup at this folder.
    temp.writeFile("dpkg/info/korvex3shredder.list", "/.\n" + programFile + "\n");
    temp.writeFile("dpkg/status", "Package: korvex3shredder\n"
                                  "Status: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: m\nDescription: d\n\n");
    ASSERT_EQ(::setenv("KORVEX_DPKG_ADMIN_DIR", (root + "/dpkg").c_str(), 1), 0);
    temp.writeFile("bin/portable.ini", "[Logging]\nLogFilename=" + root + "/logs\n");
    // Options are torn down and logging restarted before anything is logged.
    Korvex3OptionsTeardown();
    Korvex3LoggingStartup();
    Korvex3Logger().LogError("an error");
    Korvex3Logger().AddLines({"a", "b"});
    Korvex3Logger().LogException(std::runtime_error("thrown"), "context");
    ::unsetenv("KORVEX_DPKG_ADMIN_DIR");

    std::vector<std::string> files;
    // Only the four files written above may remain.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), root).string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bin/Korvex3Shredder", "bin/portable.ini", "dpkg/info/korvex3shredder.list",
                                        "dpkg/status"}));
    EXPECT_TRUE(eventLog->records("Application").empty());
    EXPECT_TRUE(eventLog->records("Korvex 3").empty());
    // No subkey under SYSTEM means no event source was registered.
    EXPECT_TRUE(platform::Registry().subKeyNames(platform::RegRoot::LocalMachine, "SYSTEM").empty());
}

TEST_F(LoggerTest, PortableModeUsesTheDataFolderBesideTheProgramFolder)
{
    // Without a Logging section the program folder is used, unless a Data folder exists beside it.
    temp.writeFile("bin/portable.ini", "[Settings]\nLanguage=de\n");
    EXPECT_EQ(PortableLogFileName(), root + "/bin/Korvex3.log");
    fs::create_directories(root + "/Data");
    EXPECT_EQ(PortableLogFileName(), root + "/Data/Korvex3.log");
    EXPECT_EQ(Korvex3Logger().LogFile(), root + "/Data/Korvex3.log");
}

TEST_F(LoggerTest, ErrorsAreWrittenOnceAsDatedLinesAndReportedToTheEventLog)
{
    const std::string file = usePolicyLogFile();
    std::vector<std::string> debugLines;
    const auto sink = AddDebugLogTextHandler([&debugLines](const std::string& line) { debugLines.push_back(line); });
    Korvex3Logger().LogError("disk full");
    Korvex3Logger().LogException(std::runtime_error("access denied"), "TFoo.Bar(1)");
    // A report of several lines: each of them once, each ended by CR LF.
    Korvex3Logger().LogError("worker stopped\nNot shredded: /a: stopped\r\ndropped unprocessed: /b");
    RemoveDebugLogTextHandler(sink);

    // Only the first line of a report is dated and marked "[!]"; LF and CR LF both end up as CR
    // LF. The file shows an exception as "message: context".
    EXPECT_EQ(testsupport::readFile(file), "[26-3-5 09:07:03] [!] disk full\r\n"
                                           "[26-3-5 09:07:03] [!] access denied: TFoo.Bar(1)\r\n"
                                           "[26-3-5 09:07:03] [!] worker stopped\r\n"
                                           "Not shredded: /a: stopped\r\n"
                                           "dropped unprocessed: /b\r\n");
    // The debug log's other sinks still get the reports.
    ASSERT_EQ(debugLines.size(), 3u);
    EXPECT_THAT(debugLines[0], EndsWith("disk full"));
    // The debug log shows the same exception the other way round, "context: message".
    EXPECT_THAT(debugLines[1], EndsWith("TFoo.Bar(1): access denied"));

    const auto records = events();
    ASSERT_EQ(records.size(), 3u);
    // 102 for a plain error, 101 for an exception; the strings are the message, the context for an
    // exception, the program file, the version with ".0" appended, and the version.
    EXPECT_EQ(records[0].id, 102u);
    EXPECT_EQ(records[0].source, "Korvex 3");
    EXPECT_EQ(records[0].type, platform::EventLogType::Error);
    EXPECT_EQ(records[0].category, 1);
    EXPECT_THAT(records[0].strings, ElementsAre("disk full", programFile, KORVEX_VERSION ".0", KORVEX_VERSION));
    EXPECT_EQ(records[1].id, 101u);
    EXPECT_THAT(records[1].strings,
                ElementsAre("access denied", "TFoo.Bar(1)", programFile, KORVEX_VERSION ".0", KORVEX_VERSION));
}

TEST_F(LoggerTest, EventLogPolicyOffReportsNoEvent)
{
    setPolicy("EnableWriteToEventLog", platform::RegValue::DWord(0));
    Korvex3Logger().LogError("quiet");
    EXPECT_TRUE(events().empty());
    // With the event log off, the dated line still goes to the file.
    EXPECT_EQ(splitLines(testsupport::readFile(defaultLogFile())), std::vector<std::string>{"[26-3-5 09:07:03] [!] quiet"});
}

TEST_F(LoggerTest, FormatLogDateTimeTable)
{
    struct Case {
        TDateTimeParts time;
        const char* expected;
    };
    // Two-digit year, unpadded month and day, padded time, milliseconds dropped: 2000-01-01
    // 00:00:00 gives "00-1-1 00:00:00".
    const Case cases[] = {
        {{2026, 3, 5, 9, 7, 3, 0}, "26-3-5 09:07:03"},
        {{2009, 12, 31, 23, 59, 59, 999}, "09-12-31 23:59:59"},
        {{2000, 1, 1, 0, 0, 0, 0}, "00-1-1 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLogDateTime(c.time), c.expected);
}

TEST_F(LoggerTest, PolicyOfTheWrongTypeDoesNotReenterTheLogger)
{
    // Text where a DWORD is expected: every read on the logger's path fails.
    setPolicy("EnableWriteToLogFile", platform::RegValue::String("yes"));
    // With the switch unreadable the name is ignored and the default file is used.
    setPolicy("LogFilename", platform::RegValue::String(root + "/policy/Korvex3.log"));
    Korvex3Logger().LogError("still written");

    EXPECT_EQ(Korvex3Logger().LogFile(), defaultLogFile());
    const auto lines = splitLines(testsupport::readFile(defaultLogFile()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[26-3-5 09:07:03] [!] still written");
    int policyReports = 0;
    for (const auto& record : events()) {
        // The failed policy read is reported once as an exception event whose context names the
        // reading function.
        if (record.id == 101) {
            ++policyReports;
            EXPECT_THAT(record.strings.at(1), HasSubstr("GroupPolicies.ReadRegBoolean"));
        }
    }
    EXPECT_EQ(policyReports, 1);
}

TEST_F(LoggerTest, LinesWrittenWhileTheLoggerIsMadeAreKept)
{
    int fills = 0;
    // Logs a debug error while the logger looks up its data folder on first use; that line must be
    // kept and come before "after", and the lookup happens once.
    filler_->onFill = [&fills] {
        ++fills;
        DebugLogger().LogError("written while the data folder is looked up", kDebugLevelError);
    };
    Korvex3Logger().AddLine("after");
    EXPECT_EQ(fills, 1);
    const auto lines = splitLines(testsupport::readFile(defaultLogFile()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], EndsWith("written while the data folder is looked up"));
    EXPECT_EQ(lines[1], "after");
}

class LoggerRotationTest : public LoggerTest {
protected:
    // Rotation tests use the policy file and create its folder so they can seed the log.
    void SetUp() override
    {
        LoggerTest::SetUp();
        file = usePolicyLogFile();
        fs::create_directories(root + "/policy");
    }
    std::string file;
};

TEST_F(LoggerRotationTest, RotatesOnlyAboveTheLimitAndArchivesTheWholeLog)
{
    // A log of exactly MaxLogSize is not rotated: "a" brings it to the size plus 3 for "a\r\n".
    // The next line finds it over the limit, so the whole log, "a" included, goes to .1.gz and the
    // new log holds only "b".
    const std::string full(static_cast<std::size_t>(TKorvex3Logger::MaxLogSize), 'x');
    temp.writeFile("policy/Korvex3.log", full);
    Korvex3Logger().AddLine("a");
    EXPECT_FALSE(fs::exists(file + ".1.gz"));
    EXPECT_EQ(fs::file_size(file), full.size() + 3);

    Korvex3Logger().AddLine("b");
    // Compression runs on the archiving thread, so the archive is checked only after waiting for
    // it.
    Korvex3Logger().WaitForArchives();
    ASSERT_TRUE(fs::exists(file + ".1.gz"));
    EXPECT_EQ(gunzip(file + ".1.gz"), full + "a\r\n");
    EXPECT_EQ(testsupport::readFile(file), "b\r\n");
    EXPECT_EQ(permissions(file + ".1.gz"), 0600u);
    EXPECT_FALSE(fs::exists(file + ".1.gz.tmp"));
}

TEST_F(LoggerRotationTest, ArchiveTakesTheFirstFreeNumber)
{
    struct Case {
        std::vector<int> present;
        int expected;
    };
    // The lowest unused number is taken: none gives 1, {1, 2} gives 3, {2} gives 1, {1, 3} gives
    // 2; existing archives stay untouched.
    const Case cases[] = {{{}, 1}, {{1, 2}, 3}, {{2}, 1}, {{1, 3}, 2}};
    for (const auto& c : cases) {
        // Clears the folder so each case starts from only its own archives.
        for (const auto& entry : fs::directory_iterator(root + "/policy"))
            fs::remove(entry.path());
        for (const int n : c.present)
            temp.writeFile("policy/Korvex3.log." + std::to_string(n) + ".gz", "old");
        temp.writeFile("policy/Korvex3.log", std::string(TKorvex3Logger::MaxLogSize + 1, 'y'));
        Korvex3Logger().AddLine("next");
        Korvex3Logger().WaitForArchives();
        const std::string archive = file + "." + std::to_string(c.expected) + ".gz";
        EXPECT_EQ(gunzip(archive).size(), TKorvex3Logger::MaxLogSize + 1) << archive;
        for (const int n : c.present)
            EXPECT_EQ(testsupport::readFile(file + "." + std::to_string(n) + ".gz"), "old");
    }
}

TEST_F(LoggerRotationTest, ReportsAFailedAppendToTheEventLogOnly)
{
    // A folder in place of the log makes the append fail; the failure goes only to the event log,
    // with the line in the context.
    fs::create_directories(file); // a folder where the file should be
    Korvex3Logger().AddLine("lost");
    const auto records = events();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 101u);
    EXPECT_EQ(records[0].strings.at(1), "TKorvex3Logger.AddLineToLogFile(lost)");
}

TEST_F(LoggerRotationTest, EveryLineOfALostRunIsReportedToTheEventLog)
{
    fs::create_directories(file);
    Korvex3Logger().AddLines({"lost 1", "lost 2"});
    const auto records = events();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].strings.at(1), "TKorvex3Logger.AddLineToLogFile(lost 1)");
    EXPECT_EQ(records[1].strings.at(1), "TKorvex3Logger.AddLineToLogFile(lost 2)");
}

// Every line of the log and its archives, in file order (archives first).
std::vector<std::string> allLoggedLines(const std::string& file)
{
    std::vector<std::string> lines;
    // Archives are read from .1 upward and stop at the first gap; from an empty folder the lowest
    // free number is used, so they follow file order.
    for (int n = 1; fs::exists(file + "." + std::to_string(n) + ".gz"); ++n) {
        for (auto& line : splitLines(gunzip(file + "." + std::to_string(n) + ".gz")))
            lines.push_back(std::move(line));
    }
    for (auto& line : splitLines(testsupport::readFile(file)))
        lines.push_back(std::move(line));
    return lines;
}

// Checks that writer W wrote lines 0..COUNT-1, each once and in order.
void expectEveryLineOnce(const std::vector<std::string>& lines, const std::vector<std::string>& writers, int count)
{
    for (const auto& writer : writers) {
        int next = 0;
        for (const auto& line : lines) {
            // Each line starting with "writer " must carry the next number: "one 5 ..." yields
            // "5", the text between the first two spaces; other writers' lines are skipped.
            if (line.rfind(writer + " ", 0) == 0) {
                EXPECT_EQ(line.substr(writer.size() + 1, line.find(' ', writer.size() + 1) - writer.size() - 1),
                          std::to_string(next));
                ++next;
            }
        }
        EXPECT_EQ(next, count) << writer;
    }
}

std::string paddedLine(const std::string& writer, int number)
{
    // For example "one 42 " plus 100 dots, 107 characters before CR LF, so 10000 lines per thread
    // come to about 2 MB.
    return writer + " " + std::to_string(number) + " " + std::string(100, '.');
}

class LoggerThreadedTest : public LoggerTest {};

TEST_F(LoggerThreadedTest, ConcurrentFirstUseKeepsOneLogger)
{
    TKorvex3Logger* seen[2] = {nullptr, nullptr};
    // Both threads race on first use; they must get the same logger, and both lines must land in
    // one file.
    const auto firstUse = [&seen](int index) {
        seen[index] = &Korvex3Logger();
        seen[index]->AddLine("thread " + std::to_string(index));
    };
    std::thread first(firstUse, 0);
    std::thread second(firstUse, 1);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &Korvex3Logger());
    const auto lines = splitLines(testsupport::readFile(defaultLogFile()));
    EXPECT_THAT(lines, ::testing::UnorderedElementsAre("thread 0", "thread 1"));
}

class LoggerRotationThreadedTest : public LoggerRotationTest {};

TEST_F(LoggerRotationThreadedTest, TwoThreadsLoseNoLineAcrossRotations)
{
    constexpr int kLines = 10000;
    TKorvex3Logger& logger = Korvex3Logger();
    const auto write = [&logger](const std::string& writer) {
        for (int i = 0; i < kLines; ++i)
            logger.AddLine(paddedLine(writer, i));
    };
    std::thread first(write, "one");
    std::thread second(write, "two");
    first.join();
    second.join();
    logger.WaitForArchives();
    EXPECT_TRUE(fs::exists(file + ".1.gz")); // 2 MB of lines passed the limit at least once
    const auto lines = allLoggedLines(file);
    EXPECT_EQ(lines.size(), 2u * kLines);
    expectEveryLineOnce(lines, {"one", "two"}, kLines);
}

// The rotation's compression and syncs run on the archiving thread: the line that filled the log
// (the window's, say) returns while the archive waits for the device, a line from another thread
// is written meanwhile, and the archive is in place before the log that was set aside goes.
TEST_F(LoggerRotationThreadedTest, NoLineWaitsForTheArchivesSync)
{
    const std::string full(static_cast<std::size_t>(TKorvex3Logger::MaxLogSize) + 1, 'x');
    temp.writeFile("policy/Korvex3.log", full);
    TKorvex3Logger& logger = Korvex3Logger();
    std::promise<void> inSync;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // Only the first sync call signals and blocks until released; held makes later calls plain
    // fsync.
    SetLogArchiveSyncForTesting([&](int fd) {
        if (!held.exchange(true)) {
            inSync.set_value();
            released.wait();
        }
        return ::fsync(fd);
    });
    // Declared before the sync is let go, so a failed check releases it before waiting for them.
    std::future<void> rotating;
    std::future<void> other;
    // Releases the sync, waits for the archives and removes the hook, once only; the destructor
    // does it if an ASSERT ends the test early, since the futures from std::async block in their
    // destructors until their task ends.
    struct TLetGo {
        std::promise<void>& release;
        TKorvex3Logger& logger;
        bool gone = false;
        void Go()
        {
            if (std::exchange(gone, true))
                return;
            release.set_value();
            logger.WaitForArchives();
            SetLogArchiveSyncForTesting({});
        }
        ~TLetGo() { Go(); }
    } letGo{release, logger};

    // The log is already one byte over the limit, so this line sets it aside and starts a new log;
    // the archiving thread then blocks in the sync.
    rotating = std::async(std::launch::async, [&] { logger.AddLine("first"); });
    ASSERT_EQ(inSync.get_future().wait_for(10s), std::future_status::ready);
    ASSERT_EQ(rotating.wait_for(5s), std::future_status::ready) << "the line that filled the log waited for its archive";
    other = std::async(std::launch::async, [&] { logger.AddLine("second"); });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready) << "the line waited for the archive's sync";
    // During the sync the set-aside log is kept as ".1" and no ".gz" exists yet.
    EXPECT_FALSE(fs::exists(file + ".1.gz")) << "in place only once synced";
    EXPECT_TRUE(fs::exists(file + ".1")) << "the full log is kept until its archive is in place";
    letGo.Go();
    // The archive holds only the old log, since "first" already went to the new one.
    EXPECT_EQ(gunzip(file + ".1.gz"), full);
    EXPECT_FALSE(fs::exists(file + ".1"));
    EXPECT_EQ(testsupport::readFile(file), "first\r\nsecond\r\n");
}

// The logger's end archives what was set aside: no log is left beside its archives.
TEST_F(LoggerRotationTest, TheEndArchivesWhatWasSetAside)
{
    const std::string full(static_cast<std::size_t>(TKorvex3Logger::MaxLogSize) + 1, 'z');
    temp.writeFile("policy/Korvex3.log", full);
    Korvex3Logger().AddLine("last");
    // Teardown waits for the pending archive; logging restarts so the fixture's TearDown has a
    // logger to tear down.
    Korvex3LoggingTeardown();
    EXPECT_EQ(gunzip(file + ".1.gz"), full);
    EXPECT_FALSE(fs::exists(file + ".1"));
    Korvex3LoggingStartup();
}

TEST_F(LoggerRotationTest, TwoProcessesLoseNoLineAcrossRotations)
{
    constexpr int kLines = 6000;
    TKorvex3Logger& logger = Korvex3Logger();
    // Forked after the logger is made, so both processes append to the same file and rotate it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kLines; ++i)
            logger.AddLine(paddedLine("child", i));
        // _exit skips the logger's end, which would wait for the archives.
        logger.WaitForArchives();
        _exit(0);
    }
    for (int i = 0; i < kLines; ++i)
        logger.AddLine(paddedLine("parent", i));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The parent also waits for its own archives before reading them back.
    logger.WaitForArchives();
    EXPECT_TRUE(fs::exists(file + ".1.gz"));
    const auto lines = allLoggedLines(file);
    EXPECT_EQ(lines.size(), 2u * kLines);
    expectEveryLineOnce(lines, {"child", "parent"}, kLines);
}

} // namespace
