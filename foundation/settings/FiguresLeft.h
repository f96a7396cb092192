#pragma once

// The figures an end leaves for the next start, in a small file beside the settings: an end that
// cannot wait for the settings store (whose sync may queue behind a stuck one) writes them here,
// and the next start adds them to the stored ones. The file is replaced whole, so only figures
// written to the end are ever read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct TFiguresLeft {
    std::int32_t Shredded = 0;
    std::int32_t Partly = 0;
    // Printable names joined by tabs, as the settings keep them.
    std::string PartlyNames;
};

// The figures in the file (none when there is no file, or only part of one).
[[nodiscard]] TFiguresLeft ReadFiguresLeft();
// Replaces the file with FIGURES: written to a temporary file beside it that then takes its place,
// so an end cut short in the write leaves the earlier figures. Does not wait for the device
// (SyncFiguresLeft does, as the end's last step). False when it could not be written.
[[nodiscard]] bool WriteFiguresLeft(const TFiguresLeft& figures);
// Syncs the file WriteFiguresLeft put in place and its folder; may wait as long as the device does.
void SyncFiguresLeft() noexcept;
// At start: the figures the last end left (nullopt when it left none), the temporary file of a
// write it did not finish removed.
[[nodiscard]] std::optional<TFiguresLeft> FiguresLeftByLastEnd();
// The figures are in the stored ones: the file goes.
void RemoveFiguresLeft();

// The file those figures go to, in place of the one beside the settings; empty restores it.
void SetFiguresLeftFileForTesting(std::string file);
// The file's temporary twin, where a write goes before it takes the file's place.
[[nodiscard]] std::string TemporaryFiguresLeftFile();
// Writes the figures file's text in place of a plain write (a test cuts it short); empty restores it.
void SetFiguresWriteForTesting(std::function<bool(int fd, std::string_view text)> write);
