#!/bin/bash
# The update check against a server that cannot be reached, end to end: in English a closed port
# on 127.0.0.1 (refused at once), in German a port that takes the connection and never answers
# (the check's deadline ends it). Each time the status button turns from "Checking for updates..."
# into the failure row with the reason below it, and a click on it opens no upgrade page.
# Usage: upgrade-unreachable.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
. "$HERE/pages-lib.sh"
e2e_setup local-services
pages_use_recorders
pages_write_settings 1

# Waits for the failure row, saves it as NAME.png, clicks it, and proves by opening the about
# page afterwards (its click is handled after the status button's) that no upgrade page came.
expect_failure_row()
{
    local name="$1" seconds="$2"
    e2e_wait_until "$seconds" grep -qF "DoUpdateCheckResult: ucrException" "$E2E_ROOT/program.out" ||
        e2e_fail "the failed check was never reported: $(tail -c 2000 "$E2E_ROOT/program.out")"
    ! grep -qF "DoUpdateCheckResult: ucrOutdated" "$E2E_ROOT/program.out" || e2e_fail "a failed check offered an upgrade"
    shoot "$name"
    click_at "$STATUS_X" "$STATUS_Y"
    open_page TFrameKorvex3About "$name-then-about" click_at "$ABOUT_X" "$ABOUT_Y"
    [ "$(output_count "Opening frame TFrameKorvex3ChangeLog")" -eq 0 ] || e2e_fail "the failure row opened the upgrade page"
    back_to TFrameKorvex3Shredder
    pages_close_program
}

# ---- English: nothing listens on the port (the local services of e2e_setup) -------------------
pages_start_program
expect_failure_row upgrade-refused 20

# ---- German: the server takes the connection and stays silent ---------------------------------
: >"$E2E_ROOT/program.out"
/usr/bin/python3 -I -c '
import os, socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
with open(sys.argv[1] + ".part", "w") as port:
    port.write(str(server.getsockname()[1]))
os.rename(sys.argv[1] + ".part", sys.argv[1])
held = []
while True:
    held.append(server.accept()[0])
' "$E2E_ROOT/silent-port" >"$E2E_ROOT/silent.log" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_until 10 test -s "$E2E_ROOT/silent-port" || e2e_fail "the silent server did not start: $(cat "$E2E_ROOT/silent.log")"
export KORVEX3_WEB_BASE="https://127.0.0.1:$(cat "$E2E_ROOT/silent-port")"
pages_start_program --lang de
shoot upgrade-waiting-de
! grep -qF "DoUpdateCheckResult" "$E2E_ROOT/program.out" || e2e_fail "a silent server's check ended at once"
expect_failure_row upgrade-silent-de 60
e2e_log "failed update checks shown in ${SECONDS} s"
