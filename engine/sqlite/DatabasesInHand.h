#pragma once

// The databases whose rows the cleaner deleted and committed but has not rebuilt yet, kept in a
// small file beside the settings so that an end in between (a stop, a kill, a power cut) is known
// to the next start: until the rebuild, the database's free pages, and a journal or write-ahead log
// the end left, may still hold the removed rows. A database goes in before its commit and out after
// its rebuild; the next start finishes those still named and looks nowhere else.
//
// The file is written whole every time (a temporary file, synced, renamed over it), so an end in
// the middle of a write leaves the earlier list, never a torn one.

#include <string>
#include <vector>

// Names ADATABASE as in hand. False when the record could not be written (the error is logged).
[[nodiscard]] bool NoteDatabaseInHand(const std::string& ADatabase);
// ADATABASE is rebuilt, or was never changed: forgotten. False when the record could not be written.
[[nodiscard]] bool ForgetDatabaseInHand(const std::string& ADatabase);
// The databases named now, in the order they were named.
[[nodiscard]] std::vector<std::string> DatabasesInHand();

// The record's file, in place of the one beside the settings; empty restores it.
void SetDatabasesInHandFileForTesting(std::string AFile);
