#!/bin/bash
# Focus frames on the button bar, end to end, in the light and the dark style: Back (or Apply)
# clicked on the settings page leaves no focus frame on the bar, neither under the pointer nor
# after it has left; a key pressed on the bar then shows the frame on its selected entry. The
# dark style's system menu takes the dark colours. Screenshots of each state are kept.
# Usage: bar-focus.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# Window-relative places at 96 dpi (the window is 880 x 495).
SETTINGS_ENTRY="629 20"      # "Settings" in the menu bar
LOGO="50 20"                 # the logo opens the system menu
DARK_MODE_VALUE="800 271"    # the Dark Mode row's value on the settings page
BACK="823 471"               # Back in the page view's bar
APPLY="747 471"              # Apply in the page view's bar
AWAY="150 250"               # the page, away from the bar
BAR="880 160 0 335"          # W H X Y of the bar's region, expanded

click() { xdotool mousemove --sync --window "$window" $1 click 1; }
move_to() { xdotool mousemove --sync --window "$window" $1; }

# Pixels of the window's part W x H at X Y in the focus colour.
focus_pixels() { import -window "$window" png:- 2>/dev/null | e2e_pixels_matching "$E2E_FOCUS_COLOUR" "$@"; }

# A fingerprint of the bar's region.
bar_hash() { import -window "$window" -crop "${BAR_GEOMETRY}" +repage png:- 2>/dev/null | identify -format '%#' - 2>/dev/null; }
BAR_GEOMETRY="880x160+0+335"
# True when three grabs of the bar in a row agree (its animation has ended).
bar_still()
{
    local first second third
    first="$(bar_hash)" && second="$(bar_hash)" && third="$(bar_hash)" || return 1
    [ -n "$first" ] && [ "$first" = "$second" ] && [ "$second" = "$third" ]
}

settings_page_shown() { [ "$(e2e_pixel_hex "$window" 872 100)" != "$(e2e_pixel_hex "$window" 860 100)" ]; }
home_page_shown() { ! settings_page_shown; }
dark_at() { e2e_is_dark "$(e2e_pixel_hex "$window" "$1" "$2")"; }
focus_shown() { [ "$(focus_pixels $BAR)" -gt 20 ]; }

# Leaves the settings page with the mouse (WAY is Back or Apply) and checks the bar for stray
# focus frames: right after the click, with the pointer still over the bar, and once it has left.
leave_settings_and_check()
{
    local way="$1" style="$2" n
    click "$way"
    e2e_wait_until 10 home_page_shown || e2e_fail "$style: the settings page did not close"
    e2e_wait_until 10 bar_still || e2e_fail "$style: the bar did not come to rest under the pointer"
    n="$(focus_pixels $BAR)"
    [ "$n" -eq 0 ] || { e2e_screenshot "$style-stray-focus-hovered"; e2e_fail "$style: $n focus pixels on the bar under the pointer"; }
    move_to "$AWAY"
    e2e_wait_until 10 bar_still || e2e_fail "$style: the bar did not come to rest"
    n="$(focus_pixels $BAR)"
    e2e_screenshot "$style-bar-after-leaving-settings"
    [ "$n" -eq 0 ] || e2e_fail "$style: $n focus pixels on the bar after the pointer left"
    e2e_log "$style: no focus frame on the bar after the settings page was left with the mouse"
}

e2e_start_program
program=$E2E_LAST_PID
window="$(e2e_main_window)"
! dark_at 400 20 || e2e_fail "the window starts dark"

# ---- Light: Back ----------------------------------------------------------------------------------
click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not open"
leave_settings_and_check "$BACK" light

# The keyboard shows the focus: the bar has it since the click, and Right selects its next entry.
xdotool key Right
e2e_wait_until 10 focus_shown || e2e_fail "a key pressed on the bar showed no focus frame"
e2e_screenshot light-bar-after-a-key
e2e_log "light: a key pressed on the bar shows its focus frame"

# ---- Dark: chosen with the keyboard in the value menu, applied with the mouse ---------------------
click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the settings page did not open again"
menus=$(e2e_popup_count)
click "$DARK_MODE_VALUE"
e2e_wait_until 10 e2e_popup_count_above "$menus" || e2e_fail "the Dark Mode value menu did not open"
# "Based on global system setting", "Always off", "Always on".
xdotool key --delay 50 Down Down Down Return
leave_settings_and_check "$APPLY" dark
e2e_wait_until 10 dark_at 400 20 || e2e_fail "the window did not turn dark after Apply"
click "$SETTINGS_ENTRY"
e2e_wait_until 10 settings_page_shown || e2e_fail "the dark settings page did not open"
leave_settings_and_check "$BACK" dark-back

# ---- The dark system menu -----------------------------------------------------------------------
menus=$(e2e_popup_count)
click "$LOGO"
e2e_wait_until 10 e2e_popup_count_above "$menus" || e2e_fail "the system menu did not open"
popup="$(xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | while read -r id; do
    [ "$id" = "$window" ] || echo "$id"
done | tail -n1)"
[ -n "$popup" ] || e2e_fail "the system menu's window was not found"
eval "$(xdotool getwindowgeometry --shell "$popup" | sed 's/^/MENU_/')"
e2e_screenshot dark-system-menu
# Its background, below the first entry's middle and right of its text.
menu_pixel="$(e2e_pixel_hex "$popup" $((MENU_WIDTH - 6)) $((MENU_HEIGHT - 4)))"
e2e_is_dark "$menu_pixel" || e2e_fail "the system menu is light in the dark style ($menu_pixel)"
e2e_log "the dark system menu is dark ($menu_pixel)"
xdotool key Escape

kill "$program"
e2e_wait_exit "$program" 10 || e2e_fail "the program did not end"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
