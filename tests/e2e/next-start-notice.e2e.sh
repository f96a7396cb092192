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

# Nothing leaves the machine: the sibling checks find a closed local port.
export KORVEX3_WEB_BASE="https://127.0.0.1:9" KORVEX3_BREACH_HOST="127.0.0.1:9" KORVEX3_PUBLIC_BREACH_HOST="127.0.0.1:9"
notice="Status notice shown: 1 file partly overwritten"
notices() { grep -cF "$notice" "$E2E_ROOT/program.out" || true; }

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
    e2e_start_program -debugconsole "$@"
    program=$E2E_LAST_PID
    window="$(e2e_wait_window "Korvex Ferrox")"
    E2E_ORIGIN_ID=""
    e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "the window was never painted"
}

# The window once its status area has had time to fill, as NAME.png among the artefacts.
shoot() { sleep 2; e2e_screenshot "$1"; }

stop_with_term()
{
    kill -TERM "$program"
    e2e_wait_exit "$program" 20 || e2e_fail "the program did not end after SIGTERM"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT after SIGTERM"
}

first_byte() { od -An -tx1 -N1 "$1" | tr -d ' '; }

# Shreds FILE (a full path) through the wheel's file dialog.
shred_through_dialog()
{
    e2e_click "$window" 440 212
    local dialog
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 2 "$1"
    xdotool key Return
}

# --- a clean run first: no notice at its next start ------------------------------------------------
small="$HOME/small.bin"
e2e_marked_file "$small" "a small file" 4096
start
shred_through_dialog "$small"
e2e_wait_until 20 test ! -e "$small" || e2e_fail "the small file was not shredded"
stop_with_term
[ "$(stored PartlyOverwrittenAtStop)" = "none" ] || e2e_fail "a clean run left a note: $(stored PartlyOverwrittenAtStop)"
start
shoot clean-start
stop_with_term
[ "$(notices)" -eq 0 ] || e2e_fail "a notice after a clean run"

# --- a run stopped while a large file is being overwritten ----------------------------------------
big="$HOME/large.bin"
dd if=/dev/zero bs=1M count=800 status=none | tr '\0' 'y' >"$big"
# On the device before the program starts: otherwise its write-back, behind what the tests before
# this one wrote, runs into the worker's syncs and the waits below measure the disk, not the program.
sync "$big"
other="$HOME/done-first.bin"
e2e_marked_file "$other" "shredded before the large one" 4096
start
shred_through_dialog "$other"
e2e_wait_until 60 test ! -e "$other" || e2e_fail "the first file was not shredded"
shred_through_dialog "$big"
e2e_wait_until 60 test "$(first_byte "$big")" != 79 || e2e_fail "the large file was never written to"
stop_with_term
[ -e "$big" ] || e2e_fail "the large file did not keep its name"
[ "$(stored PartlyOverwrittenAtStop)" = "1" ] || e2e_fail "the stop stored $(stored PartlyOverwrittenAtStop), not 1"
[ "$(stored TotalShredded)" = "2" ] || e2e_fail "the total is $(stored TotalShredded), not 2 (1 + the stopped run's 1)"

start
e2e_wait_until 10 test "$(notices)" -eq 1 || e2e_fail "no notice at the start after the stop"
shoot notice
[ "$(stored PartlyOverwrittenAtStop)" = "0" ] || e2e_fail "the note was not cleared: $(stored PartlyOverwrittenAtStop)"
stop_with_term

# Told once: the next start shows none.
start
shoot after-notice
stop_with_term
[ "$(notices)" -eq 1 ] || e2e_fail "the notice was shown $(notices) times"
e2e_log "notice shown once after the stop; none after a clean run"
