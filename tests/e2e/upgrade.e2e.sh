#!/bin/bash
# The upgrade page end to end against a loopback HTTPS server that offers a newer version: the
# check at start reports it, the connection log shows the request, the installer downloads with
# progress and lands only when complete, and Install goes to a recording elevation command.
# Usage: upgrade.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
. "$HERE/pages-lib.sh"
e2e_setup
pages_use_recorders
pages_write_settings 1

pages_start_web_server

pages_start_program
e2e_wait_until 20 grep -qF "DoUpdateCheckResult: ucrOutdated" "$E2E_ROOT/program.out" ||
    e2e_fail "the upgrade check did not report a newer version; requests: $(cat "$E2E_ROOT/server/requests.log" 2>/dev/null)"
shoot home-with-upgrade
open_page TFrameKorvex3ConnectionLog connections help_menu_entry 5
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3ChangeLog changelog click_at "$STATUS_X" "$STATUS_Y"

# Download fetches the installer into the Updates folder with progress; while the server holds
# back its second half only the partial file exists.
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

[ ! -e "$E2E_ROOT/opened-urls" ] || e2e_fail "addresses were opened: $(cat "$E2E_ROOT/opened-urls")"
pages_close_program
e2e_log "upgrade shown in ${SECONDS} s"
