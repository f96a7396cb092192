#pragma once

// What a process says when it ends without waiting for its threads (a close past its deadline, a
// lost display). A thread stuck in a sync may hold any lock of the loggers (the log file's, the
// debug log's, the event log's file lock) and its device may hold every sync queued behind it,
// so the last words take none of those locks and wait for no device: every line is written
// first, and the syncs come last, where a sync that never returns costs nothing already said.
// Where they go (the log file, the event log and whether the policies allow them) is read by
// PrepareLastWords, while nothing is stuck.
//
// The stores themselves may lie on a device that stopped answering (a frozen file system): a
// thread that writes to them may never come back, and the process may be gone before it does. So
// what the next start must know is also said where no store's device can hold it, and first:
// on standard error, and in a small note in the user's runtime folder ($XDG_RUNTIME_DIR, which
// the system keeps in memory), which the next start reads and removes.

#include <functional>
#include <string_view>

// Reads where the last words go: at start-up, before any end can need them. Again after a change
// of the log file or the policies.
void PrepareLastWords();
// Writes TEXT as an error line to the log file and as an error event to the event log, without
// waiting for anything; false when nothing was prepared or neither could be written.
[[nodiscard]] bool SayLastWords(std::string_view text) noexcept;
// Syncs what the last words wrote; may wait as long as the device does.
void SyncLastWords() noexcept;

// Writes TEXT to standard error as it is, taking no lock and waiting for no store.
void SayOnStandardError(std::string_view text) noexcept;

// Replaces the note this process leaves in the runtime folder with TEXT; an empty TEXT removes
// it. Written whole (a temporary file of mode 0600, then a rename), never through a link, never
// synced (the folder is in memory). False when there is no runtime folder or it failed.
[[nodiscard]] bool LeaveNoteInRuntimeFolder(std::string_view text) noexcept;
// Hands every note an earlier process left to TAKE, oldest first; a note TAKE answers true for
// is removed, the others stay for the next start.
void TakeNotesLeftInRuntimeFolder(const std::function<bool(std::string_view text)>& take);
