#!/bin/bash
# The desktop's own file chooser, reached through the XDG desktop portal with its GTK back-end on a
# session bus of this scenario's own, driven by keyboard alone. The chooser belongs to the window
# (transient for it, modal). Escape closes it with nothing chosen and without opening the program's
# own dialog instead; "Add file(s)..." takes a single file however many rows are marked; the
# wheel takes several: a file whose name is not UTF-8 and a plain one go, their look-alikes stay
# byte for byte. The portal's requests and answers (options, URIs) are kept among the artefacts.
# Usage: portal-chooser.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"

portal=/usr/libexec/xdg-desktop-portal
portal_gtk=/usr/libexec/xdg-desktop-portal-gtk
for program in "$portal" "$portal_gtk"; do
    [ -x "$program" ] || e2e_fail "no $program (scripts/install-deps.sh installs xdg-desktop-portal and xdg-desktop-portal-gtk)"
done
e2e_setup

# Places in the 880 x 495 window at 96 dpi: the wheel's middle, "Add file(s)..." on the bottom
# table's title header.
wheel=(440 212)
add_files=(625 373)
gtk_title="Choose files to shred"

# --- The session: a bus of this scenario's own and the portal on it ----------------------------

# The bus starts nothing by itself (no service folders): the portal and its back-end are started
# here, with this scenario's folders, and ended by their ids.
cat >"$E2E_ROOT/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$E2E_ROOT/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$E2E_ROOT/bus.conf" --nofork --print-address=3 3>"$E2E_ROOT/bus-address" \
    >"$E2E_ROOT/bus.out" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_until 10 e2e_file_has_line "$E2E_ROOT/bus-address" || e2e_fail "dbus-daemon gave no address: $(cat "$E2E_ROOT/bus.out")"
DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$E2E_ROOT/bus-address")"
export DBUS_SESSION_BUS_ADDRESS

name_owned()
{
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

# What goes between the program and the portal: the OpenFile calls with their options and the
# answers with their URIs.
dbus-monitor --session "type='method_call',interface='org.freedesktop.portal.FileChooser'" \
    "type='signal',interface='org.freedesktop.portal.Request'" >"$E2E_ARTEFACTS/portal-messages.txt" 2>&1 &
E2E_PIDS+=("$!")

# The portal takes its back-ends from the .portal files whose UseIn names the desktop. GTK keeps its
# settings in a key file of the scenario's folder (no dconf here); the chooser sorts by size, so
# names that look alike stand in a known order. No accessibility bus is asked for. The program
# itself runs as on a bare X server.
desktop=(env XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1)
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf "[org/gtk/settings/file-chooser]\nsort-column='size'\nsort-order='ascending'\n" \
    >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
# A steady cursor: a blink would pass for the change a key made.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf "[Settings]\ngtk-cursor-blink=false\n" >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
"${desktop[@]}" "$portal_gtk" >"$E2E_ROOT/portal-gtk.out" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_until 20 name_owned org.freedesktop.impl.portal.desktop.gtk ||
    e2e_fail "the GTK back-end did not come onto the bus: $(cat "$E2E_ROOT/portal-gtk.out")"
"${desktop[@]}" "$portal" >"$E2E_ROOT/portal.out" 2>&1 &
E2E_PIDS+=("$!")
e2e_wait_until 20 name_owned org.freedesktop.portal.Desktop ||
    e2e_fail "the portal did not come onto the bus: $(cat "$E2E_ROOT/portal.out")"
e2e_log "portal on $DBUS_SESSION_BUS_ADDRESS"

# --- The files -----------------------------------------------------------------------------------

# In "work", by size: the look-alike of the Latin-1 name (its bytes are UTF-8 for U+FFFD, and GTK
# shows both names alike), the Latin-1 name, a plain name's look-alike and the plain name. In
# "one", three plain files.
work="$E2E_ROOT/work"
originals="$E2E_ROOT/originals"
mkdir -p "$work/one" "$originals"
printf -v latin1 'doc-\xe9t\xe9.txt'
printf -v lookalike 'doc-\xef\xbf\xbdt\xef\xbf\xbd.txt'
e2e_marked_file "$work/$lookalike" "look-alike" 1000
e2e_marked_file "$work/$latin1" "latin-1 named" 2000
e2e_marked_file "$work/plain.txt.bak" "plain look-alike" 3000
e2e_marked_file "$work/plain.txt" "plain" 4000
for size in 1000 2000 3000; do
    e2e_marked_file "$work/one/$size.txt" "one of three" "$size"
done
cp -a "$work/." "$originals/"

# True when NAME (inside work) is still there with its bytes unchanged.
unchanged() { cmp -s "$work/$1" "$originals/$1"; }

# --- The chooser ---------------------------------------------------------------------------------

e2e_start_program
window="$(e2e_main_window)"
main_id="$(printf '0x%x' "$window")"

# The GTK chooser's window once it is shown, and the program's own dialog (the same title in
# WM_NAME, where xdotool looks): told apart by their class.
# Prints the first visible window of class CLASS whose title matches the pattern TITLE.
titled_window()
{
    local id
    for id in $(xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null); do
        # shellcheck disable=SC2053 # the title is a pattern
        [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == $2 ]] && echo "$id" && return 0
    done
    return 1
}
gtk_chooser() { titled_window xdg-desktop-portal-gtk "$gtk_title"; }
gtk_chooser_shown() { gtk_chooser >/dev/null; }
gtk_chooser_gone() { ! gtk_chooser_shown; }
own_dialog_shown() { titled_window Korvex3Shredder "$gtk_title*" >/dev/null; }
a_dialog_shown() { gtk_chooser_shown || own_dialog_shown; }

# Opens the chooser with a click at X,Y of the window; sets CHOOSER to its window.
open_chooser()
{
    # From elsewhere: a synchronous move to where the pointer already is waits for a motion that
    # never comes.
    xdotool mousemove --sync 1 1
    e2e_click "$window" "$1" "$2"
    e2e_wait_until 20 a_dialog_shown || {
        e2e_screenshot no-chooser
        e2e_fail "no chooser opened: $(tail -n 5 "$E2E_ROOT/portal-gtk.out")"
    }
    own_dialog_shown && e2e_screenshot own-dialog && e2e_fail "the program's own dialog is open, not the portal's chooser"
    chooser="$(gtk_chooser)"
    e2e_wait_until 10 e2e_window_painted "$chooser" || e2e_fail "the chooser was never painted"
    xdotool windowfocus --sync "$chooser"
}

# Sends KEYS to the chooser and waits until its picture has changed and come to rest: the
# location line and the first rows of the list beside the places.
keys_then_rest()
{
    local part=(156 0 940 240)
    e2e_grab_part "$chooser" "${part[@]}" "$E2E_ROOT/chooser.png"
    xdotool key --delay 30 "$@"
    e2e_wait_until 10 e2e_part_changed_and_settled "$chooser" "${part[@]}" "$E2E_ROOT/chooser.png" ||
        e2e_fail "the chooser did not change after: $*"
}

# The location line's strip: the typed path while it is open, the folder's buttons once gone there.
location_strip=(156 0 940 45)
location_at_rest()
{
    local rest="$E2E_ROOT/location.png" now="$E2E_ROOT/location.now.png"
    e2e_grab_part "$chooser" "${location_strip[@]}" "$rest" || return 1
    sleep 0.3
    e2e_grab_part "$chooser" "${location_strip[@]}" "$now" || return 1
    ! e2e_pictures_differ "$rest" "$now"
}

# Types FOLDER into the chooser's location line and goes there. (The line may be open already:
# the chooser remembers it, so Ctrl+L alone need not change the picture.) Return is given again
# while the line still shows the typed path: on a busy machine the chooser may still be completing
# the name and let the first one pass.
go_to()
{
    xdotool key ctrl+l
    xdotool type --delay 5 "$1/"
    e2e_wait_until 10 location_at_rest || e2e_fail "the location line did not come to rest"
    local attempt
    for attempt in 1 2 3; do
        xdotool key Return
        e2e_wait_until 10 e2e_part_changed_and_settled "$chooser" "${location_strip[@]}" "$E2E_ROOT/location.png" &&
            return 0
        e2e_log "Return $attempt did not leave the location line; again"
    done
    e2e_screenshot location-kept
    e2e_fail "the chooser did not go to $1"
}

# The number of answers the portal has sent so far.
answers() { grep -c "member=Response" "$E2E_ARTEFACTS/portal-messages.txt" || true; }

# 1. "Add file(s)...": the chooser is the portal's and belongs to the window. Three rows marked
#    with Shift, one file goes: the last one reached.
open_chooser "${add_files[@]}"
e2e_screenshot portal-chooser
properties="$(xprop -id "$chooser" WM_CLASS WM_TRANSIENT_FOR _NET_WM_STATE)"
e2e_log "chooser: $properties"
grep -q "WM_TRANSIENT_FOR(WINDOW): window id # $main_id\$" <<<"$properties" ||
    e2e_fail "the chooser does not belong to the window $main_id: $properties"
grep -q "_NET_WM_STATE_MODAL" <<<"$properties" || e2e_fail "the chooser is not modal: $properties"
go_to "$work/one"
keys_then_rest Home shift+Down shift+Down
e2e_screenshot portal-chooser-one
xdotool key Return
e2e_wait_until 20 test ! -e "$work/one/3000.txt" || e2e_fail "the file of \"Add file(s)...\" was not shredded"
e2e_wait_until 10 gtk_chooser_gone || e2e_fail "the chooser did not close"
for name in one/1000.txt one/2000.txt; do
    unchanged "$name" || e2e_fail "\"Add file(s)...\" took more than one file: $name"
done

# 2. The wheel: Escape chooses nothing, even with rows marked.
open_chooser "${wheel[@]}"
go_to "$work"
keys_then_rest Home shift+Down
before="$(answers)"
xdotool key Escape
e2e_wait_until 10 gtk_chooser_gone || e2e_fail "Escape did not close the chooser"
answered() { [ "$(answers)" -gt "$before" ]; }
e2e_wait_until 10 answered || e2e_fail "the portal sent no answer to the Escape"
for name in "$lookalike" "$latin1" plain.txt.bak plain.txt; do
    unchanged "$name" || e2e_fail "the Escape let a file go: $name"
done

# 3. The wheel again: the chooser opens, so the program went back to its window rather than open
#    its own dialog after the Escape (which would stand over the wheel). The Latin-1 name (second
#    row) and the plain one (fourth) marked, the rows between passed over with Ctrl.
open_chooser "${wheel[@]}"
# While the chooser is open the window takes no input: with the chooser moved off it, a click on
# "Add file(s)..." asks the portal for nothing (counted below, seconds later).
xdotool windowmove --sync "$chooser" 0 660
E2E_ORIGIN_ID=""
e2e_click "$window" "${add_files[@]}"
xdotool windowmove --sync "$chooser" 0 0
E2E_ORIGIN_ID=""
xdotool windowfocus --sync "$chooser"
go_to "$work"
keys_then_rest Home Down ctrl+Down ctrl+Down ctrl+space
e2e_screenshot portal-chooser-several
xdotool key Return
gone() { [ ! -e "$work/$latin1" ] && [ ! -e "$work/plain.txt" ]; }
e2e_wait_until 20 gone || e2e_fail "the chosen files were not both shredded: $(ls "$work")"
for name in "$lookalike" plain.txt.bak; do
    unchanged "$name" || e2e_fail "a look-alike was taken or changed: $name"
done

# The portal's side: several files from the wheel, one from "Add file(s)...", and the Latin-1 name
# came as its bytes in the URI.
messages="$E2E_ARTEFACTS/portal-messages.txt"
grep -q "file://$work/doc-%E9t%E9.txt" "$messages" || e2e_fail "the portal did not send the Latin-1 name's bytes"
several="$(grep -A1 '"multiple"' "$messages" | sed -n 's/.*boolean //p' | tr '\n' ' ')"
[ "$several" = "false true true " ] ||
    e2e_fail "not one file, then several twice, asked for (a click on the window while the chooser was open?): $several"
e2e_log "the portal's chooser took the Latin-1 and the plain file; the look-alikes stayed"
