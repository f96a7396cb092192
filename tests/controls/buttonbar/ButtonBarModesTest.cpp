/*
 * Tests the button bar's pure helpers with no widget involved: the height of each mode given how
 * many rows of sub-items are open, the offset of the expand and collapse animation, and the
 * keyboard state machine. ButtonBarSubItemRows supplies the row count that ButtonBarModeHeight
 * takes. ButtonBarKeyDown takes a TButtonBarKeyState by reference, changes it in place, and
 * returns what the bar should do with the key.
 */
#include "controls/buttonbar/ButtonBar.h"

#include <gtest/gtest.h>

#include <Qt>

#include <array>

namespace {

// With 52, 161 and 131 and six items per row, modes 0 and 3 give 52, mode 1 gives 161, and mode 2
// gives 2 * 161 plus 131 for each sub-item row after the first. Seven sub-items need two rows: 322
// + 131 = 453.
TEST(ButtonBarModeTest, ModeHeightCountsSubItemRows)
{
    struct Case {
        int mode;
        bool multiRow, openedValid;
        int subCount, height;
    };
    constexpr std::array cases{
        Case{0, true, true, 7, 52},
        Case{1, true, true, 7, 161},
        Case{2, true, true, 7, 2 * 161 + 131},   // 7 sub-items over 6 per row: two rows
        Case{2, true, true, 6, 2 * 161},
        Case{2, true, true, 0, 2 * 161},         // no sub-items: one row
        Case{2, false, true, 12, 2 * 161},       // single row whatever the count
        Case{2, true, false, 12, 2 * 161},       // nothing opened
        Case{3, true, true, 7, 52},
    };
    for (const auto& c : cases) {
        // Rows exceed 1 only when the sub-menu is multi-row and an item is opened, as the last
        // mode-2 cases show.
        const int rows = ButtonBarSubItemRows(c.multiRow, c.openedValid, c.subCount, 6);
        EXPECT_EQ(ButtonBarModeHeight(c.mode, 52, 161, 131, rows), c.height)
            << c.mode << " " << c.subCount;
    }
}

// The offset is delta times the square root of a share. Expanding modes 1 and 3 use the remaining
// share; collapsing mode 0 uses the elapsed share and drops the sign. With 0.25 remaining and
// delta 109: sqrt 0.25 = 0.5, 109 * 0.5 = 54.5, which gives 54. Collapsing with 0.75 remaining has
// 0.25 elapsed and also gives 54.
TEST(ButtonBarModeTest, AnimationOffsetEasesBySquareRoot)
{
    struct Case {
        double remaining;
        int mode, delta, offset;
    };
    constexpr std::array cases{
        Case{1.0, 1, 109, 109},    // expanding starts with the whole delta...
        Case{0.25, 1, 109, 54},    // ...N(54.5) = 54 (halves to even)...
        Case{0.0, 1, 109, 0},      // ...and ends at rest
        Case{0.25, 3, 109, 54},
        Case{1.0, 0, -109, 0},     // collapsing starts at rest...
        Case{0.75, 0, -109, 54},   // ...uses the elapsed share, and is never negative
        Case{0.0, 0, -109, 109},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonBarAnimationOffset(c.remaining, c.mode, c.delta), c.offset)
            << c.remaining << " mode " << c.mode;
}

// Each case runs one key on a copy of its start state, then checks the outcome and the whole state
// after. The with helper copies a state and applies a change, so expected states read as the start
// plus a difference.
TEST(ButtonBarModeTest, KeyTable)
{
    struct Case {
        const char* name;
        TButtonBarKeyState before;
        int key;
        TButtonBarKeyOutcome outcome;
        TButtonBarKeyState after;
    };
    using O = TButtonBarKeyOutcome;
    // three: expanded (mode 1) with three items and the first selected.
    const TButtonBarKeyState three{.Mode = 1, .SelectedIndex = 0, .MainCount = 3};
    // sub: mode 2 with item 1 opened and four sub-items; inSub is the same bar with focus on the
    // sub-item row, main selection cleared to -1 and the first sub-item selected.
    const TButtonBarKeyState sub{.Mode = 2, .SelectedIndex = 1, .OpenedIndex = 1, .MainCount = 3, .SubCount = 4};
    const TButtonBarKeyState inSub{.Mode = 2, .FocusLevel = 1, .SelectedIndex = -1, .SelectedSubIndex = 0,
                                   .OpenedIndex = 1, .MainCount = 3, .SubCount = 4};
    // page: mode 3 with everything else defaulted, so nothing is focused; the cases that clear
    // JumperShown or CloseShown show both are shown by default.
    const TButtonBarKeyState page{.Mode = 3, .MainCount = 3};
    // A page with all four parts (the jumper, Home, Apply, Back), the jumper focused.
    const TButtonBarKeyState settings{
        .Mode = 3, .MainCount = 3, .JumperFocused = true, .ApplyShown = true, .HomeShown = true};
    auto with = [](TButtonBarKeyState s, auto change) { change(s); return s; };
    // Page-view focus, as the cases lay it out, cycles jumper, Home, Apply, Close in both
    // directions and skips hidden parts. From nothing focused, left takes the last part and right
    // the first; with nothing focusable the key is only Logged.
    const std::array cases{
        Case{"left wraps to the last item", three, Qt::Key_Left, O::Consumed,
             with(three, [](auto& s) { s.SelectedIndex = 2; })},
        Case{"right wraps to the first item", with(three, [](auto& s) { s.SelectedIndex = 2; }), Qt::Key_Right,
             O::Consumed, three},
        Case{"no items: left changes nothing", TButtonBarKeyState{.Mode = 1}, Qt::Key_Left, O::Consumed,
             TButtonBarKeyState{.Mode = 1}},
        Case{"up in the expanded row is ignored", three, Qt::Key_Up, O::Ignored, three},
        Case{"down collapsed is ignored", TButtonBarKeyState{}, Qt::Key_Down, O::Ignored, TButtonBarKeyState{}},
        Case{"escape collapses", three, Qt::Key_Escape, O::Collapse, three},
        Case{"up enters the sub-item row", sub, Qt::Key_Up, O::Consumed, inSub},
        Case{"down returns to the opened item", inSub, Qt::Key_Down, O::Consumed, sub},
        Case{"left in the sub-item row wraps there", inSub, Qt::Key_Left, O::Consumed,
             with(inSub, [](auto& s) { s.SelectedSubIndex = 3; })},
        Case{"other keys are logged", three, Qt::Key_A, O::Logged, three},
        Case{"page view: left focuses Close", page, Qt::Key_Left, O::Consumed,
             with(page, [](auto& s) { s.CloseFocused = true; })},
        Case{"page view: left again gives it to the jumper", with(page, [](auto& s) { s.CloseFocused = true; }),
             Qt::Key_Left, O::Consumed, with(page, [](auto& s) { s.JumperFocused = true; })},
        Case{"page view: right focuses the jumper", page, Qt::Key_Right, O::Consumed,
             with(page, [](auto& s) { s.JumperFocused = true; })},
        Case{"page view: right again gives it to Close", with(page, [](auto& s) { s.JumperFocused = true; }),
             Qt::Key_Right, O::Consumed, with(page, [](auto& s) { s.CloseFocused = true; })},
        Case{"page view without a jumper: left and right keep Back",
             with(page, [](auto& s) { s.JumperShown = false; s.CloseFocused = true; }), Qt::Key_Right, O::Consumed,
             with(page, [](auto& s) { s.JumperShown = false; s.CloseFocused = true; })},
        Case{"page view without Back: right focuses the jumper", with(page, [](auto& s) { s.CloseShown = false; }),
             Qt::Key_Left, O::Consumed, with(page, [](auto& s) { s.CloseShown = false; s.JumperFocused = true; })},
        Case{"page view with neither: the caption keeps the focus",
             with(page, [](auto& s) { s.CloseShown = false; s.JumperShown = false; }), Qt::Key_Left, O::Logged,
             with(page, [](auto& s) { s.CloseShown = false; s.JumperShown = false; })},
        Case{"settings page view: right walks from the jumper to Home", settings, Qt::Key_Right, O::Consumed,
             with(settings, [](auto& s) { s.JumperFocused = false; s.HomeFocused = true; })},
        Case{"settings page view: left walks from Back to Apply",
             with(settings, [](auto& s) { s.JumperFocused = false; s.CloseFocused = true; }), Qt::Key_Left,
             O::Consumed, with(settings, [](auto& s) { s.JumperFocused = false; s.ApplyFocused = true; })},
        Case{"page view without Home: right walks from the jumper to Apply",
             with(settings, [](auto& s) { s.HomeShown = false; }), Qt::Key_Right, O::Consumed,
             with(settings, [](auto& s) { s.HomeShown = false; s.JumperFocused = false; s.ApplyFocused = true; })},
        Case{"page view: up is logged", page, Qt::Key_Up, O::Logged, page},
        Case{"page view: escape collapses", page, Qt::Key_Escape, O::Collapse, page},
    };
    for (const auto& c : cases) {
        TButtonBarKeyState s = c.before;
        EXPECT_EQ(ButtonBarKeyDown(s, c.key), c.outcome) << c.name;
        // Comparing whole states means a stray change to any field fails the case, not only the
        // fields the case names.
        EXPECT_EQ(s, c.after) << c.name;
    }
}

} // namespace
