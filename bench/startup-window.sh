#!/bin/bash
# Start-up of the real program beside a bare Qt Widgets window (bare_qt_window), on one private X
# server, each run starting the two in turn, the one that goes first alternating from run to run
# (the first start after a pause pays for a colder machine). first_paint_probe launches each and watches from the
# X server: the time from the launch to the map of the first top-level window and to the client's
# first drawing into it (damage), and the resident memory and page faults 500 ms after the map.
# Each run of the program gets fresh temporary HOME, XDG folders and stores (never the real ones)
# and must exit with 0 on SIGTERM. Prints every run with the load, the medians, and the program's
# figures as ratios to the bare window's, each run's pair giving one ratio and the targets judged on
# the median of those (first paint <= 1.4, memory <= 1.3).
# A desktop session has a session bus, which Qt's accessibility bridge connects to while a window
# is shown; both programs get a private one when dbus-daemon is installed (NO_SESSION_BUS=1 runs
# without one).
# STARTUP_SMAPS=DIR keeps, per program, where its resident memory was in the last run (by mapping).
# STARTUP_STORES=kept measures later starts instead of first ones: one start that is not counted
# makes the stores (settings, style file, registry hives), and every counted run starts with what
# the runs before it left, as most starts of an installed program do.
# Usage: bench/startup-window.sh [PROGRAM] [RUNS]   (default: build/release/app/Korvex3Shredder, 10)
#        the probe and the bare window are looked for beside this script, then in build*/bench.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
E2E_PROGRAM="$(realpath "${1:-$here/../build/release/app/Korvex3Shredder}")"
runs="${2:-10}"
bench=""
. "$here/bench-common.sh"
locate_bench first_paint_probe
probe="$bench"
bench=""
locate_bench bare_qt_window
bare="$bench"
E2E_ARTEFACTS="$(dirname "$E2E_PROGRAM")/../bench-startup"
. "$here/../tests/e2e/e2e-lib.sh"
e2e_setup
session_bus=none
if [ -z "${NO_SESSION_BUS:-}" ] && command -v dbus-daemon >/dev/null; then
    bus_info="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
    export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus_info")"
    E2E_PIDS+=("$(sed -n 2p <<<"$bus_info")") # ended with the X server by the cleanup
    session_bus=private
fi

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
# probe_run EXIT PROGRAM: the probe's line for PROGRAM, which must end with EXIT on SIGTERM (the
# bare window has no handler: 143).
probe_run() {
    local line expected="$1"
    shift
    local smaps=()
    [ -z "${STARTUP_SMAPS:-}" ] || smaps=(--smaps "$STARTUP_SMAPS/$(basename "$1").txt")
    line="$("$probe" --settle 500 "${smaps[@]}" "$@" 2>>"$E2E_ROOT/program.out")" || e2e_fail "no painted window: $(tail -5 "$E2E_ROOT/program.out")"
    [ "$(field exit "$line")" = "$expected" ] || e2e_fail "$1 ended with $(field exit "$line") after SIGTERM"
    echo "$line"
}

clear_stores() { rm -rf "$XDG_CONFIG_HOME"/* "$XDG_DATA_HOME"/* "$XDG_STATE_HOME"/* "$KORVEX_REGISTRY_USER_DIR"/*; }
stores="${STARTUP_STORES:-fresh}"
case "$stores" in
    fresh) ;;
    kept) clear_stores; probe_run 0 "$E2E_PROGRAM" >/dev/null ;;
    *) e2e_fail "STARTUP_STORES is fresh or kept, not $stores" ;;
esac

declare -a bare_paint bare_rss ours_paint ours_rss paint_ratio rss_ratio
for run in $(seq "$runs"); do
    [ "$stores" = kept ] || clear_stores
    load="$(cut -d' ' -f1-3 /proc/loadavg)"
    for who in $(run_order "$run" bare ours); do
        if [ "$who" = bare ]; then b="$(probe_run 143 "$bare")"; else o="$(probe_run 0 "$E2E_PROGRAM")"; fi
    done
    bare_paint+=("$(field paint-ms "$b")"); bare_rss+=("$(field rss-kib "$b")")
    ours_paint+=("$(field paint-ms "$o")"); ours_rss+=("$(field rss-kib "$o")")
    paint_ratio+=("$(echo "${ours_paint[-1]} / ${bare_paint[-1]}" | bc -l)")
    rss_ratio+=("$(echo "${ours_rss[-1]} / ${bare_rss[-1]}" | bc -l)")
    printf 'run %d (load %s, %s first)\n  bare: %s\n  ours: %s\n  ratio: first paint %.2f, resident %.2f\n' \
        "$run" "$load" "$(run_order "$run" bare ours | cut -d' ' -f1)" "$b" "$o" "${paint_ratio[-1]}" "${rss_ratio[-1]}"
done
med() { printf '%s\n' "$@" | median; }
printf 'medians over %d runs (session bus: %s, stores: %s, load now %s):\n' "$runs" "$session_bus" "$stores" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  first paint: bare %.1f ms, ours %.1f ms; ratio of medians %.2f; median of the runs'"'"' ratios %.2f (target <= 1.4)\n' \
    "$(med "${bare_paint[@]}")" "$(med "${ours_paint[@]}")" \
    "$(echo "$(med "${ours_paint[@]}") / $(med "${bare_paint[@]}")" | bc -l)" "$(med "${paint_ratio[@]}")"
printf '  resident 500 ms after map: bare %.0f KiB, ours %.0f KiB; ratio of medians %.2f; median of the runs'"'"' ratios %.2f (target <= 1.3)\n' \
    "$(med "${bare_rss[@]}")" "$(med "${ours_rss[@]}")" \
    "$(echo "$(med "${ours_rss[@]}") / $(med "${bare_rss[@]}")" | bc -l)" "$(med "${rss_ratio[@]}")"
