#!/bin/bash
# The document pages end to end: the manual, privacy policy and contributions pages from the help
# menu, the history and the charter through the manual's links, a web link in the manual reaching
# a recording URL opener, the about page from the link panel and both log pages from the help menu.
# Usage: documents.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
. "$HERE/pages-lib.sh"
e2e_setup
pages_use_recorders
pages_write_settings 0
pages_start_program

# The manual from the help menu, with the history and the charter through its links.
open_page TFrameKorvex3Manual manual help_menu_entry 1
open_page TFrameKorvex3History history document_link 3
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
open_page TFrameKorvex3ConnectionLog connections-empty help_menu_entry 5
back_to TFrameKorvex3Shredder
open_page TFrameKorvex3DebugLog debug-log help_menu_entry 6
back_to TFrameKorvex3Shredder

[ "$(wc -l <"$E2E_ROOT/opened-urls")" -eq 1 ] || e2e_fail "more addresses were opened: $(cat "$E2E_ROOT/opened-urls")"
[ ! -e "$E2E_ROOT/elevated" ] || e2e_fail "something was started elevated: $(cat "$E2E_ROOT/elevated")"
pages_close_program
e2e_log "all pages shown in ${SECONDS} s"
