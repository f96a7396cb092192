#!/bin/bash
# Start-up of the real program, measured from outside on an X server of its own: the time from
# launching the process to its main window being mapped and painted, and the resident memory once
# it is painted. Each run uses a fresh temporary HOME, XDG folders and stores (never the real ones).
# Usage: bench/startup-window.sh [PROGRAM] [RUNS]   (default: build/release/app/Korvex3Shredder, 10)
# The painted check grabs the window every few milliseconds, so a figure is accurate to about the
# time one grab takes (printed as the grab cost).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
E2E_PROGRAM="$(realpath "${1:-$here/../build/release/app/Korvex3Shredder}")"
runs="${2:-10}"
E2E_ARTEFACTS="$(dirname "$E2E_PROGRAM")/../bench-startup"
. "$here/../tests/e2e/e2e-lib.sh"
e2e_setup

grab_start=$(e2e_now_ms)
import -window root png:- >/dev/null
echo "grab cost: $(($(e2e_now_ms) - grab_start)) ms"

for run in $(seq "$runs"); do
    rm -rf "$XDG_CONFIG_HOME"/* "$XDG_DATA_HOME"/* "$XDG_STATE_HOME"/* "$KORVEX_REGISTRY_USER_DIR"/*
    started=$(e2e_now_ms)
    e2e_start_program
    window="$(e2e_wait_window "Korvex Ferrox")"
    mapped=$(($(e2e_now_ms) - started))
    e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "never painted"
    painted=$(($(e2e_now_ms) - started))
    rss_kib="$(awk '/^VmRSS:/ {print $2}' "/proc/$E2E_LAST_PID/status")"
    echo "run $run: mapped ${mapped} ms, painted ${painted} ms, resident $((rss_kib / 1024)) MiB"
    kill "$E2E_LAST_PID"
    e2e_wait_exit "$E2E_LAST_PID" 10 || e2e_fail "did not end"
done
