#pragma once

// What the shredder keeps in the user's settings from one run of the program to the next: the
// total of items shredded, and how many files its last stop left partly overwritten.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <string>
#include <vector>

// The stored total after adding ADDED to STORED (a negative stored value counts as 0), held at
// the largest value the store takes.
[[nodiscard]] std::int32_t ShreddedTotalPlus(std::int32_t stored, std::int64_t added);

// One worker's share of the stored figures. Its counts only grow, so each call hands over what is
// new since the last one. The total reaches the settings on a thread of the tally's own, a few
// times a second at most, so a store waiting for its device never holds the worker; a failed store
// is logged and tried again with the next items.
class TShredderTally {
public:
    TShredderTally();
    // Stores what is still on its way (waiting for the store); what could not be stored leaves
    // ShreddedNotStored with it.
    ~TShredderTally();
    TShredderTally(const TShredderTally&) = delete;
    TShredderTally& operator=(const TShredderTally&) = delete;

    // Hands over the items shredded (SHREDDED: the worker's count so far) beyond those already
    // handed over; returns without waiting for the store.
    void AddShredded(std::int32_t shredded);
    // The worker stops: stores as AddShredded does, waiting until every item is in the store, and,
    // when PARTLY files were left partly overwritten, records their number for the next start,
    // and their names (PARTLYNAMES, work items) beside those the results page has not shown yet.
    void StoreAtStop(std::int32_t shredded, std::int32_t partly, const std::vector<std::string>& partlyNames = {});
    // The items shredded already in the stored total. Read without waiting for a store.
    [[nodiscard]] std::int32_t Added() const { return added_.load(); }

private:
    void StoreWhileRunning(std::stop_token stop);
    // Stores every item on its way; false when the settings did not take them.
    bool StoreOnTheWay();

    std::int32_t handedOver_ = 0; // guarded by the figures' lock, as are the two below
    std::int32_t waiting_ = 0;    // handed over, not tried yet
    std::int32_t notStored_ = 0;  // this worker's share of ShreddedNotStored
    std::atomic<std::int32_t> added_{0};
    std::condition_variable_any wake_;
    // Last: it stops and is joined before the counts above go.
    std::jthread storing_;
};

// The stored total as the window shows it: what the settings hold and the items the workers
// counted that are not in it yet; NotStored of those, the ones the settings could not take.
struct TShreddedTotalToShow {
    std::int32_t Total = 0;
    std::int32_t NotStored = 0;
};
[[nodiscard]] TShreddedTotalToShow ShreddedTotalToShow();
// Whether items counted by a worker are waiting for the store or being stored (the shown total
// then changes as they arrive, or fail to).
[[nodiscard]] bool ShreddedOnTheWay();

// Items shredded in this run that the store has not taken yet (its settings cannot be written), so
// the page that shows the total can show them too and say that they are not saved; 0 when none.
[[nodiscard]] std::int32_t ShreddedNotStored();

// The figures of an end that cannot wait for the settings store (whose sync may queue behind a
// stuck one), left in the figures file (foundation/settings/FiguresLeft) for the next start: adds
// SHREDDED items to the total and PARTLY files to those left partly overwritten (PARTLYNAMES, work
// items, for the next results page), to what an earlier call left; writes without waiting for the
// device (SyncFiguresLeft does, as the end's last step). The file is replaced whole, so an end cut
// short in the write leaves the earlier figures. False when it could not be written.
[[nodiscard]] bool LeaveFiguresForNextStart(std::int32_t shredded, std::int32_t partly,
                                            const std::vector<std::string>& partlyNames = {}) noexcept;
// At start, before a worker stores: reads the figures the last end left and adds them to the
// stored ones, then removes them (kept when the settings could not be written).
void FoldFiguresLeftByLastEnd();

// The number the last stop recorded (0 when none), cleared as it is read, so it is told once; the
// figures an end left count once FoldFiguresLeftByLastEnd has added them.
[[nodiscard]] std::int32_t TakePartlyOverwrittenAtLastStop();

// The work items stops left partly overwritten that the results page has not shown yet, in order.
[[nodiscard]] std::vector<std::string> PartlyOverwrittenFilesToSee();
// The results page showed them: forgotten.
void PartlyOverwrittenFilesSeen();
