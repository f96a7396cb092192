/*
 * These tests check that each store-location environment variable points inside the build tree.
 * problemsOf passes a map to StoreRedirectionProblems through a lookup callback, with the build
 * tree fixed at /work/build/release. An empty result means every variable passes; otherwise there
 * is one message per failing variable. The death test unsets one variable, runs
 * RequireRedirectedStores and expects the process to die with the reason in its output.
 */
#include "support/StoreRedirection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Values = std::map<std::string, std::string>;

// Every store variable pointing at its own folder below ROOT.
Values allInside(const std::string& root)
{
    Values values;
    for (const char* name : testsupport::StoreVariables())
        values[name] = root + "/test-home/" + name;
    return values;
}

std::vector<std::string> problemsOf(const Values& values)
{
    return testsupport::StoreRedirectionProblems(
        [&values](const char* name) -> std::optional<std::string> {
            const auto found = values.find(name);
            if (found == values.end())
                return std::nullopt;
            return found->second;
        },
        "/work/build/release");
}

} // namespace

TEST(StoreRedirectionTest, AcceptsEveryStoreInsideTheBuildTree)
{
    EXPECT_EQ(problemsOf(allInside("/work/build/release")), std::vector<std::string>());
    // A trailing slash on the root puts a doubled slash in every value, and the paths must still
    // count as inside.
    EXPECT_EQ(problemsOf(allInside("/work/build/release/")), std::vector<std::string>());
}

TEST(StoreRedirectionTest, NamesEachStoreThatEscapes)
{
    struct Case {
        const char* value; // nullptr: unset
        const char* problem;
    };
    const Case cases[] = {
        {nullptr, "KORVEX_EVENTLOG_DIR is not set"},
        {"", "KORVEX_EVENTLOG_DIR is not set"},
        {"eventlog", "KORVEX_EVENTLOG_DIR=eventlog is not an absolute path"},
        {"/home/user/.local/state/x", "KORVEX_EVENTLOG_DIR=/home/user/.local/state/x is outside the build tree /work/build/release"},
        {"/work/build/release/../../etc", "KORVEX_EVENTLOG_DIR=/work/build/release/../../etc is outside the build tree /work/build/release"},
        {"/work/build/release-other", "KORVEX_EVENTLOG_DIR=/work/build/release-other is outside the build tree /work/build/release"},
    };
    for (const Case& c : cases) {
        // Every other variable stays inside, so exactly one problem, for the event-log variable,
        // is expected.
        Values values = allInside("/work/build/release");
        if (c.value != nullptr)
            values["KORVEX_EVENTLOG_DIR"] = c.value;
        else
            values.erase("KORVEX_EVENTLOG_DIR");
        EXPECT_EQ(problemsOf(values), std::vector<std::string> {c.problem}) << (c.value ? c.value : "(unset)");
    }
}

TEST(StoreRedirectionTest, CoversEveryStoreRootAndBaseFolder)
{
    // With an empty map every variable is unset. Each listed name must get its own "is not set"
    // message, so the check covers at least these roots and base folders.
    const Values none;
    const std::vector<std::string> problems = problemsOf(none);
    for (const char* name : {"KORVEX_REGISTRY_USER_DIR", "KORVEX_REGISTRY_MACHINE_DIR", "KORVEX_EVENTLOG_DIR",
                             "KORVEX_TASKS_DIR", "KORVEX_AUTOSTART_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME", "XDG_CACHE_HOME", "KORVEX_MACHINE_TASKS_DIR",
                             "KORVEX_SYSTEM_AUTOSTART_DIR"}) {
        EXPECT_NE(std::find(problems.begin(), problems.end(), std::string(name) + " is not set"), problems.end())
            << name;
    }
}

TEST(StoreRedirectionDeathTest, AbortsWithTheReasonWhenAStoreIsNotRedirected)
{
    // The expected output is the headline naming the context passed in, followed on a new line by
    // the problem indented by two spaces.
    EXPECT_DEATH(
        {
            ::unsetenv("KORVEX_REGISTRY_MACHINE_DIR");
            testsupport::RequireRedirectedStores("before the tests");
        },
        "not redirected into the build tree before the tests.*\n  KORVEX_REGISTRY_MACHINE_DIR is not set");
}
