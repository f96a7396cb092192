#!/bin/bash
# The whole window in the dark style and at 144 dpi: the dark-mode setting in the user's store
# turns the window dark, the screen's resolution scales it (880 x 495 at 96 dpi, 1320 x 742 at
# 144), and a termination signal closes it with exit code 0. The screenshots are kept to be
# looked at.
# Usage: window-look.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# The mean brightness of a picture, 0 (black) to 100 (white).
brightness() { convert "$1" -colorspace Gray -format '%[fx:int(100*mean)]' info:; }

# Starts the program, checks the window's size and style, keeps its picture as NAME.png and ends
# the program with SIGTERM.
look_at_window()
{
    local name="$1" width="$2" height="$3" style="$4"
    e2e_start_program
    local pid=$E2E_LAST_PID window
    window="$(e2e_main_window "$name: the window")"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -eq "$height" ] ||
        e2e_fail "$name: the window is ${WIDTH}x${HEIGHT}, not ${width}x${height}"
    import -window "$window" "$E2E_ARTEFACTS/$name.png"
    local mean
    mean="$(brightness "$E2E_ARTEFACTS/$name.png")"
    e2e_log "$name: ${WIDTH}x${HEIGHT}, mean brightness $mean, picture $E2E_ARTEFACTS/$name.png"
    case "$style" in
        light) [ "$mean" -gt 60 ] || e2e_fail "$name: the light window is dark (mean brightness $mean)" ;;
        dark) [ "$mean" -lt 40 ] || e2e_fail "$name: the dark window is light (mean brightness $mean)" ;;
    esac
    kill -TERM "$pid"
    e2e_wait_exit "$pid" 10 || e2e_fail "$name: the program did not end after SIGTERM"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "$name: the program ended with $E2E_EXIT after SIGTERM"
}

e2e_set_dark_mode
look_at_window window-dark-96dpi 880 495 dark

# A screen of 144 dpi is a large one; the window (1320 pixels wide) must fit on it whole.
e2e_restart_x_server 144 1920x1200
rm -f "$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json"
look_at_window window-light-144dpi 1320 742 light
e2e_set_dark_mode
look_at_window window-dark-144dpi 1320 742 dark
