#!/bin/bash
# A single large file shows its progress on the wheel while it is overwritten: the ring's ticks
# take the progress colour pass by pass, while the session's counter still reads 0/1 (a file is
# counted once it is done). At the end the counter reads 1/1.
# Usage: long-file-progress.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# Window-relative places at 96 dpi (the window is 880 x 495).
WHEEL="290 290 295 65"  # the wheel's ring: width, height, left, top
COUNTER="70 18 775 397" # the session's counter ("0/0") at the right of its row

big="$HOME/large.bin"
dd if=/dev/zero bs=1M count=300 status=none | tr '\0' 'y' >"$big"
# On the device before the program starts, so the passes below measure the program, not the
# write-back of the file's making.
sync "$big"
first_byte() { od -An -tx1 -N1 "$1" | tr -d ' '; }

e2e_start_program
program=$E2E_LAST_PID
window="$(e2e_main_window)"
xdotool mousemove 1 1 # nothing hovered

# Pixels of the wheel in a strong colour in the window's picture now: the ticks done take colours
# from red to blue (the rest are grey), and the inner circle, the same all along, is blue.
ring_progress()
{
    import -window "$window" png:- 2>/dev/null | e2e_pixels_matching '$1 - $3 > 80 || $3 - $1 > 80' $WHEEL
}
grab_counter()
{
    local w h x y
    read -r w h x y <<<"$COUNTER"
    e2e_grab_part "$window" "$x" "$y" "$w" "$h" "$1"
}
grab_counter "$E2E_ROOT/counter-idle.png"

e2e_click "$window" 440 212
dialog="$(e2e_wait_window "Choose files to shred")"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$big"
xdotool key Return
xdotool mousemove 1 1
e2e_wait_until 180 eval '[ "$(first_byte "$big")" != 79 ]' || e2e_fail "the large file was never written to"

# Its counter while the file is in hand: no longer 0/0, not yet 1/1.
grab_counter "$E2E_ROOT/counter-running.png"
e2e_pictures_differ "$E2E_ROOT/counter-idle.png" "$E2E_ROOT/counter-running.png" ||
    e2e_fail "the counter did not take the queued file"
start="$(ring_progress)"
e2e_screenshot progress-start

# The ring fills while the counter stays; a file done before the ring moved is the fault.
moved_while_running()
{
    [ -e "$big" ] || e2e_fail "the file was done before the wheel showed any of its progress"
    [ "$(ring_progress)" -gt $((start + 20)) ] || return 1
    grab_counter "$E2E_ROOT/counter-later.png"
    ! e2e_pictures_differ "$E2E_ROOT/counter-running.png" "$E2E_ROOT/counter-later.png" ||
        { [ -e "$big" ] && e2e_fail "the counter changed while the file was still in hand"; }
}
e2e_wait_until 120 moved_while_running || e2e_fail "the wheel showed no progress of the file (stays at $start pixels)"
e2e_screenshot progress-moved
e2e_log "the ring went from $start to $(ring_progress) progress pixels while the counter stayed"

# At the end the counter reads 1/1: another picture than while the file ran.
e2e_wait_until 240 test ! -e "$big" || e2e_fail "the large file was not shredded"
counter_done()
{
    grab_counter "$E2E_ROOT/counter-done.png"
    e2e_pictures_differ "$E2E_ROOT/counter-running.png" "$E2E_ROOT/counter-done.png"
}
e2e_wait_until 10 counter_done || e2e_fail "the counter did not count the file once it was done"
e2e_screenshot progress-done
kill -TERM "$program"
e2e_wait_exit "$program" 20 || e2e_fail "the program did not end after SIGTERM"
e2e_log "a long file moved the wheel while the counter waited for it"
