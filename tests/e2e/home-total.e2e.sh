#!/bin/bash
# The home page's file dialog and total over two runs of the program: the first dialog opens in
# the user's home (not in the program's folder, the current one after start-up), the next ones
# where the user last chose files, also after a restart; the total of shredded files grows with
# each run, is kept in the user's settings and is shown again after the restart.
# Usage: home-total.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# Places in the 880 x 495 window at 96 dpi: the wheel's middle, and the value of the bottom
# table's second row ("Total count of shredded files").
wheel_x=440 wheel_y=212
total_part=(760 424 85 20)

size=4096
at_home="$HOME/in-home.bin"
elsewhere="$E2E_ROOT/elsewhere"
mkdir -p "$elsewhere"
e2e_marked_file "$at_home" "a file in the home folder" "$size"
for name in first second third; do
    e2e_marked_file "$elsewhere/$name.bin" "a file elsewhere: $name" "$size"
done

# The stored total, read from the user's settings store.
stored_total()
{
    python3 - "$KORVEX_REGISTRY_USER_DIR" <<'PY'
import json, pathlib, sys
def find(node):
    if isinstance(node, dict):
        if node.get("name") == "TotalShredded":
            yield node.get("data")
        for value in node.values():
            yield from find(value)
    elif isinstance(node, list):
        for value in node:
            yield from find(value)
found = [v for f in pathlib.Path(sys.argv[1]).rglob("*.json") for v in find(json.loads(f.read_text()))]
print(found[0] if found else "none")
PY
}

# Clicks the wheel and, in the file dialog it opens, types NAME (relative names are taken from the
# folder the dialog opened in) and Return.
choose_in_dialog()
{
    e2e_click "$window" "$wheel_x" "$wheel_y"
    local dialog
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 2 "$1"
    xdotool key Return
}

start_run()
{
    e2e_start_program
    program=$E2E_LAST_PID
    window="$(e2e_wait_window "Korvex Ferrox")"
    E2E_ORIGIN_ID=""
    e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "the window was never painted"
}

# --- first run ---
start_run
[ "$(stored_total)" = "none" ] || e2e_fail "a new user starts with a stored total: $(stored_total)"
total="$E2E_ROOT/total.png"
e2e_grab_part "$window" "${total_part[@]}" "$total"

# Types NAME into a new file dialog; FILE must then be shredded (else WHY fails the scenario), the
# total shown must change and the stored one be TOTAL.
shred_through_dialog()
{
    local name="$1" file="$2" total_now="$3" why="$4"
    choose_in_dialog "$name"
    e2e_wait_until 20 test ! -e "$file" || e2e_fail "$why"
    e2e_wait_until 10 e2e_part_changed_and_settled "$window" "${total_part[@]}" "$total" ||
        e2e_fail "the total shown did not change after $file"
    cp "$total.after.png" "$total"
    [ "$(stored_total)" = "$total_now" ] || e2e_fail "stored total after $file: $(stored_total), not $total_now"
}

# A bare name in the first dialog is a file of the home folder: the dialog opened there.
shred_through_dialog "in-home.bin" "$at_home" 1 "the first dialog did not open in the home folder"
# A file chosen by its full name elsewhere makes that folder the next dialog's.
shred_through_dialog "$elsewhere/first.bin" "$elsewhere/first.bin" 2 "the file chosen by its full name was not shredded"
e2e_screenshot first-run
kill -TERM "$program"
e2e_wait_exit "$program" 10 || e2e_fail "the program did not end"

# --- second run: the total is shown as it was, the dialog opens where the user left it ---
start_run
now="$E2E_ROOT/total-now.png"
shown_as_before() { e2e_grab_part "$window" "${total_part[@]}" "$now" && ! e2e_pictures_differ "$total" "$now"; }
e2e_wait_until 10 shown_as_before || e2e_fail "the total shown after the restart differs from the one before"
e2e_screenshot second-run-start
shred_through_dialog "second.bin" "$elsewhere/second.bin" 3 \
    "the dialog after the restart did not open in the folder last chosen from"
[ -e "$elsewhere/third.bin" ] || e2e_fail "a file nobody chose is gone"
e2e_screenshot second-run-end
