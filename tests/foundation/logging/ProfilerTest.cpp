/*
 * Tests the per-thread profiler, which builds a tree of timed entries, reports each entry and exit
 * to the structured debug log, formats call arguments and writes entries as XML attributes. The
 * fixture starts the profiler and attaches a sink that collects every structured log call into a
 * vector. Tests can then check both the tree that ProfilerForThread exposes and what was logged.
 * Entries are opened with ProfilerEnterMethod, which yields null while the profiler is switched
 * off, and closed with ProfilerLeaveMethod. The threaded test runs without the fixture and brings
 * the profiler up and down itself.
 */
#include "foundation/logging/Profiler.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging/DebugLogSinks.h"

namespace {

// Sender used by most entries. Tests compare logged senders by address, so every check refers back
// to this one object.
const TraceSender kFramesForm{"Korvex3.Frames", "TFramesForm"};

// One structured log call as the sink saw it. The sender stays a pointer so that identity, not
// content, is compared.
struct LoggedEntry {
    TDebugDirection direction;
    const TraceSender* sender;
    std::string text;
    DebugArgs args;
};

class ProfilerTest : public ::testing::Test {
protected:
    // Clears the logger before startup so that no sink or state from an earlier test receives this
    // test's calls, then registers the collecting sink last.
    void SetUp() override
    {
        ResetDebugLogger();
        GlimmetProfilerStartup();
        sink_ = TDebugLogHandlerRegistration::Structured(
            [this](TDebugDirection direction, TDebugType, const TraceSender* sender, const std::string& text,
                   const DebugArgs& args) { logged_.push_back({direction, sender, text, args}); });
    }

    // Drops the sink before teardown so that nothing logged while shutting down lands in logged_.
    // Restores the real clock with an empty function, since a test may have installed a fake one.
    void TearDown() override
    {
        sink_.Reset();
        GlimmetProfilerTeardown();
        SetProfilerClockForTesting({});
        ResetDebugLogger();
    }

    std::vector<LoggedEntry> logged_;
    // Holds the sink registration. Resetting it detaches the sink, which matters because the
    // sink's lambda captures this fixture.
    TDebugLogHandlerRegistration sink_;
};

// Keeps attributes in document order, so comparing with an expected vector checks order as well as
// names and values.
std::vector<std::pair<std::string, std::string>> attributesOf(pugi::xml_node element)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (pugi::xml_attribute attribute : element.attributes())
        attributes.emplace_back(attribute.name(), attribute.value());
    return attributes;
}

TEST_F(ProfilerTest, SwitchedOffReturnsNullAndWritesNothing)
{
    // The profiler starts switched off after startup, so entering must neither build a tree nor
    // log.
    EXPECT_FALSE(ProfilerEnabled());
    EXPECT_EQ(ProfilerEnterMethod(&kFramesForm, {std::int64_t{1}}), nullptr);
    EXPECT_TRUE(logged_.empty());
    EXPECT_TRUE(ProfilerForThread().Roots().empty());
}

TEST_F(ProfilerTest, NestedEntriesFormATreeAndCloseInnermostFirst)
{
    SetProfilerEnabledForTesting(true);
    // The entry records the line of the call that opens it, so the expected line is the one below.
    const int outerLine = __LINE__ + 1;
    TGlimmetProfilerMethod* outer = ProfilerEnterMethod(&kFramesForm);
    // A null sender is allowed; the entry then has an empty unit and class.
    TGlimmetProfilerMethod* inner = ProfilerEnterMethod(nullptr, {std::int64_t{5}, true, std::string("abc")});
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);

    const TGlimmetProfiler& profiler = ProfilerForThread();
    ASSERT_EQ(profiler.Roots().size(), 1u);
    EXPECT_EQ(profiler.Roots()[0].get(), outer);
    ASSERT_EQ(outer->Children.size(), 1u);
    EXPECT_EQ(outer->Children[0].get(), inner);
    // Stack lists the open entries, outermost first.
    EXPECT_EQ(profiler.Stack(), (std::vector<TGlimmetProfilerBase*>{outer, inner}));

    // The call site names the entry; a method entry takes its unit from the sender.
    EXPECT_EQ(outer->Name, "TestBody");
    EXPECT_EQ(outer->Line, outerLine);
    EXPECT_EQ(outer->Kind, "method");
    EXPECT_EQ(outer->UnitName, "Korvex3.Frames");
    EXPECT_EQ(outer->SenderClass, "TFramesForm");
    EXPECT_EQ(inner->UnitName, "");
    EXPECT_EQ(inner->SenderClass, "");
    EXPECT_EQ(inner->Parameters, "5, True, 'abc'");

    ProfilerLeaveMethod(inner);
    EXPECT_EQ(profiler.Stack(), std::vector<TGlimmetProfilerBase*>{outer});
    // Finish stays zero until the entry is left, so a positive Finish marks a closed entry and
    // zero an open one.
    EXPECT_GT(inner->Finish, 0);
    EXPECT_EQ(outer->Finish, 0);
    ProfilerLeaveMethod(outer);
    EXPECT_TRUE(profiler.Stack().empty());

    // Four calls in order: enter outer, enter inner, leave inner, leave outer; the inner entry
    // logs with a null sender both times.
    ASSERT_EQ(logged_.size(), 4u);
    EXPECT_EQ(logged_[0].direction, TDebugDirection::dEnter);
    EXPECT_EQ(logged_[0].sender, &kFramesForm);
    // Google Test runs a fixture test's body in a generated TestBody method, so the logged text is
    // the name of the enclosing function.
    EXPECT_EQ(logged_[0].text, "TestBody");
    EXPECT_EQ(logged_[1].args, (DebugArgs{std::int64_t{5}, true, std::string("abc")}));
    EXPECT_EQ(logged_[2].direction, TDebugDirection::dLeave);
    EXPECT_EQ(logged_[2].sender, nullptr);
    EXPECT_EQ(logged_[3].direction, TDebugDirection::dLeave);
    EXPECT_EQ(logged_[3].sender, &kFramesForm);
}

TEST_F(ProfilerTest, ClosingAnOuterEntryFirstKeepsTheOpenInnerEntryOnTheStack)
{
    SetProfilerEnabledForTesting(true);
    TGlimmetProfilerMethod* outer = ProfilerEnterMethod(&kFramesForm);
    TGlimmetProfilerMethod* inner = ProfilerEnterMethod(&kFramesForm);

    // Leaving an entry that is not innermost leaves the stack unchanged. Leaving the innermost
    // then pops only that entry, so outer stays on the stack afterwards.
    ProfilerLeaveMethod(outer);
    EXPECT_EQ(ProfilerForThread().Stack(), (std::vector<TGlimmetProfilerBase*>{outer, inner}));
    ProfilerLeaveMethod(inner);
    EXPECT_EQ(ProfilerForThread().Stack(), std::vector<TGlimmetProfilerBase*>{outer});
}

TEST_F(ProfilerTest, TeardownReleasesEveryEntryAndSwitchesOff)
{
    SetProfilerEnabledForTesting(true);
    ProfilerEnterMethod(&kFramesForm);
    // Called while an entry is still open; teardown must release it and switch off without a
    // matching leave.
    GlimmetProfilerTeardown();
    EXPECT_FALSE(ProfilerEnabled());
    EXPECT_TRUE(ProfilerForThread().Roots().empty());
    EXPECT_TRUE(ProfilerForThread().Stack().empty());
}

TEST_F(ProfilerTest, ArgumentsPrintByType)
{
    // Arguments are joined with a comma and a space. Booleans print as True or False, strings in
    // single quotes (an empty one as two quotes), integers in decimal, and an unprintable value as
    // a question mark. An empty list gives an empty string.
    const struct {
        DebugArgs args;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{std::int64_t{5}, true, std::string("abc")}, "5, True, 'abc'"},
        {{false, UnprintableArg{}, std::int64_t{-7}, std::string()}, "False, ?, -7, ''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProfilerArgs(c.args), c.expected);
}

TEST_F(ProfilerTest, XmlOfAClosedEntryHoldsTimesNamesAndComments)
{
    // The fake clock hands out these two readings in turn: the first when the entry opens, the
    // second when it closes. times.at throws if the profiler reads the clock a third time.
    std::vector<TDateTimeParts> times{{2026, 3, 5, 9, 5, 0, 0}, {2026, 3, 5, 9, 21, 50, 659}};
    std::size_t next = 0;
    SetProfilerClockForTesting([&] { return times.at(next++); });
    SetProfilerEnabledForTesting(true);
    const int line = __LINE__ + 1;
    TGlimmetProfilerMethod* entry = ProfilerEnterMethod(&kFramesForm, {std::int64_t{5}});
    entry->Result = "done";
    entry->Comments = {"first", "second"};

    pugi::xml_document document;
    pugi::xml_node open = document.append_child("open");
    // An open entry writes no time attributes. Its name joins the sender class and the entry name
    // with a dot.
    entry->WriteToXml(open);
    EXPECT_EQ(attributesOf(open), (std::vector<std::pair<std::string, std::string>>{
                                      {"unitname", "Korvex3.Frames"},
                                      {"line", std::to_string(line)},
                                      {"name", "TFramesForm.TestBody"},
                                      {"parameters", "5"},
                                      {"result", "done"}}));

    ProfilerLeaveMethod(entry);
    pugi::xml_node closed = document.append_child("closed");
    entry->WriteToXml(closed);
    // The duration is the difference of the two readings. From 9:05:00.000 to 9:21:50.659 is 16
    // min 50.659 s, and 16 × 60 + 50 = 1010 s plus 659 ms gives 1010659 ms.
    EXPECT_EQ(attributesOf(closed), (std::vector<std::pair<std::string, std::string>>{
                                        {"duration", "0:16:50.659"},
                                        {"durationMS", "1010659"},
                                        {"start", "09:05:00.000"},
                                        {"end", "09:21:50.659"},
                                        {"unitname", "Korvex3.Frames"},
                                        {"line", std::to_string(line)},
                                        {"name", "TFramesForm.TestBody"},
                                        {"parameters", "5"},
                                        {"result", "done"}}));
    std::vector<std::string> comments;
    // Each comment becomes its own child element holding the text, in list order.
    for (pugi::xml_node comment : closed.children("comment"))
        comments.emplace_back(comment.text().get());
    EXPECT_EQ(comments, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ProfilerTest, XmlOfAPlainRoutineLeavesOutEmptyValues)
{
    // A plain routine built by hand without entering it, so it has no times, parameters or result.
    TGlimmetProfilerProc entry;
    entry.Name = "LoadTemplates";
    entry.UnitName = "";
    entry.Line = 0;
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("entry");
    entry.WriteToXml(element);
    // An empty unit name and a zero line are left out, as are the absent times.
    EXPECT_EQ(attributesOf(element),
              (std::vector<std::pair<std::string, std::string>>{{"name", "LoadTemplates"}}));
    // No comments means no child elements.
    EXPECT_FALSE(element.first_child());
}

TEST(ProfilerThreadedTest, ThreadsStartingAtOnceGetProfilersOfTheirOwn)
{
    GlimmetProfilerStartup();
    SetProfilerEnabledForTesting(true);
    constexpr int kThreads = 8;
    // Each thread decrements waiting and spins until it reaches zero. All eight then reach the
    // profiler for the first time together, so a race in creating per-thread profilers would show
    // up.
    std::atomic<int> waiting{kThreads};
    std::vector<const TGlimmetProfiler*> profilers(kThreads);
    // Uses char rather than bool because std::vector<bool> packs bits, and concurrent writes to
    // different elements would then touch the same byte.
    std::vector<char> wellFormed(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            TGlimmetProfilerMethod* outer = ProfilerEnterMethod(&kFramesForm, {std::int64_t{t}});
            TGlimmetProfilerMethod* inner = ProfilerEnterMethod(&kFramesForm);
            ProfilerLeaveMethod(inner);
            ProfilerLeaveMethod(outer);
            const TGlimmetProfiler& profiler = ProfilerForThread();
            // Only the address is kept; after the joins the addresses are compared, never
            // dereferenced.
            profilers[t] = &profiler;
            wellFormed[t] = profiler.Roots().size() == 1 && profiler.Roots()[0].get() == outer &&
                            outer->Parameters == std::to_string(t) && outer->Children.size() == 1 &&
                            outer->Children[0].get() == inner && profiler.Stack().empty();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Eight threads give 28 pairwise checks that no two threads shared a profiler.
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(wellFormed[t]) << "thread " << t;
        for (int other = 0; other < t; ++other)
            EXPECT_NE(profilers[t], profilers[other]);
    }
    // This test has no fixture, so it switches the profiler off itself.
    GlimmetProfilerTeardown();
}

} // namespace
