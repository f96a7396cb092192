#pragma once

// The button bar: the animated strip at the bottom of the main window with the main items, their
// sub-items, and the page view (caption with Home, Apply and Close). The height and keyboard rules
// are pure functions so tables can test them.

#include <cstdint>

// Modes of the bar.
inline constexpr std::int32_t kButtonBarCollapsed = 0;
inline constexpr std::int32_t kButtonBarExpanded = 1;
inline constexpr std::int32_t kButtonBarSubItems = 2;
inline constexpr std::int32_t kButtonBarPageView = 3;

// Rows of sub-items shown for an opened item with SUBCOUNT sub-items. A zero MAXPERROW (possible
// from a style file) counts as 1.
int ButtonBarSubItemRows(bool multiRow, bool openedValid, int subCount, int maxPerRow);
// Height of the bar in MODE from the scaled collapsed, expanded and row heights.
int ButtonBarModeHeight(std::int32_t mode, int collapsed, int expanded, int rowHeight, int subRows);
// Vertical offset of the content while the height animates; REMAINING is the remaining share of
// the animation (1 at its start, 0 at its end).
int ButtonBarAnimationOffset(double remaining, std::int32_t mode, int delta);

// The keyboard state the bar's key table reads and writes.
struct TButtonBarKeyState {
    std::int32_t Mode = kButtonBarCollapsed;
    std::int32_t FocusLevel = 0;
    std::int32_t SelectedIndex = 0;
    std::int32_t SelectedSubIndex = -1;
    std::int32_t OpenedIndex = -1;
    int MainCount = 0;
    int SubCount = 0;
    bool CloseFocused = false;
    bool JumperFocused = false;
    bool operator==(const TButtonBarKeyState&) const = default;
};

enum class TButtonBarKeyOutcome {
    Ignored,    // not consumed, not logged
    Logged,     // not consumed; the key code goes to the debug log
    Consumed,
    Collapse,   // consumed; the bar collapses
};

// Applies a key press (a Qt key code) to STATE and says what the bar does with it.
TButtonBarKeyOutcome ButtonBarKeyDown(TButtonBarKeyState& state, int key);
