/*
 * Copies each debug-log line to standard output while an atomic flag is on, and registers itself
 * as a text sink. Start-up reads the `debugconsole` switch into the flag before registering under
 * the write lock; tear-down removes the registration first, then clears the flag.
 */
#include "foundation/logging/DebugLogConsoleSink.h"

#include "platform/SystemDebugOutput.h"

#include <atomic>
#include <cstdio>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/program/ProcessArguments.h"

namespace {

std::atomic<bool> consoleFlag{false};

// Guarded by DebugLogWriteLock().
TDebugLogHandlerRegistration& registration()
{
    static TDebugLogHandlerRegistration current;
    return current;
}

} // namespace

void DebugLogConsoleSink(const std::string& line)
{
    // The flag is checked on every line, so clearing it silences the sink even while it is still
    // registered.
    if (!consoleFlag.load())
        return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line puts it out at once rather than when the buffer fills.
    std::fflush(stdout);
}

void SetDebugLogConsoleFlag(bool value) { consoleFlag.store(value); }

bool DebugLogConsoleFlag() { return consoleFlag.load(); }

void DebugLogConsoleSinkStartup()
{
    SetDebugLogConsoleFlag(HasSwitch("debugconsole"));
    // The short traces meant for a debugger's output window follow the same switch.
    platform::SetSystemDebugOutputToStderr(HasSwitch("debugconsole"));
    std::lock_guard lock(DebugLogWriteLock());
    registration() = TDebugLogHandlerRegistration::Text(DebugLogConsoleSink);
}

void DebugLogConsoleSinkTeardown()
{
    std::lock_guard lock(DebugLogWriteLock());
    registration().Reset();
    SetDebugLogConsoleFlag(false);
    platform::SetSystemDebugOutputToStderr(false);
}
