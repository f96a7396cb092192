/*
 * Checks that ModuleRunner, built from an array of ModuleDescriptor entries (a name, a start
 * callback and a stop callback, either of which may be null), calls the start callbacks in array
 * order from its constructor and the stop callbacks in reverse order from its destructor. Every
 * callback appends to one shared record, which is cleared before each test, so each test compares
 * the exact sequence of calls. The cases cover null callbacks, a start that throws, an exception
 * that leaves the runner's scope, and a stop that throws.
 */
#include "app/ModuleRunner.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// File-scope, so the plain callback functions can write to it without capturing anything.
std::vector<std::string> events;

// N gives each module its own function, so the record shows which module's callback ran.
template <int N>
void start()
{
    events.push_back("start " + std::to_string(N));
}
template <int N>
void stop()
{
    events.push_back("stop " + std::to_string(N));
}
void failingStart()
{
    events.push_back("start fails");
    // The throw comes after the record entry, so the record proves the failing start was reached.
    throw std::runtime_error("start-up failed");
}
void failingStop()
{
    events.push_back("stop fails");
    throw std::runtime_error("tear-down failed");
}

using Events = std::vector<std::string>;

class ModuleRunnerTest : public ::testing::Test {
protected:
    // The record is global and outlives each test, so it must be emptied first.
    void SetUp() override { events.clear(); }
};

TEST_F(ModuleRunnerTest, StartsInOrderAndTearsDownInReverse)
{
    const std::array modules{ModuleDescriptor{"one", start<1>, stop<1>}, ModuleDescriptor{"two", start<2>, nullptr},
                             ModuleDescriptor{"three", nullptr, stop<3>}, ModuleDescriptor{"four", start<4>, stop<4>}};
    {
        ModuleRunner runner(modules);
        // The count is 4 although "three" has no start callback, so a module with a null start
        // still counts as started.
        EXPECT_EQ(runner.StartedCount(), 4u);
        EXPECT_EQ(events, (Events{"start 1", "start 2", "start 4"}));
    }
    // Stops run 4, 3, 1: "two" has a null stop, and "three" is stopped even though it never ran a
    // start.
    EXPECT_EQ(events, (Events{"start 1", "start 2", "start 4", "stop 4", "stop 3", "stop 1"}));
}

TEST_F(ModuleRunnerTest, FailingStartupTearsDownOnlyTheModulesStartedBeforeIt)
{
    const std::array modules{ModuleDescriptor{"one", start<1>, stop<1>}, ModuleDescriptor{"two", start<2>, stop<2>},
                             ModuleDescriptor{"bad", failingStart, stop<9>}, ModuleDescriptor{"four", start<4>, stop<4>}};
    // The exception escapes the constructor; "bad" is not stopped (no "stop 9") and "four" is
    // never started.
    EXPECT_THROW(ModuleRunner runner(modules), std::runtime_error);
    EXPECT_EQ(events, (Events{"start 1", "start 2", "start fails", "stop 2", "stop 1"}));
}

TEST_F(ModuleRunnerTest, LeavingEarlyByAnExceptionStillTearsDown)
{
    const std::array modules{ModuleDescriptor{"one", start<1>, stop<1>}, ModuleDescriptor{"two", start<2>, stop<2>}};
    try {
        ModuleRunner runner(modules);
        // The runner's destructor runs during unwinding, before the catch.
        throw std::runtime_error("main body failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(events, (Events{"start 1", "start 2", "stop 2", "stop 1"}));
}

TEST_F(ModuleRunnerTest, FailingTeardownDoesNotStopTheOthers)
{
    const std::array modules{ModuleDescriptor{"one", start<1>, stop<1>}, ModuleDescriptor{"bad", start<2>, failingStop},
                             ModuleDescriptor{"three", start<3>, stop<3>}};
    // The failing stop must be reported on standard error under its module's name.
    testing::internal::CaptureStderr();
    { ModuleRunner runner(modules); }
    const std::string reported = testing::internal::GetCapturedStderr();
    // "stop 1" still runs after the failing stop.
    EXPECT_EQ(events, (Events{"start 1", "start 2", "start 3", "stop 3", "stop fails", "stop 1"}));
    EXPECT_NE(reported.find("bad"), std::string::npos) << reported;
}

} // namespace
