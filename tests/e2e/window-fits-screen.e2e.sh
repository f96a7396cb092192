#!/bin/bash
# The window on small screens: at 96 and 144 dpi on screens of 1024 x 600 and 800 x 600 it opens
# whole within the screen, its menu bar (the only place to move or close it) included, scaled
# down where the screen is too small for it; on a screen large enough it keeps its own size.
# The screenshots are kept to be looked at.
# Usage: window-fits-screen.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# Starts the program on a screen of SIZE at DPI, checks that the window lies within the screen and
# is WIDTHxHEIGHT when given, keeps the screen's picture and ends the program with SIGTERM.
window_on_screen()
{
    local dpi="$1" size="$2" expected="${3:-}"
    local name="window-${size}-${dpi}dpi" screenWidth="${size%x*}" screenHeight="${size#*x}"
    e2e_restart_x_server "$dpi" "$size"
    e2e_start_program
    local pid=$E2E_LAST_PID window X Y WIDTH HEIGHT SCREEN WINDOW
    window="$(e2e_main_window "$name: the window")"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    e2e_log "$name: the window is ${WIDTH}x${HEIGHT} at ($X,$Y)"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] || e2e_fail "$name: the window starts off the screen at ($X,$Y)"
    [ $((X + WIDTH)) -le "$screenWidth" ] && [ $((Y + HEIGHT)) -le "$screenHeight" ] ||
        e2e_fail "$name: the window (${WIDTH}x${HEIGHT} at ($X,$Y)) reaches past the screen's $size"
    if [ -n "$expected" ]; then
        [ "${WIDTH}x${HEIGHT}" = "$expected" ] || e2e_fail "$name: the window is ${WIDTH}x${HEIGHT}, not $expected"
    else
        # Scaled down, not cut: the window keeps its proportions (880 x 495) within a pixel or two.
        local expectedHeight=$((WIDTH * 495 / 880))
        [ $((HEIGHT - expectedHeight)) -le 2 ] && [ $((expectedHeight - HEIGHT)) -le 2 ] ||
            e2e_fail "$name: ${WIDTH}x${HEIGHT} is not the window scaled down (height $expectedHeight expected)"
    fi
    e2e_screenshot "$name"
    kill -TERM "$pid"
    e2e_wait_exit "$pid" 10 || e2e_fail "$name: the program did not end after SIGTERM"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "$name: the program ended with $E2E_EXIT after SIGTERM"
}

window_on_screen 144 1024x600
window_on_screen 96 800x600
window_on_screen 144 800x600
window_on_screen 96 1024x600 880x495
window_on_screen 144 1920x1200 1320x742
e2e_log "the window fits every screen"
