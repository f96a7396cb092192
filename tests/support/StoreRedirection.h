#pragma once

// Guard that keeps every test process away from the real user's and machine's stores: each store
// root and per-user base folder must point into the build tree before any test runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

// The variables that choose where the registry, event log, task store, autostart folder and the
// per-user base folders live.
std::span<const char* const> StoreVariables();

using VariableLookup = std::function<std::optional<std::string>(const char* name)>;

// One line per store variable that is unset, relative or outside BUILD_TREE; empty when all are safe.
std::vector<std::string> StoreRedirectionProblems(const VariableLookup& lookup,
                                                  const std::filesystem::path& buildTree);

// Checks this process's environment against the build tree this suite was built in; prints what
// is wrong and aborts when anything is. WHEN names the moment for the message ("before the tests").
void RequireRedirectedStores(const char* when);

// Runs the check before the first test and again after the last one (a test that changed a store
// variable and did not put it back is caught there). Test mains add it with AddGlobalTestEnvironment.
class StoreRedirectionEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

} // namespace testsupport
