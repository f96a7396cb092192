#pragma once

// A rollback journal that a writer left behind when it crashed mid-transaction ("hot"), read
// without writing a byte: the database as SQLite's rollback would leave it, served from the
// journal's saved pages over the database file. Before the journal is invalidated the transaction
// has not committed, so a valid journal always describes the last committed state, whether its
// writer crashed or still runs.

#include "platform/PosixFile.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TRolledBackJournal {
public:
    TRolledBackJournal(platform::UniqueFd AJournal, std::int64_t APageSize, std::int64_t ADatabasePages,
                       std::map<std::int64_t, std::int64_t> APages);

    // The database's size after the rollback.
    std::int64_t DatabaseBytes() const { return pageSize_ * databasePages_; }
    // Lays the saved pages over AAmount bytes at AOffset that were read from the database file with
    // the SQLite result ARealResult (SQLITE_OK or a short read); the SQLite result of the whole read.
    int Read(unsigned char* AData, int AAmount, std::int64_t AOffset, int ARealResult) const;
    std::size_t SavedPages() const { return pages_.size(); }

private:
    platform::UniqueFd journal_;
    std::int64_t pageSize_;
    std::int64_t databasePages_;
    // Page number (from 1) to the offset of its saved bytes in the journal.
    std::map<std::int64_t, std::int64_t> pages_;
};

struct TJournalReading {
    // Empty when there is nothing to roll back (no journal, or one that is not hot).
    std::unique_ptr<TRolledBackJournal> Journal;
    // Why a journal that is there could not be read: the step, the file and the system's reason.
    std::string Problem;
};

// Reads the rollback journal AJOURNAL of the database ADATABASE exactly as SQLite's own rollback
// would: the same tests decide whether it is hot, which segments and records count, whether a
// super-journal it names still stands, and where the database ends. Never blocks: a FIFO or other
// file that is not a regular one is a problem, not a wait.
[[nodiscard]] TJournalReading ReadHotJournal(const std::string& ADatabase, const std::string& AJournal);
