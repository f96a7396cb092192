# Shared by the scenarios of the document, log and upgrade pages (bash, sourced after e2e-lib.sh
# and e2e_setup): recording stand-ins for the browser and the elevation prompt, the settings the
# pages need, and ways to open a page and wait until it is shown and painted.

# Nothing the program starts may reach a real browser or elevation prompt: both commands are
# recorders. Call before the program starts.
pages_use_recorders()
{
    mkdir -p "$E2E_ROOT/bin"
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
}

# The web services on a loopback HTTPS server (loopback-https-server.py, files in $E2E_ROOT/server)
# with a self-signed certificate for 127.0.0.1 that the program is told to trust. Call before the
# program starts.
pages_start_web_server()
{
    mkdir -p "$E2E_ROOT/server"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1" -keyout "$E2E_ROOT/server/key.pem" -out "$E2E_ROOT/server/cert.pem" \
        2>"$E2E_ROOT/openssl.log" || e2e_fail "no certificate: $(cat "$E2E_ROOT/openssl.log")"
    # The system's interpreter, isolated from the user's site packages (a version manager's shim in
    # PATH can take seconds to start).
    local python=/usr/bin/python3
    [ -x "$python" ] || python="$(command -v python3)" || e2e_fail "no python3"
    "$python" -I "$HERE/loopback-https-server.py" "$E2E_ROOT/server/cert.pem" "$E2E_ROOT/server/key.pem" "$E2E_ROOT/server" \
        >"$E2E_ROOT/server.log" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_wait_until 30 test -s "$E2E_ROOT/server/port" || e2e_fail "the HTTPS server did not start: $(cat "$E2E_ROOT/server.log")"
    export KORVEX3_WEB_BASE="https://127.0.0.1:$(cat "$E2E_ROOT/server/port")" KORVEX3_CA_BUNDLE="$E2E_ROOT/server/cert.pem"
}

# The user settings: the Debug Log and Connections entries shown, and the update check at start
# when AUTOCHECK is 1.
pages_write_settings()
{
    cat >"$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json" <<EOF
{"format": "korvex-registry-hive", "version": 1, "key": {"name": "", "values": [], "keys": [
 {"name": "SOFTWARE", "values": [], "keys": [
  {"name": "Pellmarsh Ltd.", "values": [], "keys": [
   {"name": "Korvex 3", "values": [], "keys": [
    {"name": "UI", "values": [{"name": "ShowDebugLog", "type": 4, "data": 1}], "keys": []},
    {"name": "Network", "values": [{"name": "AlwaysShowConnections", "type": 4, "data": 1}], "keys": []},
    {"name": "Ferrox", "values": [], "keys": [
     {"name": "Updates", "values": [{"name": "AutoCheck", "type": 4, "data": $1}], "keys": []}]}]}]}]}]}}
EOF
}

# Starts the program with ARGS (its "Opening frame" lines are the waits below) and waits for its
# home page; sets window, program, X, Y, WIDTH and HEIGHT.
pages_start_program()
{
    e2e_start_program -debugconsole "$@"
    program=$E2E_LAST_PID
    window="$(e2e_main_window)"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    wait_opened TFrameKorvex3Shredder 0
}

# The close glyph ends the program with 0.
pages_close_program()
{
    click_at $((WIDTH - 20)) 21
    e2e_wait_exit "$program" 10 || e2e_fail "the program did not end after the close glyph was clicked"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
}

# Places in the window at 96 dpi (880 x 495): the help entry's arrow on the menu bar, the about
# link in the link panel, and the upgrade status button.
HELP_ARROW_X=753 HELP_ARROW_Y=20
ABOUT_X=63 ABOUT_Y=82
STATUS_X=700 STATUS_Y=90
# On the upgrade page: the table's Download action, and Install, which shows at its right once
# the installer has arrived.
DOWNLOAD_X=805 DOWNLOAD_Y=363
INSTALL_X=818 INSTALL_Y=363

# How many lines of the program's output hold exactly TEXT.
output_count() { grep -cxF -- "$1" "$E2E_ROOT/program.out" || true; }

# Waits until page CLASS has been opened once more than BEFORE times.
wait_opened()
{
    local class="$1" before="$2"
    e2e_wait_until 10 opened_more "$class" "$before" || e2e_fail "page $class did not open; output: $(tail -c 3000 "$E2E_ROOT/program.out")"
}
opened_more() { [ "$(output_count "Opening frame $1")" -gt "$2" ]; }

# True when this picture of the window equals the one taken at the previous call: it has settled.
window_settled()
{
    import -window "$window" "$E2E_ROOT/settle-new.png" 2>/dev/null || return 1
    if [ -f "$E2E_ROOT/settle-old.png" ] &&
        [ "$(compare -metric AE "$E2E_ROOT/settle-old.png" "$E2E_ROOT/settle-new.png" null: 2>&1)" = "0" ]; then
        mv "$E2E_ROOT/settle-new.png" "$E2E_ROOT/settle.png"
        rm -f "$E2E_ROOT/settle-old.png"
        return 0
    fi
    mv "$E2E_ROOT/settle-new.png" "$E2E_ROOT/settle-old.png"
    return 1
}

# Saves the window (not the whole screen) as NAME.png once it has settled.
shoot()
{
    rm -f "$E2E_ROOT/settle-old.png"
    e2e_wait_until 10 window_settled || e2e_fail "the window did not settle for $1"
    mv "$E2E_ROOT/settle.png" "$E2E_ARTEFACTS/$1.png"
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
    for ((i = 0; i < $1; i++)); do xdotool key Down; done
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
    for ((i = 0; i < $1; i++)); do xdotool key Tab; done
    xdotool key Return
}

file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

back_to() { local before; before="$(output_count "Opening frame $1")"; back; wait_opened "$1" "$before"; }
