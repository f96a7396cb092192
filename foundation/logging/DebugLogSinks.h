#pragma once

// The debug log's sink registry: text sinks get each finished line, structured sinks get the parts
// of each entry. Sinks run on the writing thread while the write lock is held, so a sink must never
// wait for another thread that might itself be writing a line (post to the UI thread, never wait).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/logging/DebugLog.h"

using TDebugLogLineHandler = std::function<void(const std::string& ALine)>;
// A text sink that can take a run of lines written together in one call (see
// TDebugLogger::LogVarStrings), so it can, say, write them to a file at once.
using TDebugLogLinesHandler = std::function<void(const std::vector<std::string>& ALines)>;
using TDebugLogDataHandler = std::function<void(TDebugDirection ADirection, TDebugType AType,
                                                const TraceSender* AObject, const std::string& AText,
                                                const DebugArgs& AArgs)>;

// Identifies one registration; 0 is never handed out.
using TDebugLogHandlerId = std::uint64_t;

// Appends a sink; the answer removes it again.
TDebugLogHandlerId AddDebugLogTextHandler(TDebugLogLineHandler handler);
// A text sink that takes runs of lines in one call through LINESHANDLER, single lines through HANDLER.
TDebugLogHandlerId AddDebugLogTextHandler(TDebugLogLineHandler handler, TDebugLogLinesHandler linesHandler);
TDebugLogHandlerId AddDebugLogStructuredHandler(TDebugLogDataHandler handler);
// Removing an id that is not registered changes nothing. Once these return, the sink is not called
// again (except by a dispatch already running on the calling thread).
void RemoveDebugLogTextHandler(TDebugLogHandlerId id);
void RemoveDebugLogStructuredHandler(TDebugLogHandlerId id);

// Whether any structured sink is registered, so a writer can skip making the parts.
[[nodiscard]] bool HasDebugLogStructuredHandlers();

// Call every registered sink of the kind, in registration order, on the calling thread. A sink that
// throws ends the dispatch; the exception reaches the caller with the lock released.
void DispatchDebugLogLine(const std::string& line);
// Every text sink gets LINES, in registration order: in one call when it takes runs, otherwise one
// line after the other.
void DispatchDebugLogLines(const std::vector<std::string>& lines);
void DispatchDebugLogData(TDebugDirection direction, TDebugType type, const TraceSender* sender,
                          const std::string& text, const DebugArgs& args);

// The write lock, held from building a line to the end of its dispatch. Recursive, so a sink may
// write into the debug log again from the same thread.
std::recursive_mutex& DebugLogWriteLock();

// A registration that removes its sink when it goes out of scope.
class TDebugLogHandlerRegistration {
public:
    TDebugLogHandlerRegistration() = default;
    static TDebugLogHandlerRegistration Text(TDebugLogLineHandler handler);
    static TDebugLogHandlerRegistration Text(TDebugLogLineHandler handler, TDebugLogLinesHandler linesHandler);
    static TDebugLogHandlerRegistration Structured(TDebugLogDataHandler handler);
    ~TDebugLogHandlerRegistration();
    TDebugLogHandlerRegistration(TDebugLogHandlerRegistration&& other) noexcept;
    TDebugLogHandlerRegistration& operator=(TDebugLogHandlerRegistration&& other) noexcept;
    TDebugLogHandlerRegistration(const TDebugLogHandlerRegistration&) = delete;
    TDebugLogHandlerRegistration& operator=(const TDebugLogHandlerRegistration&) = delete;

    void Reset();

private:
    enum class Kind : std::uint8_t { none, text, structured };
    TDebugLogHandlerRegistration(Kind kind, TDebugLogHandlerId id) : kind_(kind), id_(id) {}
    Kind kind_ = Kind::none;
    TDebugLogHandlerId id_ = 0;
};

// Start-up and tear-down steps of the registry.
void DebugLogConstsStartup();
void DebugLogConstsTeardown();
