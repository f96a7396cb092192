#!/bin/bash
# Start-up of the real program on an X server of its own: the time from launching the process to
# the first painted frame of its main window, and the resident memory at that moment. The program
# reports the moment of its first frame on standard error when KORVEX_REPORT_FIRST_FRAME is set;
# the time is taken against this script's clock just before the launch, so it covers loading the
# program and its libraries too. Each run uses fresh temporary HOME, XDG folders and stores (never
# the real ones); the program is ended with SIGTERM and must exit with 0.
# The environment passes through: with KORVEX3_BREACH_SALT set (as a release build has its salt),
# the online checks that a release build starts with run too, so their cost shows if it lands
# before the first frame (the shared-object count grows by the online libraries).
# A desktop session has a session bus, and Qt's accessibility bridge connects to it while the
# window is shown. With no bus at all, libdbus first searches the PATH for dbus-launch and runs
# it, a wait of tens of milliseconds no desktop user has; so the program gets a private session
# bus of its own when dbus-daemon is installed (NO_SESSION_BUS=1 measures without one). The
# summary says which way it ran.
# Usage: bench/startup-window.sh [PROGRAM] [RUNS]   (default: build/release/app/Korvex3Shredder, 10)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
E2E_PROGRAM="$(realpath "${1:-$here/../build/release/app/Korvex3Shredder}")"
runs="${2:-10}"
E2E_ARTEFACTS="$(dirname "$E2E_PROGRAM")/../bench-startup"
. "$here/../tests/e2e/e2e-lib.sh"
e2e_setup
export KORVEX_REPORT_FIRST_FRAME=1
session_bus=none
if [ -z "${NO_SESSION_BUS:-}" ] && command -v dbus-daemon >/dev/null; then
    bus_info="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
    export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus_info")"
    E2E_PIDS+=("$(sed -n 2p <<<"$bus_info")") # ended with the X server by the cleanup
    session_bus=private
fi

first_frame_reported() { grep -q '^first-frame:' "$E2E_ROOT/program.out"; }

frames=()
cpus=()
faults=()
objects=()
for run in $(seq "$runs"); do
    rm -rf "$XDG_CONFIG_HOME"/* "$XDG_DATA_HOME"/* "$XDG_STATE_HOME"/* "$KORVEX_REGISTRY_USER_DIR"/*
    : >"$E2E_ROOT/program.out"
    started_us="${EPOCHREALTIME/./}"
    e2e_start_program
    e2e_wait_until 20 first_frame_reported || e2e_fail "no first frame reported: $(cat "$E2E_ROOT/program.out")"
    report="$(grep -m1 '^first-frame:' "$E2E_ROOT/program.out")"
    frame_us="$(sed -n 's/.*realtime-us=\([0-9]*\).*/\1/p' <<<"$report")"
    cpu_us="$(sed -n 's/.*cpu-us=\([0-9]*\).*/\1/p' <<<"$report")"
    rss_kib="$(sed -n 's/.*rss-kib=\([0-9]*\).*/\1/p' <<<"$report")"
    fault_count="$(sed -n 's/.*faults=\([0-9]*\).*/\1/p' <<<"$report")"
    # Shared objects mapped at the first frame; reports of older builds have no count.
    object_count="$(sed -n 's/.*objects=\([0-9]*\).*/\1/p' <<<"$report")"
    object_count="${object_count:-?}"
    frame_ms=$(((frame_us - started_us) / 1000))
    frames+=("$frame_ms")
    cpus+=("$((cpu_us / 1000))")
    faults+=("$fault_count")
    objects+=("$object_count")
    echo "run $run: first frame ${frame_ms} ms (cpu $((cpu_us / 1000)) ms), resident $((rss_kib / 1024)) MiB ($rss_kib KiB), $fault_count page faults, $object_count shared objects, load $(cut -d' ' -f1-3 /proc/loadavg)"
    kill -TERM "$E2E_LAST_PID"
    e2e_wait_exit "$E2E_LAST_PID" 10 || e2e_fail "did not end after SIGTERM"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "ended with $E2E_EXIT after SIGTERM"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
echo "median first frame: $(median "${frames[@]}") ms (cpu $(median "${cpus[@]}") ms, $(median "${faults[@]}") page faults, $(median "${objects[@]}") shared objects) over $runs runs, session bus: $session_bus"
