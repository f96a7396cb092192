#pragma once

// A bound on every close: after a termination signal, and after the window was closed. The close
// waits for the threads it joins (the worker between two passes, a template listing at its next
// step); one that waits on something that never comes (a device or file system that does not
// answer) must not keep the program alive. Once the close has begun, the program has
// kSignalCloseDeadline to end on its own. Then it ends at once: the last words run (the stop
// report of a worker that has not written its own), for at most kLastWordsBound; the journals
// being given back are zeroed, for at most kJournalWipeBound; those the wipe could not be seen to
// finish are named on standard error at once and in the log and the event log for at most
// kJournalNamingBound, all of them together; and the process calls _exit with code 0, as on every
// way out. From the start of the close to that call: at most the four spans added up, one second,
// whatever a device does. The kernel still decides when the process is gone: a thread blocked in
// a call on a device that stopped answering keeps it until the device answers. Time is taken from
// the monotonic clock, so a change of the wall clock moves nothing.

#include <chrono>
#include <functional>
#include <string_view>

inline constexpr std::chrono::milliseconds kSignalCloseDeadline{700};
inline constexpr std::chrono::milliseconds kLastWordsBound{200};
inline constexpr std::chrono::milliseconds kJournalWipeBound{60};
inline constexpr std::chrono::milliseconds kJournalNamingBound{40};
static_assert(kSignalCloseDeadline + kLastWordsBound + kJournalWipeBound + kJournalNamingBound <=
              std::chrono::seconds(1));

// Starts the thread that keeps the deadline. LASTWORDS (may be empty) runs on a thread of its
// own once the deadline has passed; the end does not wait longer than LASTWORDSBOUND for it, nor
// longer than WIPEBOUND for the journal wipe after it, nor longer than NAMINGBOUND for naming the
// journals the wipe did not finish.
void SignalDeadlineStartup(std::chrono::milliseconds deadline = kSignalCloseDeadline,
                           std::function<void()> lastWords = {},
                           std::chrono::milliseconds lastWordsBound = kLastWordsBound,
                           std::chrono::milliseconds wipeBound = kJournalWipeBound,
                           std::chrono::milliseconds namingBound = kJournalNamingBound);
// Stops and joins it: the close is over.
void SignalDeadlineTeardown();

// Starts the count, from a signal handler: async-signal-safe. Without the thread it does nothing.
void StartSignalDeadline() noexcept;
// Starts the count for a close the window began (the user closed it), as a signal does. A count
// already started goes on, with what started it.
void StartWindowCloseDeadline() noexcept;

// Ends the process now, as a passed deadline does, for an end no close can follow (the display
// went away): WHY goes to standard error first, then the last words run within their bound and the
// close's (no close went before: the whole still stays within one second; WHY goes to the log file
// and the event log after them, as a store may not answer), then the journal wipe, and the exit
// code is 0.
[[noreturn]] void EndAtOnce(std::string_view why);
