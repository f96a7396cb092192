#!/bin/bash
# The shredder's main window by keyboard alone, end to end: after the start no mouse is used (the
# pointer rests outside the window). Tab reaches the button bar, whose arrows walk its row round
# both ways; Up and Down leave a row without sub-items alone; Esc folds the bar; Enter opens an
# entry's page and Enter on Back closes it. Tab reaches the page's actions, and the arrows walk
# them: "Add file(s)..." opened with Enter and with Space and the wheel opened with Enter each
# choose a file in the program's own dialog by typing its folder and the start of its name, and
# exactly that file is shredded while its neighbour stays byte for byte. "Add more..." opens the
# templates page with Enter and with Space, where Space marks and unmarks a template; Back by
# keyboard and Esc come home again. The same focus marks show in the dark style. Each focus state
# is kept as a screenshot.
# Usage: keyboard.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# Window-relative places at 96 dpi (the window is 880 x 495), as W H X Y.
ADD_FILES="92 22 580 363"      # the home page's actions in its table's title line
ADD_MORE="90 22 684 363"
DETAILS="60 22 786 363"
HOME_TITLE="100 22 30 363"     # the home table's title: "Shredder"
WHEEL="300 300 290 40"
BACK="200 40 680 455"          # Back on the page-view bar
TEMPLATES_APPLY="50 24 796 106"  # the templates page's Apply
FIRST_STATE="200 14 640 49"    # the State cell of its first template, focused (scrolled to the top)
# The bar's entries: the icon part (shown only while the bar is open) and the caption part.
entry_icon() { echo "146 75 $(($1 * 146)) 378"; }
entry_caption() { echo "146 40 $(($1 * 146)) 455"; }

work="$E2E_ROOT/work"
for n in one two three; do
    mkdir -p "$work/$n"
    e2e_marked_file "$work/$n/report-a.txt" "shred me from $n" 4096
    e2e_marked_file "$work/$n/report-b.txt" "keep me in $n" 4096
    cp "$work/$n/report-b.txt" "$E2E_ROOT/kept-$n.txt"
done

# The pointer rests outside the window, so nothing is hovered; without a window manager the
# keyboard goes to the window given the input focus.
xdotool mousemove 0 0
e2e_start_program
program=$E2E_LAST_PID
window="$(e2e_main_window)"
xdotool windowfocus --sync "$window"

# Every check looks at one grab of the window (SNAP), taken by snap.
SNAP="$E2E_ROOT/snap.png"
snap() { import -window "$window" "$SNAP" 2>/dev/null; }
part_hash() { convert "$SNAP" -crop "$1x$2+$3+$4" +repage png:- 2>/dev/null | identify -format '%#' - 2>/dev/null; }
# Pixels of a part of the grab in the focus colour, and clearly blue ones (the focused action's
# caption).
focus_in() { e2e_pixels_matching "$E2E_FOCUS_COLOUR" "$@" <"$SNAP"; }
blue_in() { e2e_pixels_matching '$3 - $1 > 80' "$@" <"$SNAP"; }
# True when two grabs of the window 0.1 s apart agree (animations have ended); the last is kept.
window_still()
{
    local first
    snap && first="$(identify -format '%#' "$SNAP" 2>/dev/null)" && sleep 0.1 && snap || return 1
    [ -n "$first" ] && [ "$first" = "$(identify -format '%#' "$SNAP" 2>/dev/null)" ]
}

snap
home_title="$(part_hash $HOME_TITLE)"
unfocused_wheel="$(part_hash $WHEEL)"
home_shown() { snap && [ "$(part_hash $HOME_TITLE)" = "$home_title" ]; }
page_shown() { ! home_shown; }

# Entry I of the bar has the focus, the bar open (icons shown) or folded (captions only); the other
# entry shows none.
bar_open_on()
{
    local other=$((1 - $1))
    snap && [ "$(focus_in $(entry_icon "$1"))" -gt 20 ] && [ "$(focus_in $(entry_icon $other))" -eq 0 ] &&
        [ "$(focus_in $(entry_caption $other))" -eq 0 ]
}
bar_folded_on()
{
    local other=$((1 - $1))
    snap && [ "$(focus_in $(entry_icon "$1"))" -eq 0 ] && [ "$(focus_in $(entry_caption "$1"))" -gt 10 ] &&
        [ "$(focus_in $(entry_caption $other))" -eq 0 ]
}
back_focused() { page_shown && [ "$(focus_in $BACK)" -gt 20 ]; }
# The action at AREA shows the focus and the other two do not.
action_focused()
{
    local area="$*" each
    snap || return 1
    for each in "$ADD_FILES" "$ADD_MORE" "$DETAILS"; do
        if [ "$each" = "$area" ]; then
            [ "$(blue_in $each)" -gt 40 ] || return 1
        else
            [ "$(blue_in $each)" -eq 0 ] || return 1
        fi
    done
}
templates_apply_focused() { page_shown && [ "$(blue_in $TEMPLATES_APPLY)" -gt 20 ]; }
first_state_is() { snap && [ "$(part_hash $FIRST_STATE)" = "$1" ]; }
first_state_is_not() { snap && [ "$(part_hash $FIRST_STATE)" != "$1" ]; }
wheel_focused() { snap && [ "$(part_hash $WHEEL)" != "$unfocused_wheel" ]; }

# Presses KEY and waits until CONDITION (a command) holds; STATE names it in a failure and in
# the screenshot kept of it.
press_until()
{
    local key="$1" state="$2"
    shift 2
    xdotool key "$key"
    e2e_wait_until 10 "$@" || { e2e_screenshot "failed-$state"; e2e_fail "after $key: not $state"; }
    # The picture kept is the one at rest.
    e2e_wait_until 10 window_still || true
    e2e_screenshot "$state"
}
# Presses Tab until CONDITION holds, at most a round of the window's Tab stops.
tab_until()
{
    local state="$1" press
    shift
    for press in 1 2 3 4 5 6 7 8 9 10; do
        xdotool key Tab
        e2e_wait_until 10 window_still || true
        if "$@"; then
            e2e_screenshot "$state"
            return 0
        fi
    done
    e2e_screenshot "failed-$state"
    e2e_fail "Tab never reached: $state"
}
# Presses KEY and waits until the window is at rest, then checks that CONDITION still holds.
press_and_still()
{
    local key="$1" state="$2"
    shift 2
    xdotool key "$key"
    e2e_wait_until 10 window_still || true
    "$@" || { e2e_screenshot "failed-$state"; e2e_fail "after $key: not $state"; }
}

# ---- The button bar -------------------------------------------------------------------------------
tab_until bar-entry-0-open bar_open_on 0
press_until Right bar-entry-1 bar_open_on 1
press_until Right bar-entry-0-round bar_open_on 0
press_until Left bar-entry-1-round bar_open_on 1
# No entry has sub-items: Up and Down leave the row as it is.
press_and_still Up "entry 1 after Up" bar_open_on 1
press_and_still Down "entry 1 after Down" bar_open_on 1
press_until Escape bar-folded-by-esc bar_folded_on 1
home_shown || e2e_fail "Esc on the home page's bar left the home page"
e2e_log "the bar's row: Right and Left round both ways, Up and Down ignored, Esc folds it"

# Enter on an entry opens its page; Right takes the focus to Back; Enter there comes home.
press_until Left bar-entry-0-folded bar_folded_on 0
press_until Return sibling-page page_shown
press_until Right sibling-page-back-focused back_focused
press_until Return home-after-back home_shown
e2e_log "Enter opens the bar entry's page, Enter on Back closes it"

# ---- The home page's actions and the program's own dialog ------------------------------------------
# True when two grabs of the dialog 0.1 s apart agree (a folder listed, a row selected). A caret
# blinking in its path line may keep it from agreeing; the waits for it are bounded and go on.
dialog_hash() { import -window "$dialog" png:- 2>/dev/null | identify -format '%#' - 2>/dev/null; }
dialog_still()
{
    local first
    first="$(dialog_hash)" && sleep 0.1 && [ -n "$first" ] && [ "$first" = "$(dialog_hash)" ]
}
dialog_gone() { [ -z "$(xdotool search --onlyvisible --name '^Choose files to shred$' 2>/dev/null)" ]; }
# In the open dialog: the folder N typed in the path line, the list reached, report-a found by
# typing, Enter; then report-a is shredded and report-b is kept as it was.
choose_report_a()
{
    local n="$1"
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 2 "$work/$n"
    xdotool key Return
    e2e_wait_until 10 dialog_still || true
    xdotool key Tab Tab
    xdotool type --delay 20 "report-a"
    e2e_wait_until 10 dialog_still || true
    e2e_screenshot "dialog-$n-found"
    xdotool key Return
    e2e_wait_until 10 dialog_gone || e2e_fail "the dialog did not close after Enter"
    e2e_wait_until 20 test ! -e "$work/$n/report-a.txt" || e2e_fail "$n/report-a.txt was not shredded"
    cmp -s "$work/$n/report-b.txt" "$E2E_ROOT/kept-$n.txt" || e2e_fail "$n/report-b.txt was changed"
    # Without a window manager nothing hands the keyboard back to the main window.
    xdotool windowfocus --sync "$window"
    e2e_log "$n: report-a.txt chosen by keyboard and shredded, report-b.txt kept"
}

# The wheel first, while it still looks as it did at the start: Enter opens the dialog.
tab_until wheel-focused wheel_focused
xdotool key Return
choose_report_a three

tab_until table-details-focused action_focused $DETAILS
press_until Left add-more-focused action_focused $ADD_MORE
press_until Left add-files-focused action_focused $ADD_FILES
xdotool key Return
choose_report_a one
e2e_wait_until 10 action_focused $ADD_FILES || e2e_fail "the focus left \"Add file(s)...\" after the dialog"
xdotool key space
choose_report_a two
press_until Left details-focused-round action_focused $DETAILS
press_until Right add-files-focused-round action_focused $ADD_FILES
e2e_log "the arrows walk the page's actions round both ways; Enter and Space open \"Add file(s)...\""

# "Add more..." opens the templates page: with Enter, back by Back on the bar; with Space, back by Esc.
press_until Right add-more-focused-again action_focused $ADD_MORE
press_until Return templates-page page_shown
# A template is marked and unmarked again: Tab to the page's Apply, Down twice to the first
# template, Space.
tab_until templates-apply-focused templates_apply_focused
xdotool key Down Down
e2e_wait_until 10 window_still || true
unmarked="$(part_hash $FIRST_STATE)"
press_until space template-marked first_state_is_not "$unmarked"
press_until space template-unmarked first_state_is "$unmarked"
tab_until templates-back-focused back_focused
press_until Return home-from-templates home_shown
tab_until table-add-more-kept action_focused $ADD_MORE
press_until space templates-page-by-space page_shown
press_until Escape home-by-esc home_shown
e2e_log "\"Add more...\" opens the templates page with Enter and Space; Back and Esc come home"


end_program()
{
    kill "$program"
    e2e_wait_exit "$program" 10 || e2e_fail "the program did not end"
    e2e_forget_pid "$program"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
}
end_program

# ---- The dark style: the same focus marks show ----------------------------------------------------
e2e_set_dark_mode
e2e_start_program
program=$E2E_LAST_PID
window="$(e2e_main_window "the dark window")"
xdotool windowfocus --sync "$window"
snap
home_title="$(part_hash $HOME_TITLE)"
e2e_is_dark "$(e2e_pixel_hex "$window" 400 20)" || e2e_fail "the window did not start dark"
tab_until dark-bar-entry-0-open bar_open_on 0
press_until Right dark-bar-entry-1 bar_open_on 1
tab_until dark-table-details-focused action_focused $DETAILS
press_until Left dark-add-more-focused action_focused $ADD_MORE
press_until Return dark-templates-page page_shown
tab_until dark-templates-back-focused back_focused
press_until Return dark-home-from-templates home_shown
e2e_log "dark: the bar's entries, the page's actions and Back show their focus"
end_program
