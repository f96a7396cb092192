// PLACEHOLDER: compiles and links so other modules can build; replaced by the real debug log.
#include "foundation/DebugLog.h"

void TDebugLogger::EnterProcess(std::string_view) {}
void TDebugLogger::LeaveProcess(std::string_view) {}
void TDebugLogger::EnterUnitInitialization(std::string_view) {}
void TDebugLogger::LeaveUnitInitialization(std::string_view) {}
void TDebugLogger::EnterUnitFinalization(std::string_view) {}
void TDebugLogger::LeaveUnitFinalization(std::string_view) {}
void TDebugLogger::EnterMethod(const TraceSender*, std::string_view, std::uint8_t) {}
void TDebugLogger::EnterMethodWithArgs(const TraceSender*, std::string_view, const DebugArgs&, std::uint8_t) {}
void TDebugLogger::LeaveMethod(const TraceSender*, std::string_view, std::uint8_t) {}
void TDebugLogger::LeaveMethodWithResult(const TraceSender*, std::string_view, const DebugArgs&, std::uint8_t) {}
void TDebugLogger::LogMessage(std::string_view, std::uint8_t) {}
void TDebugLogger::LogError(std::string_view, std::uint8_t, const TraceSender*) {}
void TDebugLogger::LogException(const std::exception&, std::string_view, std::uint8_t, const TraceSender*) {}
void TDebugLogger::LogVarString(std::string_view, std::string_view) {}
void TDebugLogger::LogVarBoolean(std::string_view, bool) {}
void TDebugLogger::LogVarInteger(std::string_view, std::int64_t) {}
void TDebugLogger::SetEnabled(bool) {}

TDebugLogger& DebugLogger()
{
    // Function-local static: built on the first call, with thread-safe initialisation, and shared
    // by every caller after that.
    static TDebugLogger logger;
    return logger;
}

// ARGS is logged here and not kept, so only results_ reaches the matching leave entry.
TraceMethod::TraceMethod(const TraceSender* sender, std::string method, std::uint8_t level, DebugArgs args)
    : sender_(sender), method_(std::move(method)), level_(level)
{
    // Uses method_, because method has already been moved from by this point.
    DebugLogger().EnterMethodWithArgs(sender_, method_, args, level_);
}

// Runs at scope exit, including unwinding, so each logged entry gets its leave line; results_ is
// empty unless SetResult ran.
TraceMethod::~TraceMethod()
{
    DebugLogger().LeaveMethodWithResult(sender_, method_, results_, level_);
}

// Replaces earlier results; only the last call reaches the destructor.
void TraceMethod::SetResult(DebugArgs results) { results_ = std::move(results); }
