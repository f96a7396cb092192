#!/bin/bash
# A jammed hand-over end to end: while a process of the same user holds 30 connections to the
# running program's hand-over socket open (silent, or announcing oversized messages), a second
# start still hands its command line over within 2 s and ends with 0, the running window comes to
# the front over a window that covered it, and the log grows by a few lines only.
# Usage: hand-over.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

log="$XDG_DATA_HOME/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log"
socket_path="$XDG_RUNTIME_DIR/Pellmarsh.Korvex3.Shredder-$(id -u)"
# Lines about refused or dropped connections; the log's lines end in CR LF.
refusal_lines()
{
    tr -d '\r' <"$log" 2>/dev/null | grep -a 'SingleInstance: ' | grep -a -v -e 'listening on' -e 'handed over' || true
}

e2e_start_program
first=$E2E_LAST_PID
window="$(e2e_main_window)"
[ -S "$socket_path" ] || e2e_fail "no hand-over socket at $socket_path"

# A magenta picture over the whole screen hides the window (no window manager places it).
convert -size 1280x800 xc:magenta "$E2E_ROOT/cover.png"
display -geometry +0+0 -title Cover "$E2E_ROOT/cover.png" >"$E2E_ROOT/cover.out" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_window "Cover" >/dev/null
covered() { [ "$(e2e_pixel "$window" 440 212)" = "255,0,255" ]; }
e2e_wait_until 10 covered || e2e_fail "the cover did not hide the window"

refusals_before=$(refusal_lines | wc -l)
python3 "$(dirname "$0")/instance-jammer.py" "$socket_path" 30 >"$E2E_ROOT/jammer.out" 2>&1 &
jammer=$!
E2E_PIDS+=("$jammer")
jamming() { grep -q '^jamming' "$E2E_ROOT/jammer.out"; }
e2e_wait_until 10 jamming || e2e_fail "the jammer did not get its connections: $(cat "$E2E_ROOT/jammer.out")"
# The jam runs on: the program has dropped a first round of connections and they are back.
renewed() { grep -q '^renewed' "$E2E_ROOT/jammer.out"; }
e2e_wait_until 20 renewed || e2e_fail "the program never dropped the silent connections"
e2e_log "jam on: $(refusal_lines | wc -l) refusal line(s) logged"

marker="--hand-over-marker-$$"
started=$(e2e_now_ms)
second_exit=0
timeout 10 "$E2E_PROGRAM" "$marker" >>"$E2E_ROOT/second.out" 2>&1 || second_exit=$?
[ "$second_exit" -eq 0 ] || e2e_fail "the second start ended with $second_exit: $(tail -c 2000 "$E2E_ROOT/second.out")"
arrived() { tr -d '\r' <"$log" 2>/dev/null | grep -a -q -F "Command line from another instance: \"$marker\""; }
e2e_wait_until 10 arrived || e2e_fail "the command line never arrived"
elapsed=$(($(e2e_now_ms) - started))
e2e_log "the command line arrived ${elapsed} ms after the second start"
[ "$elapsed" -le 2000 ] || e2e_fail "the command line took ${elapsed} ms to arrive"
not_covered() { ! covered; }
e2e_wait_until 2 not_covered || e2e_fail "the window was not raised over the cover"
e2e_screenshot raised-during-jam
e2e_process_gone "$first" && e2e_fail "the running program ended"

kill -TERM "$jammer"
e2e_wait_exit "$jammer" 10 || e2e_fail "the jammer did not end"
made="$(sed -n 's/^connections made: //p' "$E2E_ROOT/jammer.out")"
grown=$(($(refusal_lines | wc -l) - refusals_before))
e2e_log "the jammer made ${made:-?} connections; the log grew by $grown refusal line(s)"
refusal_lines | tail -n 5 >&2
[ "${made:-0}" -gt 30 ] || e2e_fail "the program dropped too few connections for a jam (${made:-0})"
[ "$grown" -le 4 ] || e2e_fail "the log grew by $grown refusal lines"
