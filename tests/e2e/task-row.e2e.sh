#!/bin/bash
# The logon task row end to end, with two logon tasks at once: the machine-wide one made through
# the older scheduler interface (`-setuptask -silent -test10`) and one in the user's own task
# store, where earlier versions kept the logon task. The row shows on; switching it off and
# Apply removes both tasks and both autostart entries, and the next start shows the row off.
# Usage: task-row.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# Window-relative places at 96 dpi (the window is 880 x 495).
SETTINGS_ENTRY="630 20"      # "Settings" in the menu bar
TASK_CAPTION="400 16 20 126" # the logon task row's caption: width, height, left, top
TASK_OFF_HALF="690 133"      # the logon task row's check box, its left half: dark grey when off
TASK_ON_HALF="820 133"       # its right half: blue when on
APPLY="747 471"              # "Apply" in the button bar

click() { xdotool mousemove --sync --window "$window" $1 click 1; }
# Away from the window, so no control is drawn hovered (a hovered check box is drawn lighter).
mouse_away() { xdotool mousemove --sync 5 5; }
settings_page_shown() { [ "$(e2e_pixel_hex "$window" 872 100)" != "$(e2e_pixel_hex "$window" 860 100)" ]; }
# The row is there once its caption is drawn (more than the background's colour).
task_row_drawn() { [ "$(e2e_area_colours "$window" $TASK_CAPTION)" -gt 2 ]; }
blue_at() { e2e_blue_at "$window" $1; }
dark_at() { e2e_is_dark "$(e2e_pixel_hex "$window" $1)"; }
task_row_on() { blue_at "$TASK_ON_HALF" && ! dark_at "$TASK_OFF_HALF"; }
task_row_off() { dark_at "$TASK_OFF_HALF" && ! blue_at "$TASK_ON_HALF"; }
# Every file in the four task and autostart folders, the user's and the machine's.
stores=("$E2E_ROOT/machine-tasks" "$E2E_ROOT/system-autostart" "$E2E_ROOT/tasks" "$E2E_ROOT/autostart")
stored_files() { find "${stores[@]}" -type f -printf '%H/%P\n' | sed "s|^$E2E_ROOT/||" | sort; }
stores_empty() { [ -z "$(stored_files)" ]; }
# Opens the settings page and waits until the logon task row is drawn.
open_settings()
{
    click "$SETTINGS_ENTRY"
    e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not open"
    mouse_away
    e2e_wait_until 10 task_row_drawn || e2e_fail "the logon task row was not drawn"
}

# ---- Two logon tasks, each made by the program's own command line --------------------------------
"$E2E_PROGRAM" -setuptask -silent -test10 >>"$E2E_ROOT/program.out" 2>&1 ||
    e2e_fail "-setuptask -silent -test10 did not end with 0"
# The same command with the machine-wide store pointed at the user's own one leaves the task where
# earlier versions put it.
KORVEX_MACHINE_TASKS_DIR="$E2E_ROOT/tasks" KORVEX_SYSTEM_AUTOSTART_DIR="$E2E_ROOT/autostart" \
    "$E2E_PROGRAM" -setuptask -silent >>"$E2E_ROOT/program.out" 2>&1 ||
    e2e_fail "-setuptask -silent into the user's store did not end with 0"
expected="autostart/pellmarsh-task-_5CPellmarsh_5CKorvex_20Shredder_5CStart_20Shredder.desktop
machine-tasks/Start Shredder.xml
system-autostart/pellmarsh-task-_5CStart_20Shredder.desktop
tasks/Pellmarsh/Korvex Shredder/Start Shredder.xml"
[ "$(stored_files)" = "$expected" ] || e2e_fail "stored before the start: $(stored_files | tr '\n' ' ')"
for entry in "$E2E_ROOT/autostart"/*.desktop "$E2E_ROOT/system-autostart"/*.desktop; do
    grep -qxF "Exec=\"$E2E_PROGRAM\" \"/atlogon\"" "$entry" || e2e_fail "$entry does not start the program: $(cat "$entry")"
done
e2e_log "stored before the start: $(stored_files | tr '\n' ' ')"

# ---- The row shows on; off and Apply remove both ---------------------------------------------------
e2e_start_program
first=$E2E_LAST_PID
window="$(e2e_main_window)"
open_settings
e2e_wait_until 10 task_row_on || e2e_fail "the row does not show on with two logon tasks stored"
e2e_screenshot task-row-on
click "$TASK_OFF_HALF"
mouse_away
e2e_wait_until 10 task_row_off || e2e_fail "the row's check box did not change: $(e2e_pixel_hex "$window" $TASK_OFF_HALF) $(e2e_pixel_hex "$window" $TASK_ON_HALF)"
e2e_screenshot task-row-switched-off
click "$APPLY"
e2e_wait_until 10 stores_empty || e2e_fail "left in the stores after switching the row off: $(stored_files | tr '\n' ' ')"
e2e_log "both tasks and both autostart entries are gone"
kill "$first"
e2e_wait_exit "$first" 10 || e2e_fail "the program did not end"
e2e_forget_pid "$first"

# ---- A new start shows the row off -----------------------------------------------------------------
e2e_start_program
window="$(e2e_main_window "the restarted window")"
open_settings
e2e_wait_until 10 task_row_off || e2e_fail "the row does not show off after both tasks were removed"
e2e_screenshot task-row-off-after-restart
stores_empty || e2e_fail "opening the settings stored: $(stored_files | tr '\n' ' ')"
