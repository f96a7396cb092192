#pragma once

// A bound on the orderly close after a termination signal. The close waits for the threads it
// joins (the worker between two passes, a template listing at its next step); one that waits on
// something that never comes (a device or file system that does not answer) must not keep the
// program alive. Once a signal has asked for the close, the program has kSignalCloseDeadline to
// end on its own; then it ends at once, with exit code 0 as on every way out.

#include <chrono>

inline constexpr std::chrono::milliseconds kSignalCloseDeadline{750};

// Starts the thread that keeps the deadline.
void SignalDeadlineStartup(std::chrono::milliseconds deadline = kSignalCloseDeadline);
// Stops and joins it: the close is over.
void SignalDeadlineTeardown();

// Starts the count, from a signal handler: async-signal-safe. Without the thread it does nothing.
void StartSignalDeadline() noexcept;
