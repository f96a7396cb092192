#!/bin/bash
# The window's stalls measured from outside, phase by phase: the real program on an X server of its
# own, pinged every 5 ms by window_ping (_NET_WM_PING, answered on the UI thread) while the script
# drives it: an idle baseline, a drop of many files handed over by a second start, the run's
# counters, the settings page opened during the run, the results page's first and later shows, our
# file dialog on a folder of many files, and a shred of 1,000 files on the disk while the log file
# rotates. Every phase's worst answer is set beside the idle baseline's worst, with the machine's
# load; the script exits 1 when a phase's worst exceeds the baseline's by more than 50 ms.
#
# Usage: window-stalls.sh [--program PATH] [--ping PATH] [--count N] [--dialog-count N]
#                         [--shred-count N] [--hold-syncs] [--work-dir DIR] [--keep]
#   --program      the program (default: ../app/Korvex3Shredder beside this script's folder)
#   --ping         the ping client (default: window_ping beside this script)
#   --count        files in the drop (default 100000)
#   --dialog-count files in the folder the file dialog shows (default 100000)
#   --shred-count  files shredded while the log rotates (default 1000)
#   --hold-syncs   every fsync, fdatasync and syncfs of the program held 300 ms (a slow USB stick or
#                  a network home), by hold_syncs.so preloaded; what the UI thread synced or waited
#                  for longer than 15 ms goes to ui-waits.log in the temporary folder (with --keep)
#   --work-dir     where the temporary folder goes (default: $TMPDIR or /tmp; the files shredded
#                  are there, so it is the device measured)
#   --keep         keeps the temporary folder (the program's output, the pings' lines)
# Everything (HOME, the XDG folders, the registry and task stores) stays in the temporary folder;
# the web services are a closed local port, so nothing leaves the machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

program="$here/../app/Korvex3Shredder"
ping_client="$here/window_ping"
count=100000
dialog_count=100000
shred_count=1000
hold_syncs=0
work_dir="${TMPDIR:-/tmp}"
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --program) program="$2"; shift 2 ;;
        --ping) ping_client="$2"; shift 2 ;;
        --count) count="$2"; shift 2 ;;
        --dialog-count) dialog_count="$2"; shift 2 ;;
        --shred-count) shred_count="$2"; shift 2 ;;
        --hold-syncs) hold_syncs=1; shift ;;
        --work-dir) work_dir="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
done
program="$(realpath "$program")"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
[ -x "$ping_client" ] || { echo "no ping client at $ping_client" >&2; exit 2; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 2; }
done
hold_library="$here/hold_syncs.so"
[ "$hold_syncs" -eq 0 ] || [ -f "$hold_library" ] || { echo "no $hold_library (build the benches)" >&2; exit 2; }

# --- processes and folders of this run, ended and removed at exit ---------------------------------
pids=()
xvfb_pid=""
root="$(mktemp -d "$work_dir/window-stalls.XXXXXX")"
log() { echo "window-stalls: $*" >&2; }
fail() { echo "window-stalls: FAIL: $*" >&2; exit 2; }
now_ms() { local now="${EPOCHREALTIME/./}"; echo $((now / 1000)); }
wait_until()
{
    local seconds="$1"
    shift
    local deadline=$(($(now_ms) + seconds * 1000))
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
gone() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0; [[ "$state" == Z* ]]; }
cleanup()
{
    local pid
    exec {ping_in}>&- 2>/dev/null || true
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do
        wait_until 20 gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ "$keep" -eq 1 ]; then log "kept $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

for name in home config data state cache runtime registry-user registry-machine eventlog tasks autostart \
            machine-tasks system-autostart; do
    mkdir -p "$root/$name"
done
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_STATE_HOME="$root/state"
export XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"
export KORVEX_REGISTRY_USER_DIR="$root/registry-user" KORVEX_REGISTRY_MACHINE_DIR="$root/registry-machine"
export KORVEX_EVENTLOG_DIR="$root/eventlog" KORVEX_TASKS_DIR="$root/tasks" KORVEX_AUTOSTART_DIR="$root/autostart"
export KORVEX_MACHINE_TASKS_DIR="$root/machine-tasks" KORVEX_SYSTEM_AUTOSTART_DIR="$root/system-autostart"
export KORVEX3_WEB_BASE="https://127.0.0.1:9" KORVEX3_BREACH_HOST="127.0.0.1:9" KORVEX3_PUBLIC_BREACH_HOST="127.0.0.1:9"
export LANG=C.UTF-8
unset LC_ALL LANGUAGE WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
program_log="$XDG_DATA_HOME/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log"

# --- the files -----------------------------------------------------------------------------------
# N files of 512 bytes named FOLDER/fNNNNNN (one process, not one per file).
make_files()
{
    python3 -I -c '
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
data = b"window stalls bench file\n" * 20 + b"x" * 12
for i in range(count):
    with open(os.path.join(folder, "f%06d" % i), "wb") as f:
        f.write(data)
' "$1" "$2"
}
log "making $count + $dialog_count + $shred_count files in $root"
make_files "$root/drop" "$count"
make_files "$root/listed" "$dialog_count"
make_files "$root/rotate" "$shred_count"
sync -f "$root/drop" 2>/dev/null || true

# --- the X server and the program ----------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb_pid=$!
has_line() { [ -s "$1" ] && grep -q . "$1"; }
wait_until 10 has_line "$root/display" || fail "Xvfb did not start: $(cat "$root/xvfb.log")"
export DISPLAY=":$(head -n1 "$root/display")"

launcher=()
if [ "$hold_syncs" -eq 1 ]; then
    launcher=(env "LD_PRELOAD=$hold_library" KORVEX_HOLD_SYNCS_US=300000 "KORVEX_HOLD_SYNCS_LOG=$root/ui-waits.log")
fi
"${launcher[@]}" "$program" -debugconsole >"$root/program.out" 2>&1 &
pids+=("$!")
window="$(timeout 30 xdotool search --sync --onlyvisible --name '^Korvex Ferrox$' | head -n1)" ||
    fail "no window appeared: $(tail -c 2000 "$root/program.out")"
opened() { grep -cxF -- "Opening frame $1" "$root/program.out" || true; }
opened_more() { [ "$(opened "$1")" -gt "$2" ]; }
wait_until 30 opened_more TFrameKorvex3Shredder 0 || fail "the home page never opened"
eval "$(xdotool getwindowgeometry --shell "$window")"
origin_x=$X origin_y=$Y

# Window-relative places at 96 dpi (the window is 880 x 495).
settings_entry=(629 20)   # "Settings" in the menu bar
details=(815 373)         # Details in the bottom table's title header
wheel=(440 212)           # the middle of the wheel
click()
{
    local x=$((origin_x + $1)) y=$((origin_y + $2))
    xdotool mousemove "$((x + 1))" "$((y + 1))" mousemove --sync "$x" "$y" click 1
}

mkfifo "$root/ping.in"
"$ping_client" --window "$window" <"$root/ping.in" >"$root/ping.out" 2>"$root/ping.err" &
pids+=("$!")
exec {ping_in}>"$root/ping.in"
loads=()
phase()
{
    echo "phase $1" >&"$ping_in"
    log "phase $1"
}
end_phase()
{
    echo "end" >&"$ping_in"
    loads+=("$(cut -d' ' -f1 /proc/loadavg)")
}
# Files left in FOLDER (none once the run has shredded them all).
folder_empty() { [ -z "$(find "$1" -mindepth 1 -maxdepth 1 -print -quit)" ]; }

# --- the phases ----------------------------------------------------------------------------------
phase idle
sleep 3
end_phase

# A second start hands the names over (in parts: they do not fit one message) and the running
# window queues them; the argument list needs a larger stack limit than the default. A build that
# refuses more names than one message carries gets them from several starts of about 60 KB of
# names each, the nearest route it has.
hand_over()
{
    local folder="$1" out="$root/second.out"
    : >"$out"
    ( ulimit -s unlimited
      find "$folder" -mindepth 1 -maxdepth 1 -name 'f*' -print0 | sort -z |
          xargs -0 -x -s 6000000 "$program" -- ) >>"$out" 2>&1 || fail "the second start failed: $(tail -c 2000 "$out")"
    if grep -q "none of them was handed over" "$out"; then
        log "this build refuses the names in one start; handing them over in starts of 60 KB"
        : >"$out"
        find "$folder" -mindepth 1 -maxdepth 1 -name 'f*' -print0 | sort -z |
            xargs -0 -x -s 60000 "$program" -- >>"$out" 2>&1 || fail "a second start failed: $(tail -c 2000 "$out")"
        ! grep -q "none of them was handed over" "$out" || fail "names were refused: $(tail -c 2000 "$out")"
    fi
}
phase drop
started=$(now_ms)
hand_over "$root/drop"
log "the second start handed $count names over in $(($(now_ms) - started)) ms"
sleep 2
end_phase

phase counters
sleep 5
end_phase

before="$(opened TFrameKorvex3Setting)"
phase settings-in-run
click "${settings_entry[@]}"
wait_until 20 opened_more TFrameKorvex3Setting "$before" || fail "the settings page did not open"
sleep 2
before="$(opened TFrameKorvex3Shredder)"
xdotool key Escape
wait_until 20 opened_more TFrameKorvex3Shredder "$before" || fail "Esc did not go back to the home page"
sleep 1
end_phase

phase run-to-end
run_started=$(now_ms)
wait_until 3600 folder_empty "$root/drop" || fail "the run did not end within an hour"
log "the rest of the run took $(($(now_ms) - run_started)) ms"
sleep 2
end_phase

for show in results-first results-later; do
    before="$(opened TFrameKorvex3ShredderResults)"
    phase "$show"
    click "${details[@]}"
    wait_until 30 opened_more TFrameKorvex3ShredderResults "$before" || fail "Details did not open the results page"
    sleep 2
    before="$(opened TFrameKorvex3Shredder)"
    xdotool key Escape
    wait_until 20 opened_more TFrameKorvex3Shredder "$before" || fail "Esc did not leave the results page"
    sleep 1
    end_phase
done

dialog_shown() { xdotool search --onlyvisible --name '^Choose files to shred$' >/dev/null 2>&1; }
dialog_closed() { ! dialog_shown; }
phase dialog
click "${wheel[@]}"
wait_until 20 dialog_shown || fail "the wheel did not open the file dialog"
dialog="$(xdotool search --onlyvisible --name '^Choose files to shred$' | head -n1)"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 2 "$root/listed/"
xdotool key Return
sleep 5
xdotool windowfocus --sync "$dialog"
xdotool key Escape
wait_until 20 dialog_closed || fail "Esc did not close the file dialog"
sleep 1
end_phase

# The log is filled to just over its rotation limit (1 MiB), so the hand-over's own line sets it
# aside and archives it while the shred runs.
mkdir -p "$(dirname "$program_log")"
limit=1048576
have="$(stat -c %s "$program_log" 2>/dev/null || echo 0)"
if [ "$have" -le "$limit" ]; then
    head -c $((limit - have + 1)) /dev/zero | tr '\0' '.' >>"$program_log"
fi
phase rotate-shred
hand_over "$root/rotate"
wait_until 600 folder_empty "$root/rotate" || fail "the $shred_count files were not shredded within 10 minutes"
sleep 2
end_phase
rotated() { compgen -G "$program_log.*.gz" >/dev/null; }
wait_until 30 rotated || log "the log was not archived (no $program_log.N.gz)"

echo "quit" >&"$ping_in"
exec {ping_in}>&-
wait_until 30 gone "${pids[1]}" || fail "the ping client did not end"

# --- the report ----------------------------------------------------------------------------------
mapfile -t lines <"$root/ping.out"
[ "${#lines[@]}" -gt 0 ] || fail "the ping client printed nothing: $(cat "$root/ping.err")"
baseline=""
status=0
printf '%-16s %8s %8s %8s %8s %8s %10s %6s\n' phase pings worst_ms p99_ms over50 unansw baseline load
index=0
for line in "${lines[@]}"; do
    read -r _ name _ pings _ answers _ worst _ p99 _ over50 _ unanswered <<<"$line"
    [ -n "$baseline" ] || baseline="$worst"
    verdict=""
    if awk -v w="$worst" -v b="$baseline" 'BEGIN { exit !(w > b + 50) }'; then
        verdict="  STALL (worst over the baseline's by more than 50 ms)"
        status=1
    fi
    printf '%-16s %8s %8s %8s %8s %8s %10s %6s%s\n' "$name" "$pings" "$worst" "$p99" "$over50" "$unanswered" \
        "$baseline" "${loads[$index]:-?}" "$verdict"
    index=$((index + 1))
done
if [ "$hold_syncs" -eq 1 ]; then
    log "the UI thread synced or waited over 15 ms $(grep -c '^[0-9]' "$root/ui-waits.log" 2>/dev/null || echo 0) times" \
        "(its stacks: ui-waits.log, with --keep)"
fi
log "syncs held: $([ "$hold_syncs" -eq 1 ] && echo "300 ms each" || echo no); load now: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
