#pragma once

// What the shredder keeps in the user's settings from one run of the program to the next: the
// total of items shredded, and how many files its last stop left partly overwritten.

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

private:
    std::mutex lock_;
    std::int32_t added_ = 0;
    std::int32_t notStored_ = 0; // this worker's share of ShreddedNotStored
};

// Items shredded in this run that the store has not taken yet (its settings cannot be written), so
// the page that shows the total can show them too and say that they are not saved; 0 when none.
[[nodiscard]] std::int32_t ShreddedNotStored();

// The number the last stop recorded (0 when none), cleared as it is read, so it is told once.
[[nodiscard]] std::int32_t TakePartlyOverwrittenAtLastStop();

// The work items stops left partly overwritten that the results page has not shown yet, in order.
[[nodiscard]] std::vector<std::string> PartlyOverwrittenFilesToSee();
// The results page showed them: forgotten.
void PartlyOverwrittenFilesSeen();
