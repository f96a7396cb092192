#!/bin/bash
# A run ended with a file partly overwritten is told at the next start, once: a SIGTERM lands while
# a large file is being overwritten (the stop itself asks nothing and leaves the file under its
# name); the next start shows a line in the status area with the count; the start after that, and
# the start after a run that finished cleanly, show none. The total of shredded files counts the
# files of the stopped run too. At 96 and 144 dpi, in English and German, the notice leaves the wheel
# as it is without it, shows the whole log path on hover and opens the log's folder on a click.
# Usage: next-start-notice.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup local-services

# The line names the notice's title, translated: "1 file partly overwritten" in English.
notice="Status notice shown: 1 "
notices() { grep -cF "$notice" "$E2E_ROOT/program.out" || true; }

# What the program opens goes to a recorder, never to a real file manager.
mkdir -p "$E2E_ROOT/bin"
cat >"$E2E_ROOT/bin/record-url" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$E2E_ROOT/opened-urls"
EOF
chmod 700 "$E2E_ROOT/bin/record-url"
export KORVEX_URL_OPENER="$E2E_ROOT/bin/record-url"

# A stored value of the user's settings (none when absent).
stored()
{
    python3 - "$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json" "$1" <<'PY'
import json, sys
def find(node):
    if isinstance(node, dict):
        if node.get("name") == sys.argv[2] and "data" in node:
            yield node["data"]
        for value in node.values():
            yield from find(value)
    elif isinstance(node, list):
        for value in node:
            yield from find(value)
try:
    found = list(find(json.load(open(sys.argv[1]))))
except FileNotFoundError:
    found = []
print(found[0] if found else "none")
PY
}

start()
{
    e2e_start_program -debugconsole "$@"
    program=$E2E_LAST_PID
    window="$(e2e_wait_window "Korvex Ferrox")"
    E2E_ORIGIN_ID=""
    e2e_wait_until 10 e2e_window_painted "$window" || e2e_fail "the window was never painted"
}

# The window once its status area has had time to fill, as NAME.png among the artefacts.
shoot() { sleep 2; e2e_screenshot "$1"; }

stop_with_term()
{
    kill -TERM "$program"
    e2e_wait_exit "$program" 20 || e2e_fail "the program did not end after SIGTERM"
    [ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT after SIGTERM"
}

first_byte() { od -An -tx1 -N1 "$1" | tr -d ' '; }

# Shreds FILE (a full path) through the wheel's file dialog.
shred_through_dialog()
{
    e2e_click "$window" 440 212
    local dialog
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 2 "$1"
    xdotool key Return
}

# --- a clean run first: no notice at its next start ------------------------------------------------
small="$HOME/small.bin"
e2e_marked_file "$small" "a small file" 4096
start
shred_through_dialog "$small"
e2e_wait_until 20 test ! -e "$small" || e2e_fail "the small file was not shredded"
stop_with_term
[ "$(stored PartlyOverwrittenAtStop)" = "none" ] || e2e_fail "a clean run left a note: $(stored PartlyOverwrittenAtStop)"
start
shoot clean-start
stop_with_term
[ "$(notices)" -eq 0 ] || e2e_fail "a notice after a clean run"

# --- a run stopped while a large file is being overwritten ----------------------------------------
big="$HOME/large.bin"
dd if=/dev/zero bs=1M count=800 status=none | tr '\0' 'y' >"$big"
# On the device before the program starts: otherwise its write-back, behind what the tests before
# this one wrote, runs into the worker's syncs and the waits below measure the disk, not the program.
sync "$big"
other="$HOME/done-first.bin"
e2e_marked_file "$other" "shredded before the large one" 4096
start
shred_through_dialog "$other"
e2e_wait_until 60 test ! -e "$other" || e2e_fail "the first file was not shredded"
shred_through_dialog "$big"
# The first file's folder sync comes before it: on a disk busy with other work that alone may take
# most of a minute.
e2e_wait_until 180 eval '[ "$(first_byte "$big")" != 79 ]' || e2e_fail "the large file was never written to"
stop_with_term
[ -e "$big" ] || e2e_fail "the large file did not keep its name"
# The stop stores its figures, or, when the close cannot wait for the store, leaves them beside it
# for the next start; that start's notice and stored total tell both apart from a loss.
hive="$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json"

start
e2e_wait_until 10 eval '[ "$(notices)" -eq 1 ]' || e2e_fail "no notice at the start after the stop"
shoot notice
[ "$(stored PartlyOverwrittenAtStop)" = "0" ] || e2e_fail "the note was not cleared: $(stored PartlyOverwrittenAtStop)"
stop_with_term
[ "$(stored TotalShredded)" = "2" ] || e2e_fail "the total is $(stored TotalShredded), not 2 (1 + the stopped run's 1)"
# The stopped run's settings, every figure it left now among them (the note itself told, so 0).
cp "$hive" "$E2E_ROOT/hive.stopped"

# Told once: the next start shows none.
start
shoot after-notice
stop_with_term
[ "$(notices)" -eq 1 ] || e2e_fail "the notice was shown $(notices) times"
e2e_log "notice shown once after the stop; none after a clean run"

# --- the notice's look and use, at 96 and 144 dpi, in English and German ---------------------------

# The stopped run's settings with its note set to COUNT (0: no notice).
restore_note()
{
    python3 - "$E2E_ROOT/hive.stopped" "$hive" "$1" <<'PY'
import json, sys
hive = json.load(open(sys.argv[1]))
def set_note(node):
    if isinstance(node, dict):
        if node.get("name") == "PartlyOverwrittenAtStop" and "data" in node:
            node["data"] = int(sys.argv[3])
        for value in node.values():
            set_note(value)
    elif isinstance(node, list):
        for value in node:
            set_note(value)
set_note(hive)
json.dump(hive, open(sys.argv[2], "w"))
PY
}

# The window's picture once two grabs in a row are alike, as NAME.png among the artefacts.
settled_window()
{
    e2e_wait_until 10 window_alike "$E2E_ARTEFACTS/$1.png" "$E2E_ROOT/again.png" || e2e_fail "$1: the window never settled"
}
window_alike()
{
    import -window "$window" "$1" 2>/dev/null || return 1
    sleep 0.3
    import -window "$window" "$2" 2>/dev/null || return 1
    ! e2e_pictures_differ "$1" "$2"
}

# "LEFT TOP RIGHT BOTTOM" of the pixels that differ between the pictures A and B, and "RING_LEFT
# RING_RIGHT" of the wheel's ring in A. Left of the wheel the page draws nothing at its height, so
# the ring's leftmost pixel is its left edge and lies on the row through its centre; on that row,
# below the status buttons, the last drawn pixel is the ring's right edge.
notice_and_ring()
{
    python3 - "$1" "$2" <<'PY'
import subprocess, sys
def load(name):
    w, h = (int(v) for v in subprocess.check_output(["identify", "-format", "%w %h", name]).split())
    return w, h, subprocess.check_output(["convert", name, "-depth", "8", "rgb:-"])
w, h, a = load(sys.argv[1])
_, _, b = load(sys.argv[2])
at = lambda raw, x, y: raw[3 * (y * w + x):3 * (y * w + x) + 3]
far = lambda p, q: max(abs(i - j) for i, j in zip(p, q)) > 24
changed = [(x, y) for y in range(h) for x in range(w) if far(at(a, x, y), at(b, x, y))]
if not changed:
    sys.exit("the notice drew nothing")
xs, ys = [x for x, _ in changed], [y for _, y in changed]
background = at(a, w - 3, h // 2)
drawn = lambda y, columns: [x for x in columns if far(at(a, x, y), background)]
left, centre = min(((drawn(y, range(w // 8, w // 2)) or [w])[0], y) for y in range(h // 4, h * 2 // 3))
right = drawn(centre, range(w // 2, w - w // 8))[-1]
print(min(xs), min(ys), max(xs), max(ys), left, right)
PY
}

for dpi in 96 144; do
    e2e_restart_x_server "$dpi"
    for lang in en de; do
        name="notice-$lang-$dpi"
        restore_note 0
        start --lang "$lang"
        settled_window "$name-none"
        stop_with_term
        restore_note 1
        before="$(notices)"
        start --lang "$lang"
        e2e_wait_until 10 eval '[ "$(notices)" -gt "$before" ]' || e2e_fail "$name: no notice"
        settled_window "$name"
        read -r left top right bottom ring_left ring_right \
            <<<"$(notice_and_ring "$E2E_ARTEFACTS/$name-none.png" "$E2E_ARTEFACTS/$name.png")"
        e2e_log "$name: the notice from $left,$top to $right,$bottom; the wheel's ring from x $ring_left to $ring_right"
        [ "$left" -gt "$ring_right" ] || e2e_fail "$name: the notice (from x $left) reaches over the wheel (to x $ring_right)"

        # Pointing at the notice shows its whole text in a tool tip (the toolkit shows tips in the
        # active window only; without a window manager nothing has made it active yet).
        xdotool windowfocus --sync "$window"
        e2e_origin "$window"
        popups="$(e2e_popup_count)"
        # On its title, a few points below its top (the buttons below it moved down with it).
        x=$(((left + right) / 2)) y=$((top + 6 * dpi / 96))
        xdotool mousemove --sync $((E2E_ORIGIN_X + x)) $((E2E_ORIGIN_Y + y))
        xdotool mousemove --sync $((E2E_ORIGIN_X + x + 2)) $((E2E_ORIGIN_Y + y))
        e2e_wait_until 10 e2e_popup_count_above "$popups" || e2e_fail "$name: no tool tip over the notice"
        e2e_screenshot "$name-tip"

        # A click opens the log's folder.
        rm -f "$E2E_ROOT/opened-urls"
        e2e_click "$window" "$x" "$y"
        e2e_wait_until 10 test -s "$E2E_ROOT/opened-urls" || e2e_fail "$name: a click on the notice opened nothing"
        opened="$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$(cat "$E2E_ROOT/opened-urls")")"
        [ "${opened#file://}" != "$opened" ] && [ -f "${opened#file://}/Korvex3.log" ] ||
            e2e_fail "$name: the click opened $(cat "$E2E_ROOT/opened-urls"), not the log's folder"
        stop_with_term
    done
done
e2e_log "the notice keeps clear of the wheel, shows its text on hover and opens the log's folder"
