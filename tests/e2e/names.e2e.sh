#!/bin/bash
# A file's name is its bytes, by every way a name comes in: the command line of the first start,
# the command line a second start hands over (also a relative name from a folder whose name is
# longer than 4,096 bytes), a real drag and drop from another program, and the file dialog (each
# escaped name typed into its path line). For a table of awkward names (bytes
# that are not UTF-8, a literal U+FFFD, control characters, a right-to-left override, 255 bytes,
# only spaces, shown escaped) exactly the chosen files are gone and every other file in their
# folder is byte-identical; a file whose name differs from a chosen one only where the chosen one
# has bad bytes (U+FFFD there instead) is never touched, and the other way round. The logs name
# each file on one recognisable line and no name writes a line of its own. A symbolic link is
# removed, its target kept, and the results say it was shredded and why.
# Usage: names.e2e.sh PROGRAM ARTEFACT_FOLDER (E2E_DRAG_SOURCE: the drag source helper program)
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
[ -x "${E2E_DRAG_SOURCE:-}" ] || e2e_fail "no drag source helper at \"${E2E_DRAG_SOURCE:-}\""
e2e_setup

wheel_x=440 wheel_y=212
details_x=815 details_y=373
forged='[26-12-14 23:59:59] [!] Shredder worker stopped; items queued: 0'
latin1=$'doc-\xe9t\xe9.txt'
lookalike=$'doc-\xef\xbf\xbdt\xef\xbf\xbd.txt'
long="$(printf 'L%.0s' $(seq 1 251)).txt"

# The names every route shreds, and each one as the logs and the dialog write it.
names=(
    "$latin1"
    $'lone-\x80.bin'
    $'only-\xef\xbf\xbd.bin'
    $'report.txt\n'"$forged"
    $'tab\there'
    $'esc-\e[31mred'
    $'cr\rhere'
    $'evil-\xe2\x80\xaetxt.exe'
    "$long"
    '   '
)
shown=(
    'doc-\xE9t\xE9.txt'
    'lone-\x80.bin'
    $'only-\xef\xbf\xbd.bin'
    'report.txt\n'"$forged"
    'tab\there'
    'esc-\x1B[31mred'
    'cr\rhere'
    'evil-\u{202E}txt.exe'
    "$long"
    '\x20\x20\x20'
)
# What is typed into the dialog's path line: the shown form, with U+FFFD as an escape the line
# also takes (the X server has no key for it).
typed=("${shown[@]}")
typed[2]='only-\u{FFFD}.bin'
typed_lookalike='doc-\u{FFFD}t\u{FFFD}.txt'
[ "${#long}" -eq 255 ] || e2e_fail "the long name has ${#long} bytes"

work="$E2E_ROOT/work"
# One folder per route: the table's names, the look-alike of the Latin-1 name and two plain
# neighbours, each file with content of its own.
make_folder()
{
    local folder="$work/$1" i=0 name
    mkdir -p "$folder"
    for name in "${names[@]}" "$lookalike" neighbour-a neighbour-b; do
        head -c 4096 /dev/urandom >"$folder/$name"
        printf '%s %d' "$1" "$i" >>"$folder/$name"
        i=$((i + 1))
    done
}
# Every file of FOLDER with its checksum, names written as bytes in hex so any name is one line.
checksums()
{
    python3 - "$1" <<'PY'
import hashlib, os, sys
folder = os.fsencode(sys.argv[1])
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    digest = "link" if os.path.islink(path) else hashlib.sha256(open(path, "rb").read()).hexdigest()
    print(name.hex(), digest)
PY
}
# The checksum lines of FOLDER that the run must leave: all but the chosen names.
expected_after()
{
    local folder="$1"
    shift
    python3 - "$@" <<PY
import sys
chosen = {a.encode("utf-8", "surrogateescape").hex() for a in sys.argv[1:]}
for line in open("$E2E_ROOT/before-$(basename "$folder")"):
    if line.split()[0] not in chosen:
        print(line, end="")
PY
}
for route in argv handover drag dialog twin-handover twin-drag twin-dialog; do
    make_folder "$route"
    checksums "$work/$route" >"$E2E_ROOT/before-$route"
done
# The link: removed as a name, its target kept.
head -c 4096 /dev/urandom >"$work/argv/link-target"
ln -s "$work/argv/link-target" "$work/argv/the-link"
# Files named like the toolkit's own options: after "--" they are names and nothing else.
for option in -style -platform; do
    head -c 4096 /dev/urandom >"$work/argv/$option"
done
checksums "$work/argv" >"$E2E_ROOT/before-argv"

paths_in() { local folder="$1" name; shift; for name in "$@"; do printf '%s\0' "$work/$folder/$name"; done; }
all_gone()
{
    local folder="$1" name
    shift
    for name in "$@"; do
        [ -e "$work/$folder/$name" ] || [ -L "$work/$folder/$name" ] && return 1
    done
    return 0
}

# The first start's command line: the names after "--", some of them relative to the current
# folder (two named like toolkit options), and the link.
cd "$work/argv"
mapfile -d '' -t argv_paths < <(paths_in argv "${names[@]:1}" the-link)
e2e_start_program -debugconsole -- "$latin1" -style -platform "${argv_paths[@]}"
cd "$E2E_ROOT"
first=$E2E_LAST_PID
window="$(e2e_wait_window "Korvex Ferrox")"
e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "the window was never painted"
e2e_wait_until 60 all_gone argv "${names[@]}" the-link -style -platform || e2e_fail "the files named on the command line were not shredded"
e2e_log "the command line's files are gone"

# A second start hands its names over and ends.
mapfile -d '' -t handover_paths < <(paths_in handover "${names[@]}")
second_exit=0
timeout 20 "$E2E_PROGRAM" -- "${handover_paths[@]}" >>"$E2E_ROOT/second.out" 2>&1 || second_exit=$?
[ "$second_exit" -eq 0 ] || e2e_fail "the second start ended with $second_exit: $(cat "$E2E_ROOT/second.out")"
e2e_wait_until 60 all_gone handover "${names[@]}" || e2e_fail "the handed-over files were not shredded"
e2e_log "the handed-over files are gone"

# A second start in a folder whose name is longer than getcwd can give (over 4,096 bytes) hands
# over a relative name joined to that folder's bytes, and the file is shredded.
step="$(printf 'D%.0s' $(seq 1 250))"
mkdir "$work/deep"
(
    cd "$work/deep"
    for _ in $(seq 1 17); do mkdir "$step" && cd "$step"; done
    [ "${#PWD}" -gt 4096 ] || exit 1
    head -c 4096 /dev/urandom >deep-file
    timeout 20 "$E2E_PROGRAM" -- deep-file >>"$E2E_ROOT/second.out" 2>&1
) || e2e_fail "the second start in a deep folder failed: $(cat "$E2E_ROOT/second.out")"
deep_file_gone() { [ -z "$(find "$work/deep" -name deep-file)" ]; }
e2e_wait_until 60 deep_file_gone ||
    e2e_fail "the file named relative to a folder longer than 4,096 bytes was not shredded: $(cat "$E2E_ROOT/second.out")"
e2e_log "the file named in a deep folder is gone"

# A real drag and drop from another program.
mapfile -d '' -t drag_paths < <(paths_in drag "${names[@]}")
e2e_drag_files "$window" 120 300 "${drag_paths[@]}"
e2e_wait_until 60 all_gone drag "${names[@]}" || e2e_fail "the dropped files were not shredded"
kill "$E2E_DRAG_SOURCE_PID"
e2e_log "the dropped files are gone"

# The file dialog: each name typed into the path line as the dialog writes it.
choose_in_dialog()
{
    local dialog
    # Away first: a move with --sync to where the pointer already is waits for a motion that
    # never comes.
    xdotool mousemove --sync 0 0
    e2e_click "$window" "$wheel_x" "$wheel_y"
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 1 "$1"
    xdotool key Return
    gone_dialog() { ! xdotool search --onlyvisible --name "^Choose files to shred\$" >/dev/null 2>&1; }
    e2e_wait_until 10 gone_dialog || e2e_fail "the dialog did not take \"$1\""
}
for i in "${!names[@]}"; do
    choose_in_dialog "$work/dialog/${typed[$i]}"
done
e2e_wait_until 60 all_gone dialog "${names[@]}" || e2e_fail "the files chosen in the dialog were not shredded"
e2e_log "the files chosen in the dialog are gone"

# The look-alike: chosen alone it goes and the Latin-1 file beside it stays, by every route.
timeout 20 "$E2E_PROGRAM" -- "$work/twin-handover/$lookalike" >>"$E2E_ROOT/second.out" 2>&1 ||
    e2e_fail "the second start with the look-alike failed: $(cat "$E2E_ROOT/second.out")"
e2e_drag_files "$window" 120 300 "$work/twin-drag/$lookalike"
choose_in_dialog "$work/twin-dialog/$typed_lookalike"
for route in twin-handover twin-drag twin-dialog; do
    e2e_wait_until 30 all_gone "$route" "$lookalike" || e2e_fail "the look-alike chosen by $route was not shredded"
done
kill "$E2E_DRAG_SOURCE_PID"

# Every file not chosen is as it was.
for route in argv handover drag dialog; do
    expected_after "$route" "${names[@]}" the-link -style -platform >"$E2E_ROOT/expected-$route"
    checksums "$work/$route" >"$E2E_ROOT/after-$route"
    diff "$E2E_ROOT/expected-$route" "$E2E_ROOT/after-$route" >&2 ||
        e2e_fail "in the $route folder more or other files changed than the chosen ones"
    grep -q "^$(printf '%s' "$lookalike" | od -An -tx1 | tr -d ' \n') " "$E2E_ROOT/after-$route" ||
        e2e_fail "the look-alike in the $route folder is gone"
done
for route in twin-handover twin-drag twin-dialog; do
    expected_after "$route" "$lookalike" >"$E2E_ROOT/expected-$route"
    checksums "$work/$route" >"$E2E_ROOT/after-$route"
    diff "$E2E_ROOT/expected-$route" "$E2E_ROOT/after-$route" >&2 || e2e_fail "choosing the look-alike by $route changed other files"
done
e2e_log "every file that was not chosen is byte-identical"

# The results page lists every item, the link among the shredded with its reason.
e2e_click "$window" "$details_x" "$details_y"
xdotool mousemove --sync 0 0
sleep 1
# The shredded category opened (its caption is 233 down), to be looked at.
e2e_click "$window" 300 233
xdotool mousemove --sync 0 0
sleep 1
e2e_screenshot results

# The logs: one line per name as the dialog shows it, and no line a name wrote itself.
log="$XDG_DATA_HOME/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log"
for i in "${!names[@]}"; do
    for route in argv handover drag dialog; do
        line="$(grep -a -F "ProcessFiles#FileNames = $work/$route/${shown[$i]};" <(tr -d '\r' <"$log") || true)"
        [ -n "$line" ] || e2e_fail "the log has no line for \"${shown[$i]}\" from the $route route"
    done
done
grep -a -q -F 'Command line from another instance: "--" "'"$work/handover/${shown[0]}"'"' <(tr -d '\r' <"$log") ||
    e2e_fail "the handed-over command line is not logged with its names escaped"
for file in "$log" "$E2E_ROOT/program.out" "$KORVEX_EVENTLOG_DIR"/*; do
    [ -f "$file" ] || continue
    if tr '\r' '\n' <"$file" | grep -a -q '^\[26-12-14 23:59:59\] '; then
        e2e_fail "a name wrote a line of its own into $file"
    fi
    if LC_ALL=C grep -a -q -P '\x1b|\xe2\x80\xae' "$file"; then
        e2e_fail "$file holds a raw control character or direction override from a name"
    fi
done
e2e_log "every log names each file on one line, and no name forged a line"
e2e_process_gone "$first" && e2e_fail "the program ended"
exit 0
