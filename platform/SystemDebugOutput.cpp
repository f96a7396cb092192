/*
 * Routes each trace line to the test sink when one is set, otherwise to standard error when that
 * is switched on, and drops it otherwise.
 */
#include "platform/SystemDebugOutput.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::atomic<bool> toStderr{false};

std::mutex& sinkLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& testSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

} // namespace

void SystemDebugOutput(std::string_view text)
{
    // The lock is held while the sink runs and while writing, so lines from several threads do not
    // interleave; a sink that calls SystemDebugOutput would lock this non-recursive mutex again.
    std::lock_guard lock(sinkLock());
    if (testSink()) {
        testSink()(std::string(text));
        return;
    }
    if (toStderr.load())
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void SetSystemDebugOutputToStderr(bool value) { toStderr.store(value); }

void SetSystemDebugOutputSinkForTesting(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(sinkLock());
    testSink() = std::move(sink);
}

} // namespace platform
