#!/bin/bash
# The document pages end to end: the manual, privacy policy and contributions pages from the help
# menu, the history and the charter through the manual's links, the about page from the link panel,
# both log pages from the help menu, a web link in the manual reaching a recording URL opener, and
# the upgrade page against a loopback HTTPS server that offers a newer version: the installer
# downloads with progress, lands only when complete, and Install goes to a recording elevation
# command.
# Usage: documents.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
e2e_setup

# Nothing the program starts may reach a real browser or elevation prompt: both commands are
# recorders, in place before the program starts.
mkdir -p "$E2E_ROOT/bin" "$E2E_ROOT/server"
cat >"$E2E_ROOT/bin/record-url" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$E2E_ROOT/opened-urls"
EOF
cat >"$E2E_ROOT/bin/record-elevation" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$E2E_ROOT/elevated.part" && mv "$E2E_ROOT/elevated.part" "$E2E_ROOT/elevated"
EOF
chmod 700 "$E2E_ROOT/bin/record-url" "$E2E_ROOT/bin/record-elevation"
export KORVEX_URL_OPENER="$E2E_ROOT/bin/record-url" KORVEX_ELEVATION_COMMAND="$E2E_ROOT/bin/record-elevation"

# The web services: a self-signed certificate for 127.0.0.1 that the program is told to trust.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" \
    -keyout "$E2E_ROOT/server/key.pem" -out "$E2E_ROOT/server/cert.pem" 2>"$E2E_ROOT/openssl.log" ||
    e2e_fail "no certificate: $(cat "$E2E_ROOT/openssl.log")"
python3 "$HERE/loopback-https-server.py" "$E2E_ROOT/server/cert.pem" "$E2E_ROOT/server/key.pem" "$E2E_ROOT/server" \
    >"$E2E_ROOT/server.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_until 20 test -s "$E2E_ROOT/server/port" || e2e_fail "the HTTPS server did not start: $(cat "$E2E_ROOT/server.log")"
port="$(cat "$E2E_ROOT/server/port")"
export KORVEX3_WEB_BASE="https://127.0.0.1:$port" KORVEX3_CA_BUNDLE="$E2E_ROOT/server/cert.pem"

# Settings: the debug log and connections shown, the update check on.
cat >"$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json" <<'EOF'
{"format": "korvex-registry-hive", "version": 1, "key": {"name": "", "values": [], "keys": [
 {"name": "SOFTWARE", "values": [], "keys": [
  {"name": "Pellmarsh Ltd.", "values": [], "keys": [
   {"name": "Korvex 3", "values": [], "keys": [
    {"name": "UI", "values": [{"name": "ShowDebugLog", "type": 4, "data": 1}], "keys": []},
    {"name": "Network", "values": [{"name": "AlwaysShowConnections", "type": 4, "data": 1}], "keys": []},
    {"name": "Ferrox", "values": [], "keys": [
     {"name": "Updates", "values": [{"name": "AutoCheck", "type": 4, "data": 1}], "keys": []}]}]}]}]}]}}
EOF

# --- helpers of this scenario ---------------------------------------------------------------

# True once the program's output holds a line with exactly TEXT (fixed string).
output_has_line() { grep -qxF -- "$1" "$E2E_ROOT/program.out"; }

# How many lines of the program's output hold exactly TEXT.
output_count() { grep -cxF -- "$1" "$E2E_ROOT/program.out" || true; }

# Waits until page CLASS has been opened once more than BEFORE times.
wait_opened()
{
    local class="$1" before="$2"
    e2e_wait_until 10 opened_more "$class" "$before" || e2e_fail "page $class did not open; output: $(tail -c 3000 "$E2E_ROOT/program.out")"
}
opened_more() { [ "$(output_count "Opening frame $1")" -gt "$2" ]; }

# True when two pictures of the window taken one after the other are the same: it has settled.
window_settled()
{
    import -window "$window" "$E2E_ROOT/settle-a.png" 2>/dev/null || return 1
    import -window "$window" "$E2E_ROOT/settle-b.png" 2>/dev/null || return 1
    [ "$(compare -metric AE "$E2E_ROOT/settle-a.png" "$E2E_ROOT/settle-b.png" null: 2>&1)" = "0" ]
}

# Saves the window (not the whole screen) as NAME.png once it has settled.
shoot()
{
    e2e_wait_until 10 window_settled || e2e_fail "the window did not settle for $1"
    import -window "$window" "$E2E_ARTEFACTS/$1.png"
    e2e_log "screenshot $E2E_ARTEFACTS/$1.png after ${SECONDS} s"
}

# Clicks at X, Y of the window. The pointer first goes one pixel off, since a synchronous move to
# where it already is waits for a motion that never comes.
click_at()
{
    xdotool mousemove "$((X + $1 + 1))" "$((Y + $2 + 1))" mousemove --sync "$((X + $1))" "$((Y + $2))" click 1
}

# Opens the help menu and picks its Nth visible entry with the keyboard.
help_menu_entry()
{
    click_at "$HELP_ARROW_X" "$HELP_ARROW_Y"
    e2e_wait_until 10 popup_shown || e2e_fail "the help menu did not open"
    local i
    for ((i = 0; i < $1; i++)); do xdotool key --delay 30 Down; done
    xdotool key Return
}
popup_shown() { [ "$(xdotool search --onlyvisible --class Korvex3Shredder 2>/dev/null | wc -l)" -gt 1 ]; }

# Shows page CLASS (opened by the caller's ACTION...), waits for it and saves it as NAME.png.
open_page()
{
    local class="$1" name="$2"
    shift 2
    local before
    before="$(output_count "Opening frame $class")"
    "$@"
    wait_opened "$class" "$before"
    shoot "$name"
}

back() { xdotool key Escape; }

# Puts the keyboard focus on the document's heading (before every link) and activates its Nth
# link in Tab order.
document_link()
{
    click_at 60 65
    local i
    for ((i = 0; i < $1; i++)); do xdotool key --delay 30 Tab; done
    xdotool key Return
}

file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# --- the scenario ------------------------------------------------------------------------------

# Places in the window at 96 dpi (880 x 495): the help entry's arrow on the menu bar, the about
# link in the link panel, and the upgrade status button.
HELP_ARROW_X=753 HELP_ARROW_Y=20
ABOUT_X=63 ABOUT_Y=82
STATUS_X=700 STATUS_Y=90
# On the upgrade page: the table's Download action, and Install, which shows at its right once
# the installer has arrived.
DOWNLOAD_X=805 DOWNLOAD_Y=363
INSTALL_X=818 INSTALL_Y=363

e2e_start_program -debugconsole
program=$E2E_LAST_PID
window="$(e2e_wait_window "Korvex Ferrox")"
e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "the window was never painted"
eval "$(xdotool getwindowgeometry --shell "$window")"
wait_opened TFrameKorvex3Shredder 0

# The upgrade check asked our server and was told of version 99.1.0.
e2e_wait_until 20 grep -qF "DoUpdateCheckResult: ucrOutdated" "$E2E_ROOT/program.out" ||
    e2e_fail "the upgrade check did not report a newer version; requests: $(cat "$E2E_ROOT/server/requests.log" 2>/dev/null)"
shoot home-with-upgrade

# The help menu: the manual, with the history and the charter through its links.
open_page TFrameKorvex3Manual manual help_menu_entry 1
open_page TFrameKorvex3History history document_link 3
back_to() { local before; before="$(output_count "Opening frame $1")"; back; wait_opened "$1" "$before"; }
back_to TFrameKorvex3Manual
open_page TFrameKorvex3ChartaOfHumanRights charter document_link 6
back_to TFrameKorvex3Manual

# The manual's web link goes to the recording opener and nowhere else.
document_link 7
e2e_wait_until 10 test -s "$E2E_ROOT/opened-urls" || e2e_fail "the web link did not reach the URL opener"
[ "$(cat "$E2E_ROOT/opened-urls")" = "https://www.pellmarsh.example/" ] ||
    e2e_fail "the URL opener was given: $(cat "$E2E_ROOT/opened-urls")"
back_to TFrameKorvex3Shredder

open_page TFrameKorvex3PrivacyPolicy privacy help_menu_entry 2
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3Contributions contributions help_menu_entry 3
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3About about click_at "$ABOUT_X" "$ABOUT_Y"
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3ConnectionLog connections help_menu_entry 5
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3DebugLog debug-log help_menu_entry 6
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3ChangeLog changelog click_at "$STATUS_X" "$STATUS_Y"

# The upgrade: Download fetches the installer into the Updates folder with progress; while the
# server holds back its second half only the partial file exists.
updates="$XDG_CONFIG_HOME/Korvex3Shredder/Updates"
installer="$updates/KorvexSetup-99.1.0.exe"
# The file stream writes in blocks of a few kilobytes, so a little of the first half may still
# be in its buffer.
half=$(($(file_size "$E2E_ROOT/server/installer.bin") / 2))
half_arrived() { [ "$(file_size "$installer.part")" -ge $((half - 65536)) ]; }
click_at "$DOWNLOAD_X" "$DOWNLOAD_Y"
e2e_wait_until 20 half_arrived ||
    e2e_fail "the first half did not arrive: $(ls -l "$updates" 2>&1); requests: $(cat "$E2E_ROOT/server/requests.log")"
[ ! -e "$installer" ] || e2e_fail "the installer was there before its download was complete"
shoot changelog-downloading
touch "$E2E_ROOT/server/release"
e2e_wait_until 20 test -f "$installer" || e2e_fail "the installer never arrived"
cmp -s "$installer" "$E2E_ROOT/server/installer.bin" || e2e_fail "the installer differs from what the server sent"
[ ! -e "$installer.part" ] || e2e_fail "the partial file was left behind"
[ ! -e "$E2E_ROOT/elevated" ] || e2e_fail "the installer was started without the user asking"
shoot changelog-downloaded

# Install hands the installer to the elevation command (a recorder here).
click_at "$INSTALL_X" "$INSTALL_Y"
e2e_wait_until 10 test -f "$E2E_ROOT/elevated" || e2e_fail "Install did not reach the elevation command"
[ "$(tail -n1 "$E2E_ROOT/elevated")" = "$installer" ] || e2e_fail "Install started: $(cat "$E2E_ROOT/elevated")"

# Nothing more went to the browser, and the close glyph ends the program with 0.
[ "$(wc -l <"$E2E_ROOT/opened-urls")" -eq 1 ] || e2e_fail "more addresses were opened: $(cat "$E2E_ROOT/opened-urls")"
click_at $((WIDTH - 20)) 21
e2e_wait_exit "$program" 10 || e2e_fail "the program did not end after the close glyph was clicked"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
e2e_log "all pages shown in ${SECONDS} s"
