#!/bin/bash
# Another user's link leads the program's own file dialog nowhere. The program runs as an ordinary
# user (an unused user id); a second user has put shared/theirs -> the user's documents into a
# sticky folder of theirs (where the kernel itself follows such a link). Typing
# shared/theirs/victim.txt into the dialog's path line, and browsing into theirs, each show that
# theirs is a link owned by another user and is not followed; the victim keeps every byte and
# no item is queued. The user's own file in the same documents, chosen by its own path, is shredded.
# Usage: foreign-link.e2e.sh PROGRAM ARTEFACT_FOLDER (needs root to become the two users)
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "e2e: skipped: becoming other users needs root" >&2; exit 0; }
e2e_setup

# The wheel's middle in the 880 x 495 window at 96 dpi (see shredder.e2e.sh).
wheel_x=440 wheel_y=212
user=4242
other=4243

docs="$E2E_ROOT/docs"
shared="$E2E_ROOT/shared"
mkdir -p "$docs" "$shared"
e2e_marked_file "$docs/victim.txt" "the user's own file: keep it" 65536
e2e_marked_file "$docs/mine.txt" "the user's file to shred" 4096
cp "$docs/victim.txt" "$E2E_ROOT/before.bin"
chown -R "$user:$user" "$E2E_ROOT"
chmod 755 "$E2E_ROOT"
chown root:root "$E2E_ROOT/before.bin"
# The second user's sticky folder, open to everyone, and their link in it.
chown "$other:$other" "$shared"
chmod 1777 "$shared"
setpriv --reuid="$other" --regid="$other" --clear-groups ln -s "$docs" "$shared/theirs"
[ "$(stat -c %u "$shared/theirs")" = "$other" ] || e2e_fail "the link is not the second user's"

setpriv --reuid="$user" --regid="$user" --clear-groups "$E2E_PROGRAM" -debugconsole >>"$E2E_ROOT/program.out" 2>&1 &
E2E_LAST_PID=$!
E2E_PIDS+=("$E2E_LAST_PID")
window="$(e2e_main_window)"
e2e_origin "$window"

reason="$shared/theirs is a link owned by another user: not followed"
said_times() { grep -a -c -F "File dialog: Cannot open: $reason" "$E2E_ROOT/program.out" || true; }
said_more_than() { [ "$(said_times)" -gt "$1" ]; }
# Sends KEYS to the dialog and waits until its picture has changed and come to rest.
keys_and_wait()
{
    local geometry width height
    geometry="$(xdotool getwindowgeometry --shell "$dialog")"
    width="$(sed -n 's/^WIDTH=//p' <<<"$geometry")"
    height="$(sed -n 's/^HEIGHT=//p' <<<"$geometry")"
    e2e_grab_part "$dialog" 0 0 "$width" "$height" "$E2E_ROOT/dialog.png"
    "$@"
    e2e_wait_until 10 e2e_part_changed_and_settled "$dialog" 0 0 "$width" "$height" "$E2E_ROOT/dialog.png" ||
        e2e_fail "the dialog did not change after: $*"
}

# Typed into the path line.
e2e_click "$window" "$wheel_x" "$wheel_y"
dialog="$(e2e_wait_window "Choose files to shred")"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+l
xdotool type --delay 2 "$shared/theirs/victim.txt"
xdotool key Return
e2e_wait_until 20 said_more_than 0 || e2e_fail "the typed path through the link was not refused in the dialog"
e2e_screenshot typed-refused

# Browsed: the shared folder is listed, "theirs" found by typing its name in the list, Enter.
# The refusal may have left the dialog in the shared folder already, so it goes to the documents
# first: from there the shared folder's list is a change to wait for.
xdotool key ctrl+l
xdotool type --delay 2 "$docs"
keys_and_wait xdotool key Return
xdotool key ctrl+l
xdotool type --delay 2 "$shared"
keys_and_wait xdotool key Return
xdotool key Tab Tab
keys_and_wait xdotool type --delay 20 "theirs"
xdotool key Return
e2e_wait_until 20 said_more_than 1 || e2e_fail "browsing into the link was not refused in the dialog"
e2e_screenshot browsed-refused
xdotool search --onlyvisible --name "Choose files to shred" >/dev/null || e2e_fail "the dialog closed"

# The user's own file, by its own path, still goes.
xdotool key ctrl+l
xdotool type --delay 2 "$docs/mine.txt"
xdotool key Return
e2e_wait_until 20 test ! -e "$docs/mine.txt" || e2e_fail "the user's own file was not shredded"
cmp -s "$docs/victim.txt" "$E2E_ROOT/before.bin" || e2e_fail "the victim's bytes changed"
! grep -a -F "victim.txt" "$E2E_ROOT/program.out" | grep -q -v -F "File dialog: " ||
    e2e_fail "the victim reached the shredder: $(grep -a -F victim.txt "$E2E_ROOT/program.out")"
e2e_log "another user's link was refused typed and browsed, and the victim stayed byte for byte"
