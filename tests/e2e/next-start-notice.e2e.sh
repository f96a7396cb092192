#!/bin/bash
# A run ended with a file partly overwritten is told at the next start, once: a SIGTERM lands while
# a large file is being overwritten (the stop itself asks nothing and leaves the file under its
# name); the next start shows a line in the status area with the count; the start after that, and
# the start after a run that finished cleanly, show none. The total of shredded files counts the
# files of the stopped run too.
# Usage: next-start-notice.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# The status area at the window's top right (880 x 495 at 96 dpi), below the menu bar.
status_area=(560 40 320 110)

# A stored value of the user's settings (none when absent).
stored()
{
    python3 - "$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json" "$1" <<'PY'
import json, sys
def find(node):
    if isinstance(node, dict):
        if node.get("name") == sys.argv[2] and "data" in node:
            yield node["data"]
        for value in node.values():
            yield from find(value)
    elif isinstance(node, list):
        for value in node:
            yield from find(value)
try:
    found = list(find(json.load(open(sys.argv[1]))))
except FileNotFoundError:
    found = []
print(found[0] if found else "none")
PY
}

start()
{
    e2e_start_program "$@"
    program=$E2E_LAST_PID
    window="$(e2e_wait_window "Korvex Ferrox")"
    E2E_ORIGIN_ID=""
    e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "the window was never painted"
}

# Waits until the status area stops changing and keeps it as NAME.png.
status_area_as()
{
    local picture="$E2E_ARTEFACTS/$1.png"
    e2e_grab_part "$window" "${status_area[@]}" "$picture"
    e2e_wait_until 10 e2e_part_changed_and_settled "$window" "${status_area[@]}" "$picture" || true
    [ -f "$picture.after.png" ] && mv "$picture.after.png" "$picture"
    e2e_screenshot "$1-window"
}

stop_with_term()
{
    kill -TERM "$program"
    e2e_wait_exit "$program" 20 || e2e_fail "the program did not end after SIGTERM"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT after SIGTERM"
}

first_byte() { od -An -tx1 -N1 "$1" | tr -d ' '; }

# --- a clean run first: no notice at its next start ------------------------------------------------
small="$HOME/small.bin"
e2e_marked_file "$small" "a small file" 4096
start "$small"
e2e_wait_until 20 test ! -e "$small" || e2e_fail "the small file was not shredded"
stop_with_term
[ "$(stored PartlyOverwrittenAtStop)" = "none" ] || e2e_fail "a clean run left a note: $(stored PartlyOverwrittenAtStop)"
start
status_area_as clean
stop_with_term

# --- a run stopped while a large file is being overwritten ----------------------------------------
big="$HOME/large.bin"
dd if=/dev/zero bs=1M count=600 status=none | tr '\0' 'y' >"$big"
other="$HOME/done-first.bin"
e2e_marked_file "$other" "shredded before the large one" 4096
start "$other" "$big"
e2e_wait_until 30 test ! -e "$other" || e2e_fail "the first file was not shredded"
e2e_wait_until 30 test "$(first_byte "$big")" != 79 || e2e_fail "the large file was never written to"
stop_with_term
[ -e "$big" ] || e2e_fail "the large file did not keep its name"
[ "$(stored PartlyOverwrittenAtStop)" = "1" ] || e2e_fail "the stop stored $(stored PartlyOverwrittenAtStop), not 1"
[ "$(stored TotalShredded)" = "2" ] || e2e_fail "the total is $(stored TotalShredded), not 2 (1 + the stopped run's 1)"

start
status_area_as notice
e2e_pictures_differ "$E2E_ARTEFACTS/clean.png" "$E2E_ARTEFACTS/notice.png" ||
    e2e_fail "the start after the stop shows the same status area as after a clean run"
[ "$(stored PartlyOverwrittenAtStop)" = "0" ] || e2e_fail "the note was not cleared: $(stored PartlyOverwrittenAtStop)"
stop_with_term

# Told once: the next start shows the status area of a clean start again.
start
status_area_as after-notice
e2e_pictures_differ "$E2E_ARTEFACTS/clean.png" "$E2E_ARTEFACTS/after-notice.png" &&
    e2e_fail "the notice was shown a second time"
stop_with_term
e2e_log "notice shown once after the stop; none after a clean run"
