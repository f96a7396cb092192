#!/bin/bash
# A file the user may not write is left where and as it was: the program runs as an ordinary user
# (an unused user id), and the file it is given belongs to another user (root, mode 0600) in a
# folder of the user's own, which alone would let the user rename and delete it. Chosen through the
# wheel's file dialog, the file stays under its name with every byte, and its item fails with the
# reason and the fact that nothing was overwritten.
# Usage: kept-file.e2e.sh PROGRAM ARTEFACT_FOLDER (needs root to become the ordinary user)
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "e2e: skipped: becoming another user needs root" >&2; exit 0; }
e2e_setup

# Places in the 880 x 495 window at 96 dpi (see shredder.e2e.sh).
wheel_x=440 wheel_y=212
counter_part=(760 396 85 20)
details_x=815 details_y=373
user=4242

work="$E2E_ROOT/work"
mkdir -p "$work"
item="$work/not-mine.bin"
e2e_marked_file "$item" "another user's file: keep it" 65536
cp "$item" "$E2E_ROOT/before.bin"
# Everything of the session is the user's; only the item is another user's.
chown -R "$user:$user" "$E2E_ROOT"
chmod 755 "$E2E_ROOT"
chown root:root "$item" "$E2E_ROOT/before.bin"
chmod 600 "$item"

setpriv --reuid="$user" --regid="$user" --clear-groups "$E2E_PROGRAM" -debugconsole >>"$E2E_ROOT/program.out" 2>&1 &
E2E_LAST_PID=$!
E2E_PIDS+=("$E2E_LAST_PID")
window="$(e2e_main_window)"
e2e_origin "$window"
counter="$E2E_ROOT/counter.png"
e2e_grab_part "$window" "${counter_part[@]}" "$counter"

e2e_choose_with_wheel "$window" "$wheel_x" "$wheel_y" "$item"
reason="open: Permission denied; nothing was overwritten; the file is left as it was"
e2e_logged_reason() { grep -a -q -F "Not shredded: $item: $reason" "$E2E_ROOT/program.out"; }
e2e_wait_until 20 e2e_logged_reason || e2e_fail "the item did not fail with \"$reason\""
[ -e "$item" ] || e2e_fail "the file was removed"
[ "$(ls -A "$work")" = "not-mine.bin" ] || e2e_fail "the folder holds other names now: $(ls -A "$work")"
cmp -s "$item" "$E2E_ROOT/before.bin" || e2e_fail "the file's bytes changed"
e2e_log "the other user's file stayed, byte for byte, and its item failed with the reason"

e2e_wait_until 10 e2e_part_changed_and_settled "$window" "${counter_part[@]}" "$counter" ||
    e2e_fail "the session counter did not change after the run"
xdotool mousemove --sync 0 0
home="$E2E_ROOT/home.png"
e2e_grab_part "$window" 0 42 880 308 "$home"
e2e_click "$window" "$details_x" "$details_y"
xdotool mousemove --sync 0 0
e2e_wait_until 10 e2e_part_changed_and_settled "$window" 0 42 880 308 "$home" ||
    e2e_fail "Details did not open the results page"
e2e_screenshot results
