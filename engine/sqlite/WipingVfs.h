#pragma once

// An SQLite file layer over the system's own that never hands a stretch of file back to the file
// system with its old bytes in it: before a journal, write-ahead log or temporary file is deleted,
// before any file is truncated, and before a temporary file is closed, the bytes that go are
// overwritten with zeros and synced. Rows a connection deletes therefore leave no copy in blocks
// the file system frees, whichever journal mode the database uses.
//
// A connection's temporary files (the copy a rebuild makes, sorts and statement journals that
// spill) are the layer's own: nameless files, mode 0600, in the folder of that connection's
// database, so they share its file system and stay out of memory and of shared temporary
// folders; they are zeroed and synced like the rest before they are closed or cut short. A
// FIFO, socket, device, folder or link where the database or a file beside it belongs is never
// opened: the open fails at once instead of waiting for a writer that never comes.
//
// Zeros, one pass: the same as SQLite's own secure deletion does to the database pages. The first
// bytes of a file go first and are synced on their own, so a crash in the middle never leaves a
// half-zeroed journal that still looks like one to roll back: the header reads as "no journal".
// A rollback journal's records, which hold what the transaction removed, go even before its
// header, in an order that is sound at every moment, so no end of the program, at any moment,
// leaves a journal that holds removed rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The layer for one connection to the database ADATABASE, registered under a name of its own while
// the object lives: its temporary files go beside that database. Open the connection with Name()
// and close it before the layer goes.
class TWipingLayer {
public:
    explicit TWipingLayer(const std::string& ADatabase);
    ~TWipingLayer();
    TWipingLayer(const TWipingLayer&) = delete;
    TWipingLayer& operator=(const TWipingLayer&) = delete;

    const char* Name() const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// For the program's last moment, when it cannot wait for the layer (a signal's deadline): zeroes
// every journal the layer is giving back right now, header first, then syncs them. Takes no lock
// another thread may hold, so it may run while another thread is stuck anywhere; a sync the device
// does not answer holds it (the end bounds it).
void WipeJournalsBeingReleased() noexcept;
// The journals being given back right now: for an end that could not wait for their wipe to name
// them.
[[nodiscard]] std::vector<std::string> JournalsBeingReleased();

// Marks the calling thread's commit for as long as it lives: when the layer begins to give the main
// journal back meanwhile after the database was synced, the commit is on the device, and the
// thread's commit observer is told. A commit that fails and rolls back gives the journal back too
// (after playing it back, or before the database was written): the observer is not told then.
class TCommitWatch {
public:
    TCommitWatch();
    ~TCommitWatch();
    TCommitWatch(const TCommitWatch&) = delete;
    TCommitWatch& operator=(const TCommitWatch&) = delete;

private:
    bool outer_;
};
// Who hears of the calling thread's commits reaching the device (a worker's stop record); empty:
// nobody.
void SetCommitObserverOfThisThread(std::function<void()> AObserver);

// Called before each write or sync with which the layer gives bytes back, so a test can end the
// process at that very moment. Empty: nothing.
void SetWipeStepHookForTesting(std::function<void()> AHook);
// Told the descriptor of every temporary file the layer makes, so a test can see where it lies.
void SetTemporaryFileObserverForTesting(std::function<void(int AFd)> AObserver);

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
