/*
 * Pure helpers for the button bar: the sub-item row count feeds the height of the bar in each
 * mode, and the animation offset eases the content while that height changes. The key handler
 * edits a TButtonBarKeyState in place and returns what the bar should do with the key. In page
 * view only Escape, Left and Right act, and Left and Right toggle between two focus flags.
 * Otherwise Left and Right step the selection on the focused level, and Up and Down move focus
 * between main items and sub-items, only in sub-item mode.
 */
#include "controls/Korvex.PravelUI.Controls.ButtonBar.h"

#include "controls/DesignUnits.h"

#include <Qt>

#include <algorithm>
#include <cmath>

int ButtonBarSubItemRows(bool multiRow, bool openedValid, int subCount, int maxPerRow)
{
    if (!multiRow || !openedValid)
        return 1;
    // Ceiling division: 5 sub-items at 3 per row give 4 / 3 + 1 = 2 rows. A subCount of 0 gives -1
    // / 3 + 1 = 1, because integer division truncates toward zero.
    return (subCount - 1) / std::max(1, maxPerRow) + 1;
}

int ButtonBarModeHeight(std::int32_t mode, int collapsed, int expanded, int rowHeight, int subRows)
{
    switch (mode) {
    case kButtonBarExpanded: return expanded;
    // The expanded height counts twice, plus one row height for each sub-item row after the first:
    // expanded 60, row 40 and 2 rows give 160.
    case kButtonBarSubItems: return 2 * expanded + (subRows - 1) * rowHeight;
    default: return collapsed;
    }
}

int ButtonBarAnimationOffset(double remaining, std::int32_t mode, int delta)
{
    // Collapsing uses the elapsed share and the other modes use the remaining share. The square
    // root keeps the offset large until late: expanding with remaining 0.25 and delta 40 gives
    // sqrt(0.25) * 40 = 20. The abs makes the sign of delta irrelevant.
    const double share = mode == kButtonBarCollapsed ? 1.0 - remaining : remaining;
    return std::abs(N(std::sqrt(share) * delta));
}

namespace {

// One step left (-1) or right (+1) through COUNT entries, wrapping; nothing to step through leaves
// the index alone.
void Step(std::int32_t& index, int count, int direction)
{
    if (count <= 0)
        return;
    index += direction;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
}

TButtonBarKeyOutcome PageViewKey(TButtonBarKeyState& s, int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return TButtonBarKeyOutcome::Collapse;
    case Qt::Key_Left:
        // After Left exactly one flag is set: the jumper if the close button had focus, else the
        // close button. Right mirrors this.
        s.JumperFocused = s.CloseFocused;
        s.CloseFocused = !s.JumperFocused;
        return TButtonBarKeyOutcome::Consumed;
    case Qt::Key_Right:
        s.CloseFocused = s.JumperFocused;
        s.JumperFocused = !s.CloseFocused;
        return TButtonBarKeyOutcome::Consumed;
    default:
        return TButtonBarKeyOutcome::Logged;
    }
}

} // namespace

TButtonBarKeyOutcome ButtonBarKeyDown(TButtonBarKeyState& s, int key)
{
    if (s.Mode == kButtonBarPageView)
        return PageViewKey(s, key);
    switch (key) {
    case Qt::Key_Escape:
        return TButtonBarKeyOutcome::Collapse;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = key == Qt::Key_Left ? -1 : 1;
        // A non-zero FocusLevel means the sub-item row has focus, so only that index moves.
        if (s.FocusLevel != 0)
            Step(s.SelectedSubIndex, s.SubCount, direction);
        else
            Step(s.SelectedIndex, s.MainCount, direction);
        return TButtonBarKeyOutcome::Consumed;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (s.Mode != kButtonBarSubItems)
            return TButtonBarKeyOutcome::Ignored;
        // Up from the main level enters the sub-items at the first one, and Down from the
        // sub-items returns to the opened main item. Up on sub-items or Down on the main level is
        // consumed without any change.
        if (key == Qt::Key_Up && s.FocusLevel == 0) {
            s.FocusLevel = 1;
            s.SelectedIndex = -1;
            s.SelectedSubIndex = 0;
        } else if (key == Qt::Key_Down && s.FocusLevel != 0) {
            s.FocusLevel = 0;
            s.SelectedSubIndex = -1;
            s.SelectedIndex = s.OpenedIndex;
        }
        return TButtonBarKeyOutcome::Consumed;
    default:
        return TButtonBarKeyOutcome::Logged;
    }
}
