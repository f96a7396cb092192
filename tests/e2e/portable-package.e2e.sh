#!/bin/bash
# Portable mode asked for by policy (PortableEdition) for a copy the package manager installed:
# the window opens all the same, the settings beside the program are read (their Dark Mode value
# shows), Apply says the settings cannot be stored, and nothing is written anywhere: not into the
# package's folder, not into the user's or the machine's stores, no log file and no event log, and
# no folder is made.
# The package database is a folder of this scenario's own that names the copy as installed.
# Usage: portable-package.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# Window-relative places at 96 dpi (the window is 880 x 495).
SETTINGS_ENTRY="629 20" # "Settings" in the menu bar
APPLY="747 471"         # "Apply" in the button bar
click() { xdotool mousemove --sync --window "$window" $1 click 1; }
dark_bar() { e2e_is_dark "$(e2e_pixel_hex "$window" 400 20)"; }
settings_page_shown() { [ "$(e2e_pixel_hex "$window" 872 100)" != "$(e2e_pixel_hex "$window" 860 100)" ]; }

# The installed copy and the package database that lists it.
package="$E2E_ROOT/opt/korvex3shredder"
mkdir -p "$package/locale" "$E2E_ROOT/dpkg/info"
cp "$E2E_PROGRAM" "$package/Korvex3Shredder"
cp "$(dirname "$E2E_PROGRAM")"/locale/*.po "$package/locale/"
printf '/.\n/opt\n%s\n%s/Korvex3Shredder\n' "$package" "$package" >"$E2E_ROOT/dpkg/info/korvex3shredder.list"
printf '/.\n/usr\n/usr/bin\n/usr/bin/other\n' >"$E2E_ROOT/dpkg/info/other.list"
for name in korvex3shredder other; do
    printf 'Package: %s\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: m\nDescription: d\n\n' "$name"
done >"$E2E_ROOT/dpkg/status"
export KORVEX_DPKG_ADMIN_DIR="$E2E_ROOT/dpkg"
E2E_PROGRAM="$package/Korvex3Shredder"
# The administrator's policy, and the settings the copy was shipped with.
python3 - "$E2E_ROOT/registry-machine/HKEY_LOCAL_MACHINE.json" <<'EOF'
import json, sys
def key(name, keys=(), values=()):
    return {"name": name, "keys": list(keys), "values": list(values)}
policy = key("Korvex 3", values=[{"name": "PortableEdition", "type": 4, "data": 1}])
tree = key("HKEY_LOCAL_MACHINE", [key("SOFTWARE", [key("Policies", [key("Pellmarsh Ltd.", [policy])])])])
json.dump({"format": "korvex-registry-hive", "version": 1, "key": tree}, open(sys.argv[1], "w"), indent=1)
EOF
printf '[UI]\nDarkMode=4\n' >"$package/Korvex3.ini"
printf '[Logging]\nLogFilename=%s\n' "$package" >"$package/portable.ini"

# Every file of the run's folder but the scenario's own, with its modification time, and every
# folder: an empty folder made is a trace too.
snapshot()
{
    find "$E2E_ROOT" \( -path "$E2E_ROOT/runtime" -o -name program.out -o -name xvfb.log -o -name display \) -prune \
        -o -type f -printf '%P %T@\n' -o -type d -printf '%P/\n' | sort
}
before="$(snapshot)"

e2e_start_program
pid=$E2E_LAST_PID
window="$(e2e_main_window)"
grep -qF "$package/ belongs to the installed package" "$E2E_ROOT/program.out" ||
    e2e_fail "the program did not say why nothing is stored: $(cat "$E2E_ROOT/program.out")"
# DarkMode=4 of the settings beside the program: always dark.
e2e_wait_until 10 dark_bar ||
    e2e_fail "portable.ini was not read: the menu bar is $(e2e_pixel_hex "$window" 400 20)"

click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || { e2e_screenshot settings-not-shown; e2e_fail "the settings page did not open"; }
popups=$(e2e_popup_count)
click "$APPLY"
e2e_wait_until 10 e2e_popup_count_above "$popups" || e2e_fail "Apply did not say that the settings cannot be stored"
e2e_screenshot apply-refused

kill -TERM "$pid"
e2e_wait_exit "$pid" 20 || e2e_fail "the program did not end on SIGTERM"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
after="$(snapshot)"
[ "$before" = "$after" ] || e2e_fail "files written or changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
e2e_log "portable mode in a package folder: the window opened, nothing was written"
