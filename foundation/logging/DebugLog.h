#pragma once

// Method-trace debug log: every module reports into it; sinks decide where lines go.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class TDebugDirection : std::uint8_t { dEnter, dLeave, dError, dMessage, dWarning };
enum class TDebugType : std::uint8_t {
    dtNone,
    dtProcess,
    dtThread,
    dtMethod,
    dtUnitConstructor,
    dtUnitDestructor,
    dtVariable
};

// Levels used across the program.
inline constexpr std::uint8_t kDebugLevelError = 4;
inline constexpr std::uint8_t kDebugLevelException = 5;
inline constexpr std::uint8_t kDebugLevelInfo = 8;

// Who wrote a line: printed as "module.class." before the text; both empty prints "(unknown)".
struct TraceSender {
    std::string moduleName;
    std::string className;
};

// A value of an argument or result list: integers print in decimal, Booleans as True/False,
// texts in single quotes, anything else as "?".
struct UnprintableArg {
    bool operator==(const UnprintableArg&) const = default;
};
using DebugArg = std::variant<std::int64_t, bool, std::string, UnprintableArg>;
using DebugArgs = std::vector<DebugArg>;

// Where the prefix of a line comes from. Tests replace it to get fixed lines; an empty member
// falls back to the real source.
struct TDebugLogEnvironment {
    // Local wall-clock time in milliseconds since 1970-01-01 00:00 local time.
    std::function<std::int64_t()> LocalMilliseconds;
    std::function<std::uint32_t()> ProcessId;
    std::function<std::uint32_t()> ThreadId;
    // The program file's name without its folder.
    std::function<std::string()> ProgramName;
};

class TDebugLogger {
public:
    // A levelled entry is written when its level is at least this. Read under the write lock.
    std::uint8_t MinLevel = 4;

    void EnterProcess(std::string_view name);
    void LeaveProcess(std::string_view name);
    void EnterUnitInitialization(std::string_view unitName);
    void LeaveUnitInitialization(std::string_view unitName);
    void EnterUnitFinalization(std::string_view unitName);
    void LeaveUnitFinalization(std::string_view unitName);

    void EnterMethod(const TraceSender* sender, std::string_view method, std::uint8_t level);
    void EnterMethodWithArgs(const TraceSender* sender, std::string_view method, const DebugArgs& args,
                             std::uint8_t level);
    void LeaveMethod(const TraceSender* sender, std::string_view method, std::uint8_t level);
    void LeaveMethodWithResult(const TraceSender* sender, std::string_view method, const DebugArgs& results,
                               std::uint8_t level);

    void LogMessage(std::string_view text, std::uint8_t level);
    void LogError(std::string_view text, std::uint8_t level, const TraceSender* sender = nullptr);
    void LogException(const std::exception& e, std::string_view text, std::uint8_t level,
                      const TraceSender* sender = nullptr);

    void LogVarString(std::string_view name, std::string_view value);
    // A variable line for each value, in order, as LogVarString would write them one by one; text
    // sinks that take runs of lines get them in one call. Many values cost one dispatch.
    void LogVarStrings(std::string_view name, const std::vector<std::string>& values);
    void LogVarBoolean(std::string_view name, bool value);
    void LogVarInteger(std::string_view name, std::int64_t value);

    // Stored only; lines are written whether or not the log is enabled.
    void SetEnabled(bool value);
    bool Enabled() const;

private:
    friend void ResetDebugLogger();
    friend void SetDebugLogEnvironmentForTesting(TDebugLogEnvironment environment);

    void WriteEntry(TDebugDirection direction, TDebugType type, const TraceSender* sender, std::string_view text,
                    const DebugArgs& args);
    // TYPEDVALUE makes the value for structured sinks; it is called only when one listens.
    void WriteVariable(std::string_view name, std::string_view value, const std::function<DebugArg()>& typedValue);
    std::string NextLinePrefix();
    static std::string FormatLinePrefix(std::int64_t now, std::int64_t delta, std::uint32_t process,
                                        std::uint32_t thread);
    std::string VariableLine(std::string_view name, std::string_view value);

    bool enabled_ = false;
    // Local milliseconds of the previous line; 0 before the first one.
    std::int64_t lastDebugLineTime_ = 0;
    // The prefix of the last line that followed its predecessor within the same millisecond.
    struct TSameMillisecondPrefix {
        bool Valid = false;
        std::int64_t Time = 0;
        std::uint32_t Process = 0;
        std::uint32_t Thread = 0;
        std::string Text;
    };
    TSameMillisecondPrefix sameMillisecondPrefix_;
};

// The process-wide debug log, created on first use. It lives until the process ends, so threads that
// outlive main() can still write; its tear-down only returns it to its first state.
TDebugLogger& DebugLogger();
// Back to the state after creation: MinLevel 4, not enabled, no previous line.
void ResetDebugLogger();
// An empty environment restores the real clock, ids and program name.
void SetDebugLogEnvironmentForTesting(TDebugLogEnvironment environment);

// Start-up step: announces console debugging, deletes "<program file>.log", enables the log.
void DebugLogStartup();
void DebugLogTeardown();

// Method bracket: the enter line on construction, the leave line on destruction (also when an
// exception passes). Results given with SetResult are printed on the leave line.
class TraceMethod {
public:
    TraceMethod(const TraceSender* sender, std::string method, std::uint8_t level = kDebugLevelInfo,
                DebugArgs args = {});
    ~TraceMethod();
    TraceMethod(const TraceMethod&) = delete;
    TraceMethod& operator=(const TraceMethod&) = delete;

    void SetResult(DebugArgs results);

private:
    const TraceSender* sender_;
    std::string method_;
    std::uint8_t level_;
    DebugArgs results_;
};
