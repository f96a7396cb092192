#pragma once

// A bound on the orderly close after a termination signal. The close waits for the threads it
// joins (the worker between two passes, a template listing at its next step); one that waits on
// something that never comes (a device or file system that does not answer) must not keep the
// program alive. Once a signal has asked for the close, the program has kSignalCloseDeadline to
// end on its own. Then the last words run (the stop report of a worker that has not written its
// own), for at most kLastWordsBound, and the program ends at once, with exit code 0 as on every
// way out. Both spans together stay below a second. Time is taken from the monotonic clock, so
// a change of the wall clock moves nothing.

#include <chrono>
#include <functional>

inline constexpr std::chrono::milliseconds kSignalCloseDeadline{700};
inline constexpr std::chrono::milliseconds kLastWordsBound{200};

// Starts the thread that keeps the deadline. LASTWORDS (may be empty) runs on a thread of its
// own once the deadline has passed; the end does not wait longer than LASTWORDSBOUND for it.
void SignalDeadlineStartup(std::chrono::milliseconds deadline = kSignalCloseDeadline,
                           std::function<void()> lastWords = {},
                           std::chrono::milliseconds lastWordsBound = kLastWordsBound);
// Stops and joins it: the close is over.
void SignalDeadlineTeardown();

// Starts the count, from a signal handler: async-signal-safe. Without the thread it does nothing.
void StartSignalDeadline() noexcept;
