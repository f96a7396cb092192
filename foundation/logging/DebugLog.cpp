/*
 * Formats trace lines (method entry and exit, messages, errors, variables, and process and unit
 * start and end) and hands them to the sinks of DebugLogSinks. Each public logging method takes
 * DebugLogWriteLock and, where it has a level, filters by MinLevel. WriteEntry or VariableLine
 * then builds the text after a shared prefix: program name, process and thread id, local time of
 * day, and time since the previous line. The structured form of an entry is built only when a
 * structured handler is registered. Clock, ids and name come from replaceable environment hooks,
 * falling back to cached system values; TraceMethod pairs entry and exit lines by scope.
 */
#include "foundation/logging/DebugLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

#include <fmt/format.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"

namespace {

constexpr std::int64_t kMillisecondsPerDay = 24LL * 60 * 60 * 1000;

// The local time's offset is asked for once per second of the clock and thread: asking per line
// made it a large part of a line's cost (the C library takes a lock each time).
struct TLocalOffset {
    // -1 matches no real second, so each thread's first call computes the offset.
    std::time_t Second = -1;
    std::int64_t Milliseconds = 0;
};
thread_local TLocalOffset localOffset;

std::int64_t systemLocalMilliseconds()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != localOffset.Second) {
        std::tm local{};
        localtime_r(&seconds, &local);
        // tm_gmtoff is the local offset east of UTC in seconds: 3600 becomes 3600000.
        localOffset = {seconds, static_cast<std::int64_t>(local.tm_gmtoff) * 1000};
    }
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Milliseconds since the epoch, shifted to local time, so their remainder within a day is the
    // local time of day.
    return sinceEpoch + localOffset.Milliseconds;
}

std::string programBaseName()
{
    const std::string path = platform::ProgramFileName();
    const auto slash = path.rfind('/');
    // Only '/' separates path parts here; a name without one is returned whole.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Guarded by DebugLogWriteLock().
TDebugLogEnvironment& environment()
{
    static TDebugLogEnvironment current;
    return current;
}

// The real program name does not change during a run; asking the file system once is enough.
const std::string& cachedProgramBaseName()
{
    static const std::string name = programBaseName();
    return name;
}

std::int64_t nowMilliseconds()
{
    const auto& env = environment();
    // Each hook that is set replaces the system value; these readers run under DebugLogWriteLock,
    // which guards the environment.
    return env.LocalMilliseconds ? env.LocalMilliseconds() : systemLocalMilliseconds();
}

// Every line shows the process and thread id. Asking the kernel for both per line made them the
// largest cost of a line (a drop of many files writes one line per name), so each is asked once:
// the process id per process, the thread id per thread. 0 means "not asked yet".
std::atomic<std::uint32_t> cachedProcessId{0};
thread_local std::uint32_t cachedThreadId = 0;

// A forked child is another process, and its only thread another thread: it asks again.
void forgetIdsInForkedChild()
{
    cachedProcessId.store(0, std::memory_order_relaxed);
    cachedThreadId = 0;
}

// Registered during this file's static initialisation; only the handler for the child is given.
[[maybe_unused]] const int forkHandlerInstalled = pthread_atfork(nullptr, nullptr, forgetIdsInForkedChild);

std::uint32_t systemProcessId()
{
    // Two threads may both see 0 and both store the id, but they store the same value, so relaxed
    // order is enough.
    std::uint32_t id = cachedProcessId.load(std::memory_order_relaxed);
    if (id == 0) {
        id = static_cast<std::uint32_t>(getpid());
        cachedProcessId.store(id, std::memory_order_relaxed);
    }
    return id;
}

std::uint32_t systemThreadId()
{
    if (cachedThreadId == 0)
        cachedThreadId = static_cast<std::uint32_t>(gettid());
    return cachedThreadId;
}

std::uint32_t processId()
{
    const auto& env = environment();
    return env.ProcessId ? env.ProcessId() : systemProcessId();
}

std::uint32_t threadId()
{
    const auto& env = environment();
    return env.ThreadId ? env.ThreadId() : systemThreadId();
}

std::string programName()
{
    const auto& env = environment();
    return env.ProgramName ? env.ProgramName() : cachedProgramBaseName();
}

std::string_view markerOf(TDebugDirection direction)
{
    switch (direction) {
    case TDebugDirection::dEnter:
        return ">";
    case TDebugDirection::dLeave:
        return "<";
    case TDebugDirection::dError:
    case TDebugDirection::dWarning:
        // Errors and warnings share the "!" marker; a value outside the enumeration gives "?".
        return "!";
    case TDebugDirection::dMessage:
        return "i";
    }
    return "?";
}

std::string_view kindOf(TDebugType type)
{
    switch (type) {
    case TDebugType::dtNone:
        return "";
    case TDebugType::dtProcess:
        return "process";
    case TDebugType::dtThread:
        return "thread";
    case TDebugType::dtMethod:
        return "method";
    case TDebugType::dtUnitConstructor:
        return "unit initialization";
    case TDebugType::dtUnitDestructor:
        return "unit finalization";
    case TDebugType::dtVariable:
        return "var";
    }
    return "";
}

std::string argText(const DebugArg& arg, bool quoteText)
{
    // Booleans print as True and False; text is quoted only inside a bracketed list, not after " =
    // ".
    if (const auto* number = std::get_if<std::int64_t>(&arg))
        return std::to_string(*number);
    if (const auto* flag = std::get_if<bool>(&arg))
        return *flag ? "True" : "False";
    if (const auto* text = std::get_if<std::string>(&arg))
        return quoteText ? "'" + *text + "'" : *text;
    return "?";
}

std::string argumentsPart(TDebugDirection direction, const DebugArgs& args)
{
    const std::size_t count = args.size();
    // Entering with 1 and "a" gives (1, 'a'); leaving with the single result 5 gives " = 5";
    // leaving with two results lists them in brackets; a message or error with one argument shows
    // nothing of it.
    if (count > 0 && (direction == TDebugDirection::dEnter || count > 1)) {
        std::string joined;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0)
                joined += ", ";
            joined += argText(args[i], true);
        }
        return "(" + joined + ")";
    }
    if (direction == TDebugDirection::dLeave && count == 1)
        return " = " + argText(args.front(), false);
    return {};
}

std::string senderPrefix(const TraceSender* sender)
{
    if (sender == nullptr)
        return {};
    // A sender with neither name prints "(unknown)" with no trailing dot, and the text follows it
    // directly.
    if (sender->moduleName.empty() && sender->className.empty())
        return "(unknown)";
    return sender->moduleName + "." + sender->className + ".";
}

// A level equal to MinLevel passes: after ResetDebugLogger MinLevel is 4, so level 3 is dropped
// and levels 4 and above are written.
bool passes(std::uint8_t level, std::uint8_t minLevel) { return level >= minLevel; }

} // namespace

// Caller holds DebugLogWriteLock, since this updates lastDebugLineTime_ and the cached prefix. The
// first line after a reset measures its delta from 0.
std::string TDebugLogger::NextLinePrefix()
{
    const std::int64_t now = nowMilliseconds();
    // A clock that stepped back would give a negative delta; show none instead.
    const std::int64_t delta = std::max<std::int64_t>(0, now - lastDebugLineTime_);
    lastDebugLineTime_ = now;
    const std::uint32_t process = processId();
    const std::uint32_t thread = threadId();
    // Lines written in a run (one per dropped name) mostly fall in the millisecond of the line
    // before, on the same thread: their prefix is the same text, made once.
    if (delta == 0 && sameMillisecondPrefix_.Valid && sameMillisecondPrefix_.Time == now &&
        sameMillisecondPrefix_.Process == process && sameMillisecondPrefix_.Thread == thread)
        return sameMillisecondPrefix_.Text;
    std::string prefix = FormatLinePrefix(now, delta, process, thread);
    // Only a zero-delta prefix is cached, because a later line can reuse it only if it also falls
    // in that millisecond, which means its delta is 0 too.
    if (delta == 0)
        sameMillisecondPrefix_ = {true, now, process, thread, prefix};
    return prefix;
}

std::string TDebugLogger::FormatLinePrefix(std::int64_t now, std::int64_t delta, std::uint32_t process,
                                           std::uint32_t thread)
{
    // Adding a day before the second modulo keeps a negative time in range: now = -1000 gives
    // 86399000, shown as 23:59:59.000.
    const std::int64_t timeOfDay = ((now % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay;
    // Ids are upper-case hex, right-aligned in four columns, so 0x1F shows as two blanks and 1F.
    // The delta's minutes are taken modulo 60, so 3723004 ms shows as +02:03.004; the doubled
    // braces put the program name in braces.
    return fmt::format("{{{}}} {:>4X}:{:>4X} [{:02}:{:02}:{:02}.{:03} +{:02}:{:02}.{:03}]", programName(), process,
                       thread, timeOfDay / 3600000, timeOfDay / 60000 % 60, timeOfDay / 1000 % 60,
                       timeOfDay % 1000, delta / 60000 % 60, delta / 1000 % 60, delta % 1000);
}

// Caller holds DebugLogWriteLock. The text line is dispatched before the structured data, so a
// handler of both sees them in that order.
void TDebugLogger::WriteEntry(TDebugDirection direction, TDebugType type, const TraceSender* sender,
                              std::string_view text, const DebugArgs& args)
{
    const std::string_view kind = kindOf(type);
    const std::string kindPart = kind.empty() ? std::string() : "[" + std::string(kind) + "] ";
    std::string line = NextLinePrefix();
    line += " ";
    line += markerOf(direction);
    line += " ";
    line += kindPart;
    line += senderPrefix(sender);
    line += text;
    line += argumentsPart(direction, args);
    DispatchDebugLogLine(line);
    if (HasDebugLogStructuredHandlers())
        DispatchDebugLogData(direction, type, sender, std::string(text), args);
}

std::string TDebugLogger::VariableLine(std::string_view name, std::string_view value)
{
    std::string line = NextLinePrefix();
    // 9 covers " var " (5), " = " (3) and ';' (1).
    line.reserve(line.size() + name.size() + value.size() + 9);
    line += " var ";
    line += name;
    line += " = ";
    line += value;
    line += ';';
    return line;
}

void TDebugLogger::WriteVariable(std::string_view name, std::string_view value,
                                 const std::function<DebugArg()>& typedValue)
{
    std::lock_guard lock(DebugLogWriteLock());
    DispatchDebugLogLine(VariableLine(name, value));
    // The parts are only put together for someone who listens.
    if (HasDebugLogStructuredHandlers()) {
        std::string text(name);
        text += " = ";
        text += value;
        // TYPEDVALUE is invoked only on this path, so building the typed value costs nothing when
        // no one listens.
        DispatchDebugLogData(TDebugDirection::dMessage, TDebugType::dtVariable, nullptr, text,
                             DebugArgs{typedValue()});
    }
}

void TDebugLogger::EnterProcess(std::string_view name)
{
    std::lock_guard lock(DebugLogWriteLock());
    WriteEntry(TDebugDirection::dEnter, TDebugType::dtProcess, nullptr, name, {});
}

void TDebugLogger::LeaveProcess(std::string_view name)
{
    std::lock_guard lock(DebugLogWriteLock());
    WriteEntry(TDebugDirection::dLeave, TDebugType::dtProcess, nullptr, name, {});
}

void TDebugLogger::EnterUnitInitialization(std::string_view unitName)
{
    std::lock_guard lock(DebugLogWriteLock());
    WriteEntry(TDebugDirection::dEnter, TDebugType::dtUnitConstructor, nullptr, unitName, {});
}

void TDebugLogger::LeaveUnitInitialization(std::string_view unitName)
{
    std::lock_guard lock(DebugLogWriteLock());
    WriteEntry(TDebugDirection::dLeave, TDebugType::dtUnitConstructor, nullptr, unitName, {});
}

void TDebugLogger::EnterUnitFinalization(std::string_view unitName)
{
    std::lock_guard lock(DebugLogWriteLock());
    WriteEntry(TDebugDirection::dEnter, TDebugType::dtUnitDestructor, nullptr, unitName, {});
}

void TDebugLogger::LeaveUnitFinalization(std::string_view unitName)
{
    std::lock_guard lock(DebugLogWriteLock());
    WriteEntry(TDebugDirection::dLeave, TDebugType::dtUnitDestructor, nullptr, unitName, {});
}

void TDebugLogger::EnterMethod(const TraceSender* sender, std::string_view method, std::uint8_t level)
{
    EnterMethodWithArgs(sender, method, {}, level);
}

void TDebugLogger::EnterMethodWithArgs(const TraceSender* sender, std::string_view method, const DebugArgs& args,
                                       std::uint8_t level)
{
    std::lock_guard lock(DebugLogWriteLock());
    if (passes(level, MinLevel))
        WriteEntry(TDebugDirection::dEnter, TDebugType::dtMethod, sender, method, args);
}

void TDebugLogger::LeaveMethod(const TraceSender* sender, std::string_view method, std::uint8_t level)
{
    LeaveMethodWithResult(sender, method, {}, level);
}

void TDebugLogger::LeaveMethodWithResult(const TraceSender* sender, std::string_view method, const DebugArgs& results,
                                         std::uint8_t level)
{
    std::lock_guard lock(DebugLogWriteLock());
    if (passes(level, MinLevel))
        WriteEntry(TDebugDirection::dLeave, TDebugType::dtMethod, sender, method, results);
}

void TDebugLogger::LogMessage(std::string_view text, std::uint8_t level)
{
    std::lock_guard lock(DebugLogWriteLock());
    if (passes(level, MinLevel))
        WriteEntry(TDebugDirection::dMessage, TDebugType::dtNone, nullptr, text, {});
}

void TDebugLogger::LogError(std::string_view text, std::uint8_t level, const TraceSender* sender)
{
    std::lock_guard lock(DebugLogWriteLock());
    if (passes(level, MinLevel))
        WriteEntry(TDebugDirection::dError, TDebugType::dtNone, sender, text, {});
}

void TDebugLogger::LogException(const std::exception& e, std::string_view text, std::uint8_t level,
                                const TraceSender* sender)
{
    std::lock_guard lock(DebugLogWriteLock());
    if (passes(level, MinLevel))
        WriteEntry(TDebugDirection::dError, TDebugType::dtNone, sender, std::string(text) + ": " + e.what(), {});
}

void TDebugLogger::LogVarString(std::string_view name, std::string_view value)
{
    // The lambda holds VALUE as a view; WriteVariable calls it before LogVarString returns, while
    // the viewed text still exists.
    WriteVariable(name, value, [value] { return DebugArg{std::string(value)}; });
}

void TDebugLogger::LogVarStrings(std::string_view name, const std::vector<std::string>& values)
{
    std::lock_guard lock(DebugLogWriteLock());
    if (HasDebugLogStructuredHandlers()) {
        // A structured sink sees each entry right after its line, as with single lines.
        for (const std::string& value : values)
            LogVarString(name, value);
        return;
    }
    // All lines are built under one hold of the lock and dispatched together, so no other thread's
    // line falls among them; lines in the same millisecond share one prefix.
    std::vector<std::string> lines;
    lines.reserve(values.size());
    for (const std::string& value : values)
        lines.push_back(VariableLine(name, value));
    DispatchDebugLogLines(lines);
}

void TDebugLogger::LogVarBoolean(std::string_view name, bool value)
{
    WriteVariable(name, value ? "True" : "False", [value] { return DebugArg{value}; });
}

void TDebugLogger::LogVarInteger(std::string_view name, std::int64_t value)
{
    // Negative values show their two's-complement bits, as a 64-bit hexadecimal number.
    WriteVariable(name, fmt::format("{} ({:08X})", value, static_cast<std::uint64_t>(value)),
                  [value] { return DebugArg{value}; });
}

void TDebugLogger::SetEnabled(bool value)
{
    // The flag is written and read under the same lock as the lines.
    std::lock_guard lock(DebugLogWriteLock());
    enabled_ = value;
}

bool TDebugLogger::Enabled() const
{
    std::lock_guard lock(DebugLogWriteLock());
    return enabled_;
}

TDebugLogger& DebugLogger()
{
    static TDebugLogger logger;
    return logger;
}

// Restores the start state: level 4, disabled, no previous line time and no cached prefix.
void ResetDebugLogger()
{
    std::lock_guard lock(DebugLogWriteLock());
    TDebugLogger& logger = DebugLogger();
    logger.MinLevel = 4;
    logger.enabled_ = false;
    logger.lastDebugLineTime_ = 0;
    logger.sameMillisecondPrefix_ = {};
}

void SetDebugLogEnvironmentForTesting(TDebugLogEnvironment replacement)
{
    std::lock_guard lock(DebugLogWriteLock());
    environment() = std::move(replacement);
    // The cached prefix holds the old name and ids, so it is dropped along with them.
    DebugLogger().sameMillisecondPrefix_ = {};
}

void DebugLogStartup()
{
    // The notice is printed only when the switch is given and stdout is a terminal, not a pipe or
    // file.
    if (HasSwitch("debugconsole") && isatty(STDOUT_FILENO) == 1) {
        std::fputs("[i] console debugging enabled\n", stdout);
        std::fflush(stdout);
    }
    // The debug log keeps no file of its own: a file of this name is removed. A failed delete does no harm.
    const std::string staleLog = platform::ProgramFileName() + ".log";
    ::unlink(staleLog.c_str());
    // Reset first, because it leaves logging disabled; SetEnabled then turns it on.
    ResetDebugLogger();
    DebugLogger().SetEnabled(true);
}

void DebugLogTeardown() { ResetDebugLogger(); }

// Writes the entry line now. The destructor writes the exit line at the same level and sender,
// with whatever SetResult stored last, or with no result if it was never called.
TraceMethod::TraceMethod(const TraceSender* sender, std::string method, std::uint8_t level, DebugArgs args)
    : sender_(sender), method_(std::move(method)), level_(level)
{
    DebugLogger().EnterMethodWithArgs(sender_, method_, args, level_);
}

TraceMethod::~TraceMethod()
{
    // Runs while exceptions unwind too; a sink that throws here must not end the process.
    try {
        DebugLogger().LeaveMethodWithResult(sender_, method_, results_, level_);
    } catch (...) {
    }
}

// Only the last call counts; the results are written when the object leaves scope.
void TraceMethod::SetResult(DebugArgs results) { results_ = std::move(results); }
