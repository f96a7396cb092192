#pragma once

// The results page: every work item processed in this run, grouped by how it ended. A failed item
// also says why it failed (the step and the system's reason), so the user knows what is still on
// the disk.

#include "engine/Korvex3.Shredder.Queue.h"

#include <string>
#include <string_view>
#include <vector>

// --- what the page shows, apart from any widget ---

enum class TResultCategory { Queued, Failed, Shredded };

struct TResultRow {
    std::string Item;
    TResultCategory Category = TResultCategory::Failed;
    std::string Reason; // failed items only; may be empty
    bool operator==(const TResultRow&) const = default;
};

// One status line: the item is the text before the last "=" (items may hold "=" themselves, the
// status is what follows); "0" is queued, "1" shredded, anything else failed. A line without "="
// is shown whole as a failed item, so nothing processed ever disappears from the page.
[[nodiscard]] TResultRow CategoriseResultLine(std::string_view line);
[[nodiscard]] std::vector<TResultRow> ResultRowsFromLines(const std::vector<std::string>& lines);
// The queue's own records, which keep items with line breaks whole and carry the reasons.
[[nodiscard]] std::vector<TResultRow> ResultRowsFromEntries(const std::vector<TShredStatusEntry>& entries);

// The text lines of TEXT (each ended by "\n", the last one maybe not); no empty last line.
[[nodiscard]] std::vector<std::string> TextLines(std::string_view text);

// The status cell: "queued", "shredded" or "failed", the last followed by the reason when known.
[[nodiscard]] std::string ResultStatusText(const TResultRow& row);
