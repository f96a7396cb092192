#pragma once

// A bound on the orderly close after a termination signal. The close waits for the threads it
// joins (the worker between two passes, a template listing at its next step); one that waits on
// something that never comes (a device or file system that does not answer) must not keep the
// program alive. Once a signal has asked for the close, the program has kSignalCloseDeadline to
// end on its own. Then it ends at once: the last words run (the stop report of a worker that has
// not written its own), for at most kLastWordsBound, the journals being given back are zeroed, for
// at most kJournalWipeBound (those it could not finish are named), and the process ends with exit
// code 0 as on every way out, whatever a device does. All spans together stay below a second.
// Time is taken from the monotonic clock, so a change of the wall clock moves nothing.

#include <chrono>
#include <functional>
#include <string_view>

inline constexpr std::chrono::milliseconds kSignalCloseDeadline{700};
inline constexpr std::chrono::milliseconds kLastWordsBound{200};
inline constexpr std::chrono::milliseconds kJournalWipeBound{80};

// Starts the thread that keeps the deadline. LASTWORDS (may be empty) runs on a thread of its
// own once the deadline has passed; the end does not wait longer than LASTWORDSBOUND for it, nor
// longer than WIPEBOUND for the journal wipe after it.
void SignalDeadlineStartup(std::chrono::milliseconds deadline = kSignalCloseDeadline,
                           std::function<void()> lastWords = {},
                           std::chrono::milliseconds lastWordsBound = kLastWordsBound,
                           std::chrono::milliseconds wipeBound = kJournalWipeBound);
// Stops and joins it: the close is over.
void SignalDeadlineTeardown();

// Starts the count, from a signal handler: async-signal-safe. Without the thread it does nothing.
void StartSignalDeadline() noexcept;

// Ends the process now, as a passed deadline does, for an end no close can follow (the display
// went away): WHY goes to the log file and the event log first, then the last words and the
// journal wipe run within their bounds, and the exit code is 0.
[[noreturn]] void EndAtOnce(std::string_view why);
