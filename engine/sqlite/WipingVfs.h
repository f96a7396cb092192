#pragma once

// An SQLite file layer over the system's own that never hands a stretch of file back to the file
// system with its old bytes in it: before a journal, write-ahead log or temporary file is deleted,
// before any file is truncated, and before a temporary file is closed, the bytes that go are
// overwritten with zeros and synced. Rows a connection deletes therefore leave no copy in blocks
// the file system frees, whichever journal mode the database uses.
//
// A connection's temporary files (the copy a rebuild makes, sorts and statement journals that
// spill) are the layer's own: nameless files, mode 0600, in the folder of the database the thread
// opened last, so they share its file system and stay out of memory and of shared temporary
// folders; they are zeroed and synced like the rest before they are closed or cut short. A
// FIFO, socket, device, folder or link where the database or a file beside it belongs is never
// opened: the open fails at once instead of waiting for a writer that never comes.
//
// Zeros, one pass: the same as SQLite's own secure deletion does to the database pages. The first
// bytes of a file go first and are synced on their own, so a crash in the middle never leaves a
// half-zeroed journal that still looks like one to roll back: the header reads as "no journal".

#include <cstdint>
#include <string>

// The name to open databases with (registered on first call; thread-safe).
const char* WipingVfsName();

// What the file layer did on the calling thread while a TWipeRecord lived there.
struct TWipeTally {
    std::int64_t BytesWiped = 0;
    int Failures = 0;
    // The first failure: the step, the file and the system's reason.
    std::string FirstFailure;
};

// Collects the tally of the calling thread's file layer work for as long as it lives. Records nest:
// the innermost one collects.
class TWipeRecord {
public:
    TWipeRecord();
    ~TWipeRecord();
    TWipeRecord(const TWipeRecord&) = delete;
    TWipeRecord& operator=(const TWipeRecord&) = delete;

    const TWipeTally& Tally() const { return tally_; }

private:
    TWipeTally tally_;
    TWipeTally* outer_;
};
