/*
 * Checks the debug logger: the exact text of each kind of line, the time delta between lines,
 * level filtering, and how text, run and structured sinks are registered, called, removed and
 * allowed to throw. The fixture resets the logger and fixes its clock, both ids and the program
 * name through the test environment hook. It also registers a text sink that collects every line.
 * TearDown undoes these steps in reverse order. The last tests cover TraceMethod, deleting the log
 * file at startup, the console sink and the registry startup.
 */
#include "foundation/logging/DebugLog.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging/DebugLogConsoleSink.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

namespace {

// Milliseconds in a day, the unit the clock hook returns.
constexpr std::int64_t kDay = 86'400'000;
// Some day at 13:45:12.345 local time.
constexpr std::int64_t kAt134512345 = 19'000 * kDay + ((13 * 60 + 45) * 60 + 12) * 1000 + 345;
// Program name in braces, then the two ids in hex, each right-aligned to four places, then the
// time of day and the delta since the previous line.
const std::string kPrefix = "{Korvex3Shredder} 1A2B:  3C [13:45:12.345 +45:12.345]";

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first keeps state from an earlier test, such as the previous line's time, out
        // of this one.
        ResetDebugLogger();
        // The four hooks supply the clock, the two ids and the program name; the clock reads now_
        // so a test can move time.
        SetDebugLogEnvironmentForTesting({[this] { return now_; }, [] { return 0x1A2Bu; }, [] { return 0x3Cu; },
                                          [] { return std::string("Korvex3Shredder"); }});
        // The sink stays registered while the registration object lives or until Reset is called
        // on it.
        sink_ = TDebugLogHandlerRegistration::Text([this](const std::string& line) { lines_.push_back(line); });
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order: the sink, then the environment hook, then the logger's
        // state.
        sink_.Reset();
        SetDebugLogEnvironmentForTesting({});
        ResetDebugLogger();
    }

    std::int64_t now_ = kAt134512345;
    std::vector<std::string> lines_;
    TDebugLogHandlerRegistration sink_;
};

// A sender's two names are printed before the method name, joined with dots. kNamelessSender has
// neither name and prints as (unknown).
const TraceSender kSender{"Korvex3.Shredder", "TShredder"};
const TraceSender kNamelessSender{};

struct LineCase {
    const char* name;
    void (*write)(TDebugLogger&);
    const char* expected; // after the prefix and a blank
};

// LogVarInteger shows decimal and then hex with at least eight digits: 255 gives 000000FF,
// 0x123456789 keeps its nine digits, and -1 shows all sixteen digits of its 64-bit form.
const LineCase kLineCases[] = {
    {"enter process", [](TDebugLogger& l) { l.EnterProcess("Korvex3ShredderExecutable"); },
     "> [process] Korvex3ShredderExecutable"},
    {"leave process", [](TDebugLogger& l) { l.LeaveProcess("P"); }, "< [process] P"},
    {"enter unit init", [](TDebugLogger& l) { l.EnterUnitInitialization("U"); }, "> [unit initialization] U"},
    {"leave unit init", [](TDebugLogger& l) { l.LeaveUnitInitialization("U"); }, "< [unit initialization] U"},
    {"enter unit final", [](TDebugLogger& l) { l.EnterUnitFinalization("U"); }, "> [unit finalization] U"},
    {"leave unit final", [](TDebugLogger& l) { l.LeaveUnitFinalization("U"); }, "< [unit finalization] U"},
    {"enter with sender", [](TDebugLogger& l) { l.EnterMethod(&kSender, "Run", 8); },
     "> [method] Korvex3.Shredder.TShredder.Run"},
    {"sender without names", [](TDebugLogger& l) { l.LogError("bad", 4, &kNamelessSender); }, "! (unknown)bad"},
    {"enter, no args: no brackets", [](TDebugLogger& l) { l.EnterMethodWithArgs(nullptr, "Run", {}, 8); },
     "> [method] Run"},
    {"enter, one arg: brackets", [](TDebugLogger& l) { l.EnterMethodWithArgs(nullptr, "Run", {std::int64_t{5}}, 8); },
     "> [method] Run(5)"},
    {"enter, every kind of value",
     [](TDebugLogger& l) {
         // Texts are quoted, Booleans print as True or False, and an UnprintableArg prints as ?.
         l.EnterMethodWithArgs(nullptr, "Run", {std::string("a b"), true, false, std::int64_t{-3}, UnprintableArg{}}, 8);
     },
     "> [method] Run('a b', True, False, -3, ?)"},
    {"leave, one text: unquoted", [](TDebugLogger& l) { l.LeaveMethodWithResult(nullptr, "Run", {std::string("ok")}, 8); },
     "< [method] Run = ok"},
    {"leave, one Boolean", [](TDebugLogger& l) { l.LeaveMethodWithResult(nullptr, "Run", {false}, 8); },
     "< [method] Run = False"},
    {"leave, two values: quoted in brackets",
     [](TDebugLogger& l) { l.LeaveMethodWithResult(nullptr, "Run", {std::string("a"), std::string("b")}, 8); },
     "< [method] Run('a', 'b')"},
    {"leave without result", [](TDebugLogger& l) { l.LeaveMethod(&kSender, "Run", 8); },
     "< [method] Korvex3.Shredder.TShredder.Run"},
    {"message", [](TDebugLogger& l) { l.LogMessage("Language set: de", 8); }, "i Language set: de"},
    {"error with sender", [](TDebugLogger& l) { l.LogError("failed", 4, &kSender); },
     "! Korvex3.Shredder.TShredder.failed"},
    {"exception", [](TDebugLogger& l) { l.LogException(std::runtime_error("boom"), "TThing.Do(1)", 5); },
     "! TThing.Do(1): boom"},
    {"variable text", [](TDebugLogger& l) { l.LogVarString("Path", "/tmp/x"); }, "var Path = /tmp/x;"},
    {"variable Boolean", [](TDebugLogger& l) { l.LogVarBoolean("Silent", true); }, "var Silent = True;"},
    {"variable integer", [](TDebugLogger& l) { l.LogVarInteger("Count", 255); }, "var Count = 255 (000000FF);"},
    {"variable wide integer", [](TDebugLogger& l) { l.LogVarInteger("Size", 0x123456789); },
     "var Size = 4886718345 (123456789);"},
    {"variable negative integer", [](TDebugLogger& l) { l.LogVarInteger("Delta", -1); },
     "var Delta = -1 (FFFFFFFFFFFFFFFF);"},
};

TEST_F(DebugLogTest, FirstLineOfEachKindHasTheExactFormat)
{
    for (const auto& lineCase : kLineCases) {
        SCOPED_TRACE(lineCase.name);
        // Resetting makes every case write a first line, so all of them share kPrefix:
        // 13:45:12.345 counted from zero shows as +45:12.345.
        ResetDebugLogger();
        lines_.clear();
        lineCase.write(DebugLogger());
        // The first line's delta is measured from zero, so it shows the time of day's minutes.
        EXPECT_EQ(lines_, std::vector<std::string>{kPrefix + " " + lineCase.expected});
    }
}

TEST_F(DebugLogTest, DeltaShowsMinutesSecondsAndMillisecondsSinceThePreviousLine)
{
    struct {
        std::int64_t step;
        const char* delta;
    } const cases[] = {
        {1, "+00:00.001"},
        {(2 * 60 + 3) * 1000 + 4, "+02:03.004"},
        {((1 * 60 + 2) * 60 + 3) * 1000 + 4, "+02:03.004"}, // over an hour: the hours are not shown
        {-5000, "+00:00.000"},                              // the clock went back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        now_ = kAt134512345;
        // Line a sets the time of reference; only line b, written step milliseconds later, is
        // checked.
        DebugLogger().LogMessage("a", 8);
        now_ += c.step;
        lines_.clear();
        DebugLogger().LogMessage("b", 8);
        ASSERT_EQ(lines_.size(), 1u);
        // Worked: 3,723,004 ms is 1 h 2 min 3.004 s and shows as +02:03.004.
        EXPECT_NE(lines_[0].find(std::string(" ") + c.delta + "] i b"), std::string::npos) << lines_[0];
    }
}

TEST_F(DebugLogTest, IdsArePaddedToFourButNeverCut)
{
    // Seven days plus 5 h 6 min 7.008 s gives the time 05:06:07.008; the first delta, counted from
    // zero, drops the days and hours and shows +06:07.008.
    SetDebugLogEnvironmentForTesting({[] { return 7 * kDay + 5 * 3600000 + 6 * 60000 + 7 * 1000 + 8; },
                                      [] { return 0x5u; }, [] { return 0xABCDEu; }, [] { return std::string("prog"); }});
    DebugLogger().LogMessage("x", 8);
    // Id 5 is padded to four places, and ABCDE, with five digits, is kept whole.
    EXPECT_EQ(lines_, std::vector<std::string>{"{prog}    5:ABCDE [05:06:07.008 +06:07.008] i x"});
}

TEST_F(DebugLogTest, LevelledLinesBelowTheMinimumAreDropped)
{
    // At the level the logger has after a reset, level-3 lines are dropped and level-4 lines pass.
    TDebugLogger& log = DebugLogger();
    log.EnterMethod(nullptr, "three", 3);
    log.LeaveMethod(nullptr, "three", 3);
    log.LogMessage("three", 3);
    log.LogError("three", 3);
    log.LogException(std::runtime_error("e"), "three", 3);
    EXPECT_TRUE(lines_.empty());

    log.EnterMethod(nullptr, "four", 4);
    log.LogError("four", 4);
    EXPECT_EQ(lines_.size(), 2u);

    lines_.clear();
    // With the minimum raised to 9, an info message is dropped.
    log.MinLevel = 9;
    log.LogMessage("info", kDebugLevelInfo);
    EXPECT_TRUE(lines_.empty());
    // Process, unit and variable lines have no level and always pass.
    log.EnterProcess("P");
    log.EnterUnitInitialization("U");
    log.LeaveUnitFinalization("U");
    log.LogVarBoolean("B", false);
    EXPECT_EQ(lines_.size(), 4u);
}

TEST_F(DebugLogTest, StructuredSinkGetsThePartsOfEachEntry)
{
    struct Entry {
        TDebugDirection direction;
        TDebugType type;
        const TraceSender* sender;
        std::string text;
        DebugArgs args;
    };
    std::vector<Entry> entries;
    // A structured sink gets the direction, type, sender, text and arguments instead of a
    // formatted line.
    auto data = TDebugLogHandlerRegistration::Structured(
        [&](TDebugDirection d, TDebugType t, const TraceSender* s, const std::string& text, const DebugArgs& args) {
            entries.push_back({d, t, s, text, args});
        });
    DebugLogger().LeaveMethodWithResult(&kSender, "Run", {std::string("r")}, 8);
    DebugLogger().LogException(std::runtime_error("boom"), "Ctx", 5);
    DebugLogger().LogVarInteger("N", 16);

    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].direction, TDebugDirection::dLeave);
    EXPECT_EQ(entries[0].type, TDebugType::dtMethod);
    EXPECT_EQ(entries[0].sender, &kSender);
    EXPECT_EQ(entries[0].text, "Run");
    EXPECT_EQ(entries[0].args, DebugArgs{std::string("r")});
    // An exception becomes an error entry whose text joins the context and the message with a
    // colon.
    EXPECT_EQ(entries[1].direction, TDebugDirection::dError);
    EXPECT_EQ(entries[1].text, "Ctx: boom");
    EXPECT_EQ(entries[2].direction, TDebugDirection::dMessage);
    EXPECT_EQ(entries[2].type, TDebugType::dtVariable);
    EXPECT_EQ(entries[2].sender, nullptr);
    // A variable entry is a message of variable type with no sender; its text lacks the "var"
    // prefix and the closing semicolon of the line.
    EXPECT_EQ(entries[2].text, "N = 16 (00000010)");
    EXPECT_EQ(entries[2].args, DebugArgs{std::int64_t{16}});
}

TEST_F(DebugLogTest, ARunOfValuesGivesTheLinesOfSingleValuesAndRunSinksGetThemAtOnce)
{
    // A repeated value and a value holding = show that a run adds nothing of its own to the lines.
    const std::vector<std::string> values = {"/tmp/a", "/tmp/b=c", "/tmp/a"};
    for (const std::string& value : values)
        DebugLogger().LogVarString("Names", value);
    const std::vector<std::string> single = lines_;
    ASSERT_EQ(single.size(), 3u);

    // The reset makes the run's first line get the same delta as the first single line, so the two
    // sets of lines can compare equal.
    ResetDebugLogger();
    lines_.clear();
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> runSinkSingles;
    // A sink with a run callback gets the whole run in one call and none of its lines one by one.
    auto runSink = TDebugLogHandlerRegistration::Text([&](const std::string& line) { runSinkSingles.push_back(line); },
                                                      [&](const std::vector<std::string>& run) { runs.push_back(run); });
    DebugLogger().LogVarStrings("Names", values);
    EXPECT_EQ(lines_, single) << "a sink for single lines gets them one by one";
    EXPECT_EQ(runs, std::vector<std::vector<std::string>>{single});
    EXPECT_TRUE(runSinkSingles.empty());

    // With a structured sink each entry follows its own line, as with single values.
    std::vector<std::string> order;
    // With a structured sink as well, each line is followed by its entry before the next value, as
    // with single LogVarString calls.
    auto text = TDebugLogHandlerRegistration::Text(
        [&](const std::string& line) { order.push_back("line " + line.substr(line.find("var "))); });
    auto data = TDebugLogHandlerRegistration::Structured(
        [&](TDebugDirection, TDebugType type, const TraceSender*, const std::string& entry, const DebugArgs& args) {
            EXPECT_EQ(type, TDebugType::dtVariable);
            // The structured arguments hold the value alone, the text after " = ".
            EXPECT_EQ(args, DebugArgs{entry.substr(entry.find(" = ") + 3)});
            order.push_back("entry " + entry);
        });
    DebugLogger().LogVarStrings("N", {"x", "y"});
    EXPECT_EQ(order, (std::vector<std::string>{"line var N = x;", "entry N = x", "line var N = y;", "entry N = y"}));
}

TEST_F(DebugLogTest, SinksAreCalledInRegistrationOrderAndCanBeRemoved)
{
    std::vector<std::string> calls;
    auto first = TDebugLogHandlerRegistration::Text([&](const std::string&) { calls.push_back("first"); });
    // AddDebugLogTextHandler returns a plain id that must be removed by hand, unlike a
    // registration object.
    const auto second = AddDebugLogTextHandler([&](const std::string&) { calls.push_back("second"); });
    DebugLogger().LogMessage("x", 8);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    calls.clear();
    // Removing the id twice, removing an id never handed out, or passing the id to the structured
    // remove all leave the remaining sink in place.
    RemoveDebugLogTextHandler(second);
    RemoveDebugLogTextHandler(second);      // no longer registered: nothing changes
    RemoveDebugLogTextHandler(second + 99); // never registered
    RemoveDebugLogStructuredHandler(second);
    DebugLogger().LogMessage("x", 8);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});

    calls.clear();
    first.Reset();
    DebugLogger().LogMessage("x", 8);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(lines_.size(), 3u); // the fixture's sink saw every line
}

TEST_F(DebugLogTest, SinkMayWriteIntoTheLogAgainAndRemoveItself)
{
    TDebugLogHandlerId id = 0;
    // The sink removes itself and logs again while the log is still calling it; the inner line
    // reaches the fixture's sink after the outer one.
    id = AddDebugLogTextHandler([&](const std::string& line) {
        if (line.ends_with("outer")) {
            RemoveDebugLogTextHandler(id);
            DebugLogger().LogMessage("inner", 8);
        }
    });
    DebugLogger().LogMessage("outer", 8);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_TRUE(lines_[0].ends_with("i outer"));
    EXPECT_TRUE(lines_[1].ends_with("i inner"));
    DebugLogger().LogMessage("outer", 8); // removed: no second "inner"
    EXPECT_EQ(lines_.size(), 3u);
}

TEST_F(DebugLogTest, SinkExceptionEndsTheDispatchAndReachesTheCaller)
{
    int laterSinkCalls = 0;
    // The throwing sink is registered before the counting one, so its exception stops the dispatch
    // before the later sink runs.
    auto throwing = TDebugLogHandlerRegistration::Text([](const std::string&) { throw std::runtime_error("sink"); });
    auto later = TDebugLogHandlerRegistration::Text([&](const std::string&) { ++laterSinkCalls; });
    EXPECT_THROW(DebugLogger().LogMessage("x", 8), std::runtime_error);
    EXPECT_EQ(laterSinkCalls, 0);
}

TEST_F(DebugLogTest, TraceMethodWritesTheLeaveLineWhenAnExceptionPasses)
{
    // TraceMethod writes the enter line with its arguments when it is built, and the leave line
    // with the result set so far when it is destroyed, even when the scope is left by an
    // exception.
    try {
        TraceMethod trace(&kSender, "Shred", kDebugLevelInfo, {std::string("/tmp/a")});
        trace.SetResult({std::string("partial")});
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_TRUE(lines_[0].ends_with("> [method] Korvex3.Shredder.TShredder.Shred('/tmp/a')")) << lines_[0];
    EXPECT_TRUE(lines_[1].ends_with("< [method] Korvex3.Shredder.TShredder.Shred = partial")) << lines_[1];
}

TEST_F(DebugLogTest, TraceMethodSurvivesASinkThatThrowsOnTheLeaveLine)
{
    auto throwOnLeave = TDebugLogHandlerRegistration::Text([](const std::string& line) {
        if (line.find("] < ") != std::string::npos)
            throw std::runtime_error("sink");
    });
    // The fixture's sink, registered first, gets both lines before the other sink throws on the
    // leave line, and that exception must not escape TraceMethod's destructor.
    EXPECT_NO_THROW({ TraceMethod trace(nullptr, "Run"); });
    EXPECT_EQ(lines_.size(), 2u);
}

TEST_F(DebugLogTest, StartupDeletesTheProgramLogFileAndResetsTheLog)
{
    testsupport::TempDir dir;
    // The log file is the program path plus .log. A file whose name only starts with that path
    // must be left alone.
    const std::string program = dir.file("Korvex3Shredder");
    dir.writeFile("Korvex3Shredder.log", "old");
    dir.writeFile("Korvex3Shredder.log.keep", "other");
    platform::SetProgramFileNameForTesting(program);
    // MinLevel is raised first so the test can see startup set it back to 4.
    DebugLogger().MinLevel = 9;

    DebugLogStartup();

    EXPECT_FALSE(std::filesystem::exists(program + ".log"));
    EXPECT_TRUE(std::filesystem::exists(program + ".log.keep"));
    EXPECT_EQ(DebugLogger().MinLevel, 4);
    EXPECT_TRUE(DebugLogger().Enabled());
    // A second startup finds no file to delete and must not throw.
    EXPECT_NO_THROW(DebugLogStartup()); // nothing left to delete
    platform::SetProgramFileNameForTesting("");
}

TEST_F(DebugLogTest, ConsoleSinkWritesToStandardOutputOnlyUnderDebugconsole)
{
    // Runs once without and once with -debugconsole; in both runs, teardown must stop console
    // output.
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given);
        SetProcessArguments(given ? std::vector<std::string>{"-debugconsole"} : std::vector<std::string>{"-silent"});
        DebugLogConsoleSinkStartup();
        testing::internal::CaptureStdout();
        DebugLogger().LogMessage("to the console", 8);
        const std::string written = testing::internal::GetCapturedStdout();
        // The console gets exactly the line the fixture's sink saw, followed by a newline.
        EXPECT_EQ(written, given ? lines_.back() + "\n" : "");

        DebugLogConsoleSinkTeardown();
        testing::internal::CaptureStdout();
        DebugLogger().LogMessage("after tear-down", 8);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    SetProcessArguments({});
}

TEST_F(DebugLogTest, RegistryStartupKeepsEarlierSinksAndTeardownRemovesAll)
{
    // Registry startup keeps the fixture's sink, but its teardown removes every sink, the
    // fixture's included.
    DebugLogConstsStartup();
    DebugLogger().LogMessage("kept", 8);
    EXPECT_EQ(lines_.size(), 1u);
    DebugLogConstsTeardown();
    DebugLogger().LogMessage("gone", 8);
    EXPECT_EQ(lines_.size(), 1u);
    sink_.Reset(); // its id is no longer registered: nothing happens
}

} // namespace
