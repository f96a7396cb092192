#!/bin/bash
# A German session, its logon task and the language choice end to end. A logon task left by an
# earlier version under its German name ("Schredder starten") is shown as on in the settings, and
# switching it off removes it with its autostart entry. Choosing English in the settings while the
# window is German from `--lang de` restarts the program into English (the old process ends with
# 0, the new one starts without the switch and shows the English menu bar).
# Usage: language-choice.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# A program folder of this scenario's own, so its processes are told apart by their program path.
program_dir="$E2E_ROOT/bin"
mkdir -p "$program_dir"
ln "$E2E_PROGRAM" "$program_dir/Korvex3Shredder" 2>/dev/null || cp "$E2E_PROGRAM" "$program_dir/Korvex3Shredder"
cp -r "$(dirname "$E2E_PROGRAM")/locale" "$program_dir/locale"
E2E_PROGRAM="$program_dir/Korvex3Shredder"

# Window-relative places at 96 dpi (the window is 880 x 495), the same in English and German.
SETTINGS_ENTRY="630 20"      # "Settings" / "Einstellungen" in the menu bar
TASK_STATE="790 133"         # the logon task row's check box
TASK_ON_HALF="820 133"       # its right half: blue when on
LANGUAGE_VALUE="800 243"     # the language row's value
APPLY="710 471"              # "Apply" / "Übernehmen" in the button bar
MENU_BAR="880x40+0+0"

click() { xdotool mousemove --sync --window "$window" $1 click 1; }
# Away from the window, so no entry is drawn hovered.
mouse_away() { xdotool mousemove --sync 5 5; }
menu_bar_picture() { import -window "$window" -crop "$MENU_BAR" +repage "$1" 2>/dev/null; }
menu_bar_is() { menu_bar_picture "$E2E_ROOT/now.png" && ! e2e_pictures_differ "$1" "$E2E_ROOT/now.png"; }
settings_page_shown() { [ "$(e2e_pixel_hex "$window" 872 100)" != "$(e2e_pixel_hex "$window" 860 100)" ]; }
blue_at() { e2e_blue_at "$window" $1; }
not_blue_at() { ! blue_at "$1"; }
stored_files() { find "$E2E_ROOT/machine-tasks" "$E2E_ROOT/system-autostart" -type f -printf '%P\n' | sort; }

# ---- The English menu bar, for comparison -------------------------------------------------------
e2e_start_program
first=$E2E_LAST_PID
window="$(e2e_main_window "the English window")"
mouse_away
menu_bar_picture "$E2E_ARTEFACTS/menu-bar-english.png"
kill "$first"
e2e_wait_exit "$first" 10 || e2e_fail "the English program did not end"
e2e_forget_pid "$first"

# ---- A logon task stored by an earlier version under its German name -------------------------------
"$E2E_PROGRAM" -setuptask -silent >>"$E2E_ROOT/program.out" 2>&1 || e2e_fail "-setuptask -silent did not end with 0"
folder="$E2E_ROOT/machine-tasks/Pellmarsh/Korvex Shredder"
mv "$folder/Start Shredder.xml" "$folder/Schredder starten.xml"
old_entry="$E2E_ROOT/system-autostart/pellmarsh-task-_5CPellmarsh_5CKorvex_20Shredder_5CStart_20Shredder.desktop"
entry="$E2E_ROOT/system-autostart/pellmarsh-task-_5CPellmarsh_5CKorvex_20Shredder_5CSchredder_20starten.desktop"
sed -e 's/^Name=Start Shredder$/Name=Schredder starten/' -e 's/Start Shredder$/Schredder starten/' "$old_entry" >"$entry"
rm "$old_entry"
e2e_log "stored before the start: $(stored_files | tr '\n' ' ')"

# ---- German from the command line: the task is on, switching it off removes it -------------------
e2e_start_program --lang de
second=$E2E_LAST_PID
window="$(e2e_main_window "the German window")"
mouse_away
menu_bar_picture "$E2E_ARTEFACTS/menu-bar-german.png"
e2e_pictures_differ "$E2E_ARTEFACTS/menu-bar-english.png" "$E2E_ARTEFACTS/menu-bar-german.png" ||
    e2e_fail "--lang de shows the English menu bar"

click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not open"
e2e_wait_until 10 blue_at "$TASK_ON_HALF" || e2e_fail "the task stored under its German name is shown as off"
e2e_screenshot settings-task-on
click "$TASK_STATE"
e2e_wait_until 10 not_blue_at "$TASK_ON_HALF" || e2e_fail "the task's check box did not change"

# ---- ... and choosing English restarts into English ------------------------------------------------
menus=$(e2e_popup_count)
click "$LANGUAGE_VALUE"
e2e_wait_until 10 e2e_popup_count_above "$menus" || e2e_fail "the language menu did not open"
# "System default language", "Deutsch - German", "English - English".
xdotool key --delay 50 Down Down Down Return
e2e_screenshot settings-english-chosen
click "$APPLY"
e2e_wait_exit "$second" 20 || e2e_fail "the program did not end for the language restart"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT for the language restart"
e2e_forget_pid "$second"

[ -z "$(stored_files)" ] || e2e_fail "left in the task stores after switching the task off: $(stored_files | tr '\n' ' ')"
e2e_log "the task under its German name and its autostart entry are gone"

window="$(e2e_main_window "the restarted window")"
third="$(xdotool getwindowpid "$window")"
E2E_PIDS+=("$third")
arguments="$(tr '\0' ' ' <"/proc/$third/cmdline")"
[[ "$arguments" == *"/langchange"* && "$arguments" != *"--lang"* ]] || e2e_fail "restarted with: $arguments"
mouse_away
e2e_wait_until 10 menu_bar_is "$E2E_ARTEFACTS/menu-bar-english.png" || {
    cp "$E2E_ROOT/now.png" "$E2E_ARTEFACTS/menu-bar-restarted.png"
    e2e_fail "the restarted program does not show the English menu bar (menu-bar-restarted.png)"
}
e2e_screenshot restarted-english
e2e_log "restarted into English with: $arguments"
