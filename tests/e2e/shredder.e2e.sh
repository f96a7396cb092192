#!/bin/bash
# The shredder's main road end to end: a file chosen through the wheel's file dialog and two files
# dropped on the window with a real drag and drop are overwritten and gone, the counters say so,
# and the results page opens and Esc leaves it.
# Usage: shredder.e2e.sh PROGRAM ARTEFACT_FOLDER (E2E_DRAG_SOURCE: the drag source helper program)
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
[ -x "${E2E_DRAG_SOURCE:-}" ] || e2e_fail "no drag source helper at \"${E2E_DRAG_SOURCE:-}\""
e2e_setup

# Places in the 880 x 495 window at 96 dpi. The menu bar is 42 pixels high; the wheel, 282 across,
# stands 29 below it in the middle, so its middle is at 440,212. The bottom table's value column
# ends 40 from the right edge; its first row is 396 to 416 down. The title header's last action,
# Details, is 815,373.
wheel_x=440 wheel_y=212
counter_part=(760 396 85 20)
details_x=815 details_y=373

work="$E2E_ROOT/work"
mkdir -p "$work"
size=65536
chosen="$work/chosen.bin"
e2e_marked_file "$chosen" "chosen file: keep it secret" "$size"
# A name that needs escaping in a URL, and one in a folder with a space, as a file manager offers them.
mkdir -p "$work/dropped files"
dropped_one="$work/dropped files/first #1.bin"
dropped_two="$work/dropped files/second=2.bin"
e2e_marked_file "$dropped_one" "first dropped file" "$size"
e2e_marked_file "$dropped_two" "second dropped file" "$size"

# The test holds every file open from before the run: after the run, the bytes read through these
# descriptors are the ones on the device.
exec {chosen_fd}<"$chosen" {one_fd}<"$dropped_one" {two_fd}<"$dropped_two"

e2e_start_program
window="$(e2e_main_window)"
e2e_origin "$window"
counter="$E2E_ROOT/counter.png"
e2e_grab_part "$window" "${counter_part[@]}" "$counter"

# The wheel's click opens the file dialog; the path typed into its name field is shredded.
e2e_choose_with_wheel "$window" "$wheel_x" "$wheel_y" "$chosen"
e2e_wait_until 20 test ! -e "$chosen" || e2e_fail "the chosen file was not shredded"
e2e_check_overwritten "$chosen" "$chosen_fd" "$size" "chosen file: keep it secret"
e2e_wait_until 10 e2e_part_changed_and_settled "$window" "${counter_part[@]}" "$counter" ||
    e2e_fail "the session counter did not change after the shredding"
e2e_screenshot counters-after-dialog
cp "$counter.after.png" "$counter"

# Details opens the results page; Esc goes back to the home page as it was.
xdotool mousemove --sync 0 0
# The page between the menu bar and the bottom table: the wheel is there on the home page only.
# (The table's title header keeps Details marked as the last used action when the page comes back,
# and the menu bar may show the keyboard's focus after Esc.)
home="$E2E_ROOT/home.png"
e2e_grab_part "$window" 0 42 880 308 "$home"
# Back on the home page the wheel holds the keyboard's focus and draws its ring: the parts beside
# the wheel tell the page.
e2e_grab_part "$window" 0 42 300 308 "$E2E_ROOT/home-left.png"
e2e_grab_part "$window" 580 42 300 308 "$E2E_ROOT/home-right.png"
e2e_click "$window" "$details_x" "$details_y"
xdotool mousemove --sync 0 0
e2e_wait_until 10 e2e_part_changed_and_settled "$window" 0 42 880 308 "$home" ||
    e2e_fail "Details did not open another page"
e2e_screenshot results
# Without a window manager the focus went with the dialog: give it back to the window, as a click
# on it would.
xdotool windowfocus --sync "$window"
xdotool key Escape
e2e_home_again()
{
    e2e_grab_part "$window" 0 42 300 308 "$E2E_ROOT/now-left.png" &&
        ! e2e_pictures_differ "$E2E_ROOT/home-left.png" "$E2E_ROOT/now-left.png" &&
        e2e_grab_part "$window" 580 42 300 308 "$E2E_ROOT/now-right.png" &&
        ! e2e_pictures_differ "$E2E_ROOT/home-right.png" "$E2E_ROOT/now-right.png"
}
e2e_wait_until 10 e2e_home_again || e2e_fail "Esc did not go back to the home page"
e2e_log "Details opened the results page and Esc went back"

# Two files dragged from another program and dropped on the window beside the wheel.
e2e_drag_files "$window" 120 300 "$dropped_one" "$dropped_two"
e2e_wait_until 20 test ! -e "$dropped_one" -a ! -e "$dropped_two" || e2e_fail "the dropped files were not shredded"
# The window has fetched the names from the drag source; it is no longer needed.
kill "$E2E_DRAG_SOURCE_PID"
e2e_check_overwritten "$dropped_one" "$one_fd" "$size" "first dropped file"
e2e_check_overwritten "$dropped_two" "$two_fd" "$size" "second dropped file"
e2e_wait_until 10 e2e_part_changed_and_settled "$window" "${counter_part[@]}" "$counter" ||
    e2e_fail "the session counter did not change after the drop"
e2e_screenshot counters-after-drop

# The window handed every name over whole, the dropped ones in the order they were dropped.
log="$XDG_DATA_HOME/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log"
handed_names()
{
    # The log's lines end in CR LF.
    tr -d '\r' <"$log" 2>/dev/null | grep -a -o 'ProcessFiles#FileNames = .*;$' | sed 's/^ProcessFiles#FileNames = //; s/;$//'
}
all_handed() { [ "$(handed_names | wc -l)" -ge 3 ]; }
# The log is written out in the background.
e2e_wait_until 10 all_handed || true
[ "$(handed_names)" = "$chosen"$'\n'"$dropped_one"$'\n'"$dropped_two" ] ||
    e2e_fail "the names handed to the shredder were: $(handed_names)"
