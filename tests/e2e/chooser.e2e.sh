#!/bin/bash
# The program's own file dialog by keyboard alone, where no desktop portal runs (a bare X server):
# a file whose name is not UTF-8 is found by typing the start of its name in the list and chosen
# with Enter; its look-alike with a replacement character stays. The dialog opens again in that
# folder; Backspace goes up, Enter goes back in, and a file found by type-ahead is chosen. The
# dialog is kept in screenshots.
# Usage: chooser.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# The wheel's middle in the 880 x 495 window at 96 dpi.
wheel_x=440 wheel_y=212

work="$E2E_ROOT/work"
mkdir -p "$work/inner"
printf -v latin1 'doc-\xe9t\xe9.txt'
printf -v lookalike 'doc-\xef\xbf\xbdt\xef\xbf\xbd.txt'
e2e_marked_file "$work/$latin1" "latin-1 named" 4096
e2e_marked_file "$work/$lookalike" "look-alike" 4096
e2e_marked_file "$work/inner/zeta.txt" "zeta" 4096

e2e_start_program
window="$(e2e_main_window)"
e2e_origin "$window"

# The dialog opens with its path line focused: the folder is typed, Enter lists it, Tab Tab
# reaches the list past the places, and typing "doc" finds the first of the two look-alikes, the
# Latin-1 one (its byte 0xE9 sorts before 0xEF).
# Sends KEYS to the dialog and waits until its picture has changed and come to rest (a folder
# listed, a row selected).
keys_and_wait()
{
    local geometry width height
    geometry="$(xdotool getwindowgeometry --shell "$dialog")"
    width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
    e2e_grab_part "$dialog" 0 0 "$width" "$height" "$E2E_ROOT/dialog.png"
    "$@"
    e2e_wait_until 10 e2e_part_changed_and_settled "$dialog" 0 0 "$width" "$height" "$E2E_ROOT/dialog.png" ||
        e2e_fail "the dialog did not change after: $*"
}
open_dialog()
{
    e2e_click "$window" "$wheel_x" "$wheel_y"
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
}
open_dialog
xdotool key ctrl+l
xdotool type --delay 2 "$work"
keys_and_wait xdotool key Return
xdotool key Tab Tab
keys_and_wait xdotool type --delay 20 "doc"
e2e_screenshot dialog-type-ahead
xdotool key Return
e2e_wait_until 20 test ! -e "$work/$latin1" || e2e_fail "the Latin-1 named file was not shredded"
[ -e "$work/$lookalike" ] || e2e_fail "the look-alike was shredded instead of, or with, the chosen file"

# Again: it opens in the folder last chosen from. Into "inner" by type-ahead and Enter, Backspace
# goes up and selects "inner" again, Enter goes back in, "z" finds zeta.txt.
e2e_wait_until 10 eval '[ -z "$(xdotool search --onlyvisible --name "^Choose files to shred\$" 2>/dev/null)" ]' ||
    e2e_fail "the dialog did not close"
xdotool windowfocus --sync "$window"
open_dialog
xdotool key Tab Tab
keys_and_wait xdotool type --delay 20 "inner"
keys_and_wait xdotool key Return
keys_and_wait xdotool key BackSpace
keys_and_wait xdotool key Return
keys_and_wait xdotool type --delay 20 "z"
e2e_screenshot dialog-inner
xdotool key Return
e2e_wait_until 20 test ! -e "$work/inner/zeta.txt" || e2e_fail "zeta.txt was not shredded"
[ -e "$work/$lookalike" ] || e2e_fail "the look-alike was shredded"
e2e_log "both files were found and chosen by keyboard alone"
