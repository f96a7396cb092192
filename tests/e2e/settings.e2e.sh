#!/bin/bash
# The settings end to end: Dark Mode applied on the settings page restyles the page and the bars;
# a language chosen in the system menu restarts the program in that language (one process
# afterwards, the old one ends with 0); a plain user who clicks a template that needs
# administrator rights gets the elevation page, and Elevate runs the elevation command with the
# program's absolute path.
# Usage: settings.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# A program folder of this scenario's own (a link to the built program, its catalogues and a
# templates database with one template that needs administrator rights), so the processes of
# this run are told apart from any other by their program path, and the plain user can read it.
chmod 755 "$E2E_ROOT"
program_dir="$E2E_ROOT/bin"
mkdir -p "$program_dir/locale" "$program_dir/data"
ln "$E2E_PROGRAM" "$program_dir/Korvex3Shredder" 2>/dev/null || cp "$E2E_PROGRAM" "$program_dir/Korvex3Shredder"
cp "$(dirname "$E2E_PROGRAM")"/locale/*.po "$program_dir/locale/"
gzip -c >"$program_dir/data/carnwold.bin" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ferrox>
  <groups><group id="1" slug="system" text="System"/></groups>
  <templates>
    <template type="file" id="E2E-System-Cache" title="System cache" category="Browser" needsElevation="true">
      <operatingSystems><os id="osLinux"/></operatingSystems>
      <attributes><file path="$E2E_ROOT/nothing-here" mask="*.tmp" recursive="false"/></attributes>
    </template>
  </templates>
</ferrox>
EOF
chmod -R a+rX "$program_dir"
E2E_PROGRAM="$program_dir/Korvex3Shredder"

# Window-relative places at 96 dpi (the window is 880 x 495).
SETTINGS_ENTRY="629 20"      # "Settings" in the menu bar
LOGO="50 20"                 # the logo opens the system menu
DARK_MODE_VALUE="800 271"    # the Dark Mode row's value on the settings page
APPLY="747 471"              # "Apply" in the button bar
ADD_MORE="729 373"           # "Add more..." on the home page's table
FIRST_TEMPLATE_STATE="790 256" # the state cell of the first template
WHEEL="440 212"              # the middle of the wheel

click() { xdotool mousemove --sync --window "$window" $1 click 1; }

# Processes running this scenario's program (one find, not a process per entry of /proc).
our_processes()
{
    local exe pid
    while read -r exe; do
        pid="${exe#/proc/}"
        pid="${pid%/exe}"
        e2e_process_gone "$pid" || echo "$pid"
    done < <(find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$E2E_PROGRAM" 2>/dev/null)
}

dark_at() { e2e_is_dark "$(e2e_pixel_hex "$window" "$1" "$2")"; }
light_at() { ! dark_at "$1" "$2"; }
# The settings page's scroll bar at the right edge.
settings_page_shown() { [ "$(e2e_pixel_hex "$window" 872 100)" != "$(e2e_pixel_hex "$window" 860 100)" ]; }
# "click to continue as admin" in the first template's state cell.
templates_listed() { [ "$(e2e_area_colours "$window" 160 14 682 249)" -gt 2 ]; }
# "Why do I see this?" below the wheel.
elevation_page_shown() { [ "$(e2e_area_colours "$window" 140 12 370 390)" -gt 2 ]; }

# ---- Dark Mode on the settings page -------------------------------------------------------------
e2e_start_program
first=$E2E_LAST_PID
window="$(e2e_main_window)"
light_at 400 20 || e2e_fail "the menu bar starts dark"

click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not open"
menus=$(e2e_popup_count)
click "$DARK_MODE_VALUE"
e2e_wait_until 10 e2e_popup_count_above "$menus" || e2e_fail "the Dark Mode value menu did not open"
# The menu offers "Based on global system setting", "Always off", "Always on".
xdotool key --delay 50 Down Down Down Return
click "$APPLY"
e2e_wait_until 10 dark_at 400 20 || e2e_fail "the menu bar did not turn dark after Apply"
click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not open again"
# Page background between the categories, the table's right margin, the button bar.
for place in "400 190" "850 150" "400 480"; do
    e2e_wait_until 10 dark_at $place || e2e_fail "not dark at $place: $(e2e_pixel_hex "$window" $place)"
done
e2e_screenshot settings-dark

# ---- German through the system menu -------------------------------------------------------------
menus=$(e2e_popup_count)
click "$LOGO"
e2e_wait_until 10 e2e_popup_count_above "$menus" || e2e_fail "the system menu did not open"
# The languages follow Restore, Move, Minimize, Maximize and Close; German is the only one.
xdotool key --delay 50 Up Return
e2e_wait_exit "$first" 20 || e2e_fail "the program did not end for the language restart"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT for the language restart"
e2e_forget_pid "$first"
window="$(e2e_main_window "the restarted window")"
second="$(xdotool getwindowpid "$window")"
E2E_PIDS+=("$second")
running="$(our_processes | tr '\n' ' ')"
[ "$running" = "$second " ] || e2e_fail "processes after the restart: $running(window of $second)"
tr '\0' ' ' <"/proc/$second/cmdline" | grep -q -- "--lang de /sysmenulangchange" ||
    e2e_fail "restarted with: $(tr '\0' ' ' <"/proc/$second/cmdline")"
click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the German settings page did not open"
e2e_screenshot settings-german
kill "$second"
e2e_wait_until 10 e2e_process_gone "$second" || e2e_fail "the restarted program did not end"
e2e_forget_pid "$second"

# ---- A plain user and the elevation page --------------------------------------------------------
# The plain user's own folders and a recording elevation command.
user_root="$E2E_ROOT/user"
for name in home config data state cache runtime registry-user registry-machine eventlog tasks autostart \
            machine-tasks system-autostart; do
    mkdir -p "$user_root/$name"
done
chmod 700 "$user_root/runtime"
record="$E2E_ROOT/elevation-call"
cat >"$E2E_ROOT/record-elevation" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$record"
EOF
chmod 755 "$E2E_ROOT/record-elevation"
touch "$record"
# As root (CI) the program runs as nobody; a plain user running the suite is one already.
as_plain_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$user_root" "$record"
    as_plain_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

env HOME="$user_root/home" XDG_CONFIG_HOME="$user_root/config" XDG_DATA_HOME="$user_root/data" \
    XDG_STATE_HOME="$user_root/state" XDG_CACHE_HOME="$user_root/cache" XDG_RUNTIME_DIR="$user_root/runtime" \
    KORVEX_REGISTRY_USER_DIR="$user_root/registry-user" KORVEX_REGISTRY_MACHINE_DIR="$user_root/registry-machine" \
    KORVEX_EVENTLOG_DIR="$user_root/eventlog" KORVEX_TASKS_DIR="$user_root/tasks" \
    KORVEX_AUTOSTART_DIR="$user_root/autostart" KORVEX_MACHINE_TASKS_DIR="$user_root/machine-tasks" \
    KORVEX_SYSTEM_AUTOSTART_DIR="$user_root/system-autostart" \
    KORVEX_ELEVATION_COMMAND="$E2E_ROOT/record-elevation" \
    "${as_plain_user[@]}" "$E2E_PROGRAM" >>"$E2E_ROOT/user.out" 2>&1 &
user_pid=$!
E2E_PIDS+=("$user_pid")
window="$(e2e_main_window "the plain user's window")"
[ "$(stat -c %u "/proc/$user_pid")" -ne 0 ] || e2e_fail "the program runs as root"

click "$ADD_MORE"
# The template is listed with "click to continue as admin" instead of a check box.
e2e_wait_until 10 templates_listed || e2e_fail "the templates page did not list the template"
e2e_screenshot templates-plain-user
click "$FIRST_TEMPLATE_STATE"
e2e_wait_until 10 elevation_page_shown || e2e_fail "the elevation page did not open"
e2e_screenshot elevation-page
click "$WHEEL"
e2e_wait_until 10 e2e_file_has_line "$record" || e2e_fail "Elevate did not run the elevation command"
e2e_wait_exit "$user_pid" 10 || e2e_fail "the window did not close after the elevation command started"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the plain user's program ended with $E2E_EXIT"
e2e_forget_pid "$user_pid"
mapfile -t call <"$record"
e2e_log "elevation command called with: ${call[*]}"
[ "${call[0]}" = /usr/bin/env ] && [ "${call[1]}" = "DISPLAY=$DISPLAY" ] && [ "${call[-1]}" = "$E2E_PROGRAM" ] ||
    e2e_fail "elevation command called with: ${call[*]}"
