#!/bin/bash
# The sibling pages end to end. A copy of the program runs with the complete stand-in library
# beside it and an incomplete one in x64/: the Quiet-lamp check must take the one beside the
# program (only a complete library gets as far as asking for the database, which this program does
# not carry, so the check cannot run and the page says it is not available, its wheel standing
# still), and the Name warden check, whose breach service is a
# closed port on this machine, must end and show its failure on the wheel (an empty ring). Both pages are opened
# from the button bar and kept as screenshots.
# Usage: siblings.e2e.sh PROGRAM ARTEFACT_FOLDER (the stand-in libraries come from the environment:
# KORVEX_E2E_QUIETLAMP_STUB and KORVEX_E2E_QUIETLAMP_STUB_INCOMPLETE, set by tests/CMakeLists.txt).
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

for stub in "${KORVEX_E2E_QUIETLAMP_STUB:-}" "${KORVEX_E2E_QUIETLAMP_STUB_INCOMPLETE:-}"; do
    [ -f "$stub" ] || e2e_fail "stand-in library \"$stub\" not found"
done

# The library is looked for beside the program file itself, so the program is linked (or copied)
# into a folder of its own rather than reached through a symbolic link.
copy="$E2E_ROOT/program"
mkdir -p "$copy/x64"
ln "$E2E_PROGRAM" "$copy/Korvex3Shredder" 2>/dev/null || cp "$E2E_PROGRAM" "$copy/Korvex3Shredder"
cp -r "$(dirname "$E2E_PROGRAM")/locale" "$copy/locale"
cp "$KORVEX_E2E_QUIETLAMP_STUB" "$copy/Korvex3.Quietlamp64.so"
cp "$KORVEX_E2E_QUIETLAMP_STUB_INCOMPLETE" "$copy/x64/Korvex3.Quietlamp64.so"
E2E_PROGRAM="$copy/Korvex3Shredder"

e2e_start_program -debugconsole
program=$E2E_LAST_PID
window="$(e2e_main_window)"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 880 ] && [ "$HEIGHT" -eq 495 ] || e2e_fail "window is ${WIDTH}x${HEIGHT}, not 880x495"

# Places in the window at 96 dpi: the wheel, the button bar, the collapsed bar's first entry, the
# expanded bar's two entries and the page view's Back.
wheel_region="280x280+300+72"
bar_region="880x160+0+335"
collapsed_entry=(73 474)
quietlamp_entry=(73 418)
namewarden_entry=(219 418)
back_button=(823 471)

# A fingerprint of REGION (WxH+X+Y) of the window as it is on the screen now.
region_hash()
{
    import -window "$window" -crop "$1" +repage png:- 2>/dev/null | identify -format '%#' - 2>/dev/null
}

# True when REGION differs from the fingerprint BEFORE and two grabs in a row agree (any animation
# there has ended).
region_changed_and_settled()
{
    local first second
    first="$(region_hash "$1")" && [ -n "$first" ] && [ "$first" != "$2" ] || return 1
    second="$(region_hash "$1")" && [ "$first" = "$second" ]
}

# True when three grabs of REGION in a row agree.
region_still()
{
    local first second third
    first="$(region_hash "$1")" && second="$(region_hash "$1")" && third="$(region_hash "$1")" || return 1
    [ -n "$first" ] && [ "$first" = "$second" ] && [ "$second" = "$third" ]
}

region_moved() { [ "$(region_hash "$1")" != "$2" ]; }

click_in_window() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }

# Hovering over the collapsed bar expands it; the entry is clicked once the bar has settled.
open_from_bar()
{
    local name="$1" x="$2" y="$3" before
    # From outside the bar, so that it collapses first if it was open.
    xdotool mousemove --sync $((X + 150)) $((Y + 250))
    e2e_wait_until 10 region_still "$bar_region" || e2e_fail "the button bar did not come to rest"
    before="$(region_hash "$bar_region")"
    xdotool mousemove --sync $((X + collapsed_entry[0])) $((Y + collapsed_entry[1]))
    e2e_wait_until 10 region_changed_and_settled "$bar_region" "$before" || e2e_fail "the button bar did not expand"
    before="$(region_hash "$bar_region")"
    click_in_window "$x" "$y"
    # The page view replaces the bar's entries with its caption and Back.
    e2e_wait_until 10 region_changed_and_settled "$bar_region" "$before" || e2e_fail "the $name page did not open"
    grep -q "Opening frame TFrameCrossAppLink$name" "$E2E_ROOT/program.out" ||
        e2e_fail "the bar opened something other than the $name page: $(tail -n 5 "$E2E_ROOT/program.out")"
}

# The Quiet-lamp check ran on the library beside the program: the incomplete one in x64/ would have
# ended the check before it asked for the database.
ulmere_line="TFrameCrossAppLinkQuietlamp.StartCheck: Resource ULMERE not found"
e2e_wait_until 10 grep -q "$ulmere_line" "$E2E_ROOT/program.out" ||
    e2e_fail "the Quiet-lamp check never reached the library beside the program: $(cat "$E2E_ROOT/program.out")"
e2e_log "the Quiet-lamp check used the library beside the program"

e2e_wait_until 10 grep -q "Quiet-lamp check not available" "$E2E_ROOT/program.out" ||
    e2e_fail "the Quiet-lamp page was never told the check cannot run: $(tail -n 5 "$E2E_ROOT/program.out")"
e2e_screenshot home-quietlamp-not-available

open_from_bar Quietlamp "${quietlamp_entry[@]}"
# Without a database the check cannot run: the page says so and its wheel does not pretend to test.
e2e_wait_until 10 region_still "$wheel_region" || e2e_fail "the Quiet-lamp wheel goes on testing"
e2e_screenshot quietlamp-page

before="$(region_hash "$bar_region")"
click_in_window "${back_button[@]}"
e2e_wait_until 10 region_changed_and_settled "$bar_region" "$before" || e2e_fail "Back did not leave the Quiet-lamp page"

open_from_bar Namewarden "${namewarden_entry[@]}"
# The failed breach query is a result: the wheel stops testing and shows it.
e2e_wait_until 15 region_still "$wheel_region" || e2e_fail "the Name warden check never showed a result"
e2e_screenshot namewarden-page
# A failed check measured nothing: no part of the ring is drawn in the protected (blue) colours.
# Points on the ring's middle circle (radius 128 around the wheel's centre at 440,212).
for point in "566 190" "462 338" "314 234" "418 86" "530 302" "350 122"; do
    pixel="$(e2e_pixel_hex "$window" $point)"
    hex="${pixel#\#}"
    [ ${#hex} -eq 6 ] || e2e_fail "no pixel at $point"
    r=$((16#${hex:0:2})) b=$((16#${hex:4:2}))
    [ $((b - r)) -lt 80 ] || e2e_fail "the failed Name warden check draws its ring as protected ($pixel at $point)"
done
e2e_log "the failed Name warden check leaves the ring empty"

# The menu bar's close glyph ends the program with 0.
click_in_window $((WIDTH - 20)) 21
e2e_wait_exit "$program" 10 || e2e_fail "the program did not end after the close glyph was clicked"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
e2e_log "closed through the menu bar with 0"
