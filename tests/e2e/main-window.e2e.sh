#!/bin/bash
# The main window end to end: it opens at its size, a second start hands over and ends with 0
# while the first runs on, and the menu bar's close glyph ends the program with 0.
# Usage: main-window.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

e2e_start_program
first=$E2E_LAST_PID
window="$(e2e_main_window)"

eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 880 ] && [ "$HEIGHT" -eq 495 ] || e2e_fail "window is ${WIDTH}x${HEIGHT}, not 880x495"
e2e_screenshot main-window

# A second start hands its command line over and ends with 0. It normally takes a few hundred
# milliseconds (bench/startup-window.sh measures it); the bound here only catches a hand-over that
# hangs until a time-out, since a loaded machine can take over a second just to start a process.
started=$(e2e_now_ms)
second_exit=0
timeout 10 "$E2E_PROGRAM" --lang de >>"$E2E_ROOT/second.out" 2>&1 || second_exit=$?
elapsed=$(($(e2e_now_ms) - started))
[ "$second_exit" -eq 0 ] ||
    e2e_fail "the second instance ended with $second_exit after ${elapsed} ms: $(tail -c 2000 "$E2E_ROOT/second.out")"
[ "$elapsed" -lt "${E2E_SECOND_INSTANCE_LIMIT_MS:-5000}" ] || e2e_fail "the second instance took ${elapsed} ms"
e2e_log "second instance ended with 0 after ${elapsed} ms"
e2e_process_gone "$first" && e2e_fail "the first instance ended too"
[ "$(xdotool search --onlyvisible --name '^Korvex Ferrox$' | wc -l)" -eq 1 ] || e2e_fail "a second window opened"

# The close glyph sits at the menu bar's right end: at 96 dpi the system buttons are 14 pixels
# wide, 13 from the right edge and 14 from the top, so its middle is 20 + 1/2 pixels in from the
# right and 21 down.
xdotool mousemove --sync $((X + WIDTH - 20)) $((Y + 21)) click 1
e2e_wait_exit "$first" 10 || e2e_fail "the program did not end after the close glyph was clicked"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
e2e_log "closed through the menu bar with 0"
