/*
 * Starts modules in table order, counting each one in started_, and tears down exactly that many
 * in reverse, either from the constructor when a start-up step throws or from the destructor.
 */
#include "app/ModuleRunner.h"

#include <cstdio>
#include <exception>
#include <string>

ModuleRunner::ModuleRunner(std::span<const ModuleDescriptor> modules) : modules_(modules)
{
    try {
        for (const auto& module : modules_) {
            if (module.Startup != nullptr)
                module.Startup();
            // Counted even when the module has no start-up step, so its tear-down step still runs.
            ++started_;
        }
    } catch (...) {
        TeardownStarted();
        throw;
    }
}

ModuleRunner::~ModuleRunner() { TeardownStarted(); }

void ModuleRunner::TeardownStarted() noexcept
{
    while (started_ > 0) {
        // Pre-decrement: with three started, indices 2, 1 and 0 are torn down, and started_ ends
        // at 0.
        const ModuleDescriptor& module = modules_[--started_];
        if (module.Teardown == nullptr)
            continue;
        try {
            module.Teardown();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Tear-down of %s failed: %s\n", std::string(module.Name).c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "Tear-down of %s failed\n", std::string(module.Name).c_str());
        }
    }
}
