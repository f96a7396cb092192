#pragma once

// What a process says when it ends without waiting for its threads (a close past its deadline, a
// lost display). A thread stuck in a sync may hold any lock of the loggers (the log file's, the
// debug log's, the event log's file lock) and its device may hold every sync queued behind it,
// so the last words take none of those locks and wait for no device: every line is written
// first, and the syncs come last, where a sync that never returns costs nothing already said.
// Where they go (the log file, the event log and whether the policies allow them) is read by
// PrepareLastWords, while nothing is stuck.

#include <string_view>

// Reads where the last words go: at start-up, before any end can need them. Again after a change
// of the log file or the policies.
void PrepareLastWords();
// Writes TEXT as an error line to the log file and as an error event to the event log, without
// waiting for anything; false when nothing was prepared or neither could be written.
[[nodiscard]] bool SayLastWords(std::string_view text) noexcept;
// Syncs what the last words wrote; may wait as long as the device does.
void SyncLastWords() noexcept;
