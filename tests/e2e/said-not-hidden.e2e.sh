#!/bin/bash
# Failures the user is told about, not left to guess: a damaged settings file is named in a message
# at start (and kept as it is); Apply on the settings page that cannot save says so and the page
# stays open; Help > Support Forum with no program to open it shows a message, and no opener child
# is left defunct after several clicks.
# Usage: said-not-hidden.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
. "$HERE/pages-lib.sh"
e2e_setup local-services

# Window-relative places at 96 dpi (880 x 495).
SETTINGS_ENTRY_X=629 SETTINGS_ENTRY_Y=20
APPLY_X=747 APPLY_Y=471

windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
message_shown() { [ "$(windows_named "Korvex Ferrox")" -gt 1 ]; }
message_gone() { [ "$(windows_named "Korvex Ferrox")" -eq 1 ]; }
# Answers the message with Return and waits until it is gone.
answer_message()
{
    local box
    box="$(xdotool search --onlyvisible --name "^Korvex Ferrox\$" | grep -vx "$window" | head -n1)"
    xdotool windowfocus --sync "$box" key Return
    e2e_wait_until 10 message_gone || e2e_fail "the message did not close"
}
settings_page_shown() { [ "$(e2e_pixel_hex "$window" 872 100)" != "$(e2e_pixel_hex "$window" 860 100)" ]; }
defunct_children() { ps --ppid "$program" -o stat= 2>/dev/null | grep -c '^Z' || true; }

# ---- a damaged settings file --------------------------------------------------------------------
hive="$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json"
printf '{"format": "korvex-registry-hive", "version": 1, "key": {"name": "", "val' >"$hive"
cp "$hive" "$E2E_ROOT/hive-as-it-was"
pages_start_program
e2e_wait_until 15 message_shown || e2e_fail "no message about the damaged settings file"
e2e_screenshot damaged-settings-at-start
grep -qF "Settings store problem shown: $hive: damaged" "$E2E_ROOT/program.out" ||
    e2e_fail "the message does not name $hive: $(grep -F 'Settings store' "$E2E_ROOT/program.out")"
answer_message

# Apply cannot save: the message says so, the page stays.
click_at "$SETTINGS_ENTRY_X" "$SETTINGS_ENTRY_Y"
wait_opened TFrameKorvex3Setting 0
e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not show"
click_at "$APPLY_X" "$APPLY_Y"
e2e_wait_until 10 message_shown || e2e_fail "Apply that could not save said nothing"
e2e_screenshot apply-not-saved
grep -qF "Settings not saved: $hive" "$E2E_ROOT/program.out" || e2e_fail "the Apply message does not name $hive"
answer_message
settings_page_shown || e2e_fail "the settings page closed although nothing was saved"
[ "$(output_count "Opening frame TFrameKorvex3Shredder")" -eq 1 ] || e2e_fail "Apply went back to the home page"
cmp -s "$hive" "$E2E_ROOT/hive-as-it-was" || e2e_fail "the damaged settings file was changed"
back_to TFrameKorvex3Shredder
pages_close_program

# ---- Support Forum with nothing to open it --------------------------------------------------------
rm -f "$hive"
mkdir -p "$E2E_ROOT/bin"
# What xdg-open does without a browser: it ends with status 3.
printf '#!/bin/sh\nexit 3\n' >"$E2E_ROOT/bin/no-browser"
chmod 700 "$E2E_ROOT/bin/no-browser"
export KORVEX_URL_OPENER="$E2E_ROOT/bin/no-browser"
pages_start_program
for click in 1 2 3; do
    help_menu_entry 4
    e2e_wait_until 10 message_shown || e2e_fail "Support Forum without a browser said nothing (click $click)"
    [ "$click" -eq 1 ] && e2e_screenshot forum-not-opened
    answer_message
done
e2e_wait_until 5 eval '[ "$(defunct_children)" -eq 0 ]' || e2e_fail "$(defunct_children) defunct children after 3 clicks"
[ "$(grep -c "Nothing could open" "$E2E_ROOT/program.out")" -eq 3 ] || e2e_fail "not every click was told"

# No opener at all: said at once.
pages_close_program
export KORVEX_URL_OPENER="$E2E_ROOT/bin/no-such-opener"
pages_start_program
help_menu_entry 4
e2e_wait_until 10 message_shown || e2e_fail "Support Forum without an opener said nothing"
grep -qF "$E2E_ROOT/bin/no-such-opener: No such file or directory" "$E2E_ROOT/program.out" ||
    e2e_fail "the missing opener is not named"
answer_message
pages_close_program
e2e_log "the damaged settings file, the failed Apply and the unopened forum were each said"
