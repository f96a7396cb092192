#pragma once

// What the shredder keeps in the user's settings from one run of the program to the next: the
// total of items shredded, and how many files its last stop left partly overwritten.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The stored total after adding ADDED to STORED (a negative stored value counts as 0), held at
// the largest value the store takes.
[[nodiscard]] std::int32_t ShreddedTotalPlus(std::int32_t stored, std::int64_t added);

// One worker's share of the stored figures. Its counts only grow, so each call adds what is new
// since the last stored one; a failed store is logged and tried again at the next call.
class TShredderTally {
public:
    TShredderTally() = default;
    // What it could not store leaves ShreddedNotStored with it.
    ~TShredderTally();
    TShredderTally(const TShredderTally&) = delete;
    TShredderTally& operator=(const TShredderTally&) = delete;

    // Adds the items shredded (SHREDDED: the worker's count so far) beyond those already added.
    void AddShredded(std::int32_t shredded);
    // The worker stops: adds as AddShredded does and, when PARTLY files were left partly
    // overwritten, records their number for the next start, and their names (PARTLYNAMES, work
    // items) beside those the results page has not shown yet.
    void StoreAtStop(std::int32_t shredded, std::int32_t partly, const std::vector<std::string>& partlyNames = {});
    // The items shredded already added to the stored total. Read without the lock, which a store
    // stuck in its sync may hold.
    [[nodiscard]] std::int32_t Added() const { return added_.load(); }

private:
    std::mutex lock_;
    std::atomic<std::int32_t> added_{0};
    std::int32_t notStored_ = 0; // this worker's share of ShreddedNotStored
};

// Items shredded in this run that the store has not taken yet (its settings cannot be written), so
// the page that shows the total can show them too and say that they are not saved; 0 when none.
[[nodiscard]] std::int32_t ShreddedNotStored();

// The figures of an end that cannot wait for the settings store (whose sync may queue behind a
// stuck one): a small file beside the settings, added to the settings at the next start. Adds
// SHREDDED items to the total and PARTLY files to those left partly overwritten (PARTLYNAMES, work
// items, for the next results page), to what an earlier call left; writes without waiting for the
// device. False when it could not be written.
[[nodiscard]] bool LeaveFiguresForNextStart(std::int32_t shredded, std::int32_t partly,
                                            const std::vector<std::string>& partlyNames = {}) noexcept;
// Syncs the file LeaveFiguresForNextStart wrote; may wait as long as the device does.
void SyncFiguresLeft() noexcept;
// Adds the figures a past end left to the stored ones and removes them (kept when the settings
// could not be written). TakePartlyOverwrittenAtLastStop does this first.
void FoldFiguresLeftByLastEnd();
// The file those figures go to, in place of the one beside the settings; empty restores it.
void SetFiguresLeftFileForTesting(std::string file);

// The number the last stop recorded (0 when none), cleared as it is read, so it is told once.
// Figures a past end left for the next start are added first.
[[nodiscard]] std::int32_t TakePartlyOverwrittenAtLastStop();

// The work items stops left partly overwritten that the results page has not shown yet, in order.
[[nodiscard]] std::vector<std::string> PartlyOverwrittenFilesToSee();
// The results page showed them: forgotten.
void PartlyOverwrittenFilesSeen();
