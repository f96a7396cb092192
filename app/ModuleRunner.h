#pragma once

// Runs the modules' start-up steps in order and their tear-down steps in reverse.

#include <cstddef>
#include <span>
#include <string_view>

struct ModuleDescriptor {
    std::string_view Name;
    // Either may be null when the module has no such step.
    void (*Startup)() = nullptr;
    void (*Teardown)() = nullptr;
};

// Starts every module in table order. When a start-up step throws, the modules started before it are
// torn down in reverse and the exception passes on. Otherwise the destructor tears down every started
// module in reverse, also when the caller leaves by an exception. A tear-down step that throws is
// reported on standard error and the others still run.
class ModuleRunner {
public:
    explicit ModuleRunner(std::span<const ModuleDescriptor> modules);
    ~ModuleRunner();
    ModuleRunner(const ModuleRunner&) = delete;
    ModuleRunner& operator=(const ModuleRunner&) = delete;

    std::size_t StartedCount() const { return started_; }

private:
    void TeardownStarted() noexcept;

    std::span<const ModuleDescriptor> modules_;
    std::size_t started_ = 0;
};
