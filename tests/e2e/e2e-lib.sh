# Shared by the end-to-end scenarios (bash, sourced). Every scenario runs the real program on an
# X server of its own, with HOME, the XDG folders and every store inside a temporary folder of the
# build tree, so nothing of the real user's or machine's is touched.
#
# The scenario sets E2E_PROGRAM (the built program) and E2E_ARTEFACTS (where screenshots are kept),
# calls e2e_setup, and uses the helpers below. Every process started here is ended by its id at
# exit. Waits are for conditions (a window, a painted window, a process end), each with a bound.

set -euo pipefail

E2E_PIDS=()
E2E_XVFB_PID=""
E2E_ROOT=""

e2e_fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

e2e_log() { echo "e2e: $*" >&2; }

# Milliseconds since the epoch, without starting a process.
e2e_now_ms()
{
    local now="${EPOCHREALTIME/./}"
    echo $((now / 1000))
}

# Ends the processes this scenario started (by their ids), the X server last, and removes the
# temporary folder. A failed scenario first keeps the outputs of the processes it started (the
# program's, the drag helper's) among its artefacts and shows the program's last lines, so the
# failure can be read afterwards.
e2e_cleanup()
{
    local status=$? pid
    if [ "$status" -ne 0 ] && [ -n "$E2E_ROOT" ] && [ -d "$E2E_ROOT" ]; then
        mkdir -p "$E2E_ARTEFACTS/failed-run"
        find "$E2E_ROOT" -maxdepth 1 -name '*.out' -exec cp {} "$E2E_ARTEFACTS/failed-run/" \; 2>/dev/null || true
        if [ -s "$E2E_ROOT/program.out" ]; then
            echo "e2e: the program's last lines:" >&2
            tail -n 40 "$E2E_ROOT/program.out" >&2 || true
        fi
        # What the program told its own log files (runs, results, errors), which the console lacks.
        find "$E2E_ROOT" \( -name '*.log' -path '*Korvex*' -o -name '*.jsonl' -path '*eventlog*' \) -type f \
            2>/dev/null | while read -r log; do
            echo "e2e: the last lines of $log:" >&2
            tail -n 30 "$log" | cut -c1-400 >&2 || true
        done
        for pid in "${E2E_PIDS[@]}"; do
            e2e_thread_states "$pid"
        done
    fi
    for pid in "${E2E_PIDS[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    # SIGTERM closes the program's window as its close button does; one that hangs is killed.
    for pid in "${E2E_PIDS[@]}"; do
        e2e_wait_until 10 e2e_process_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ -n "$E2E_XVFB_PID" ]; then
        kill "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    if [ -n "$E2E_ROOT" ]; then
        rm -rf "$E2E_ROOT"
    fi
}

# What each thread of a process still running is doing (its name, state, the kernel function it
# waits in and, where readable, its kernel stack), and how much the page cache still has to write:
# a wait that ran out shows whether the program was stuck in the kernel or in itself.
e2e_thread_states()
{
    local task
    [ -d "/proc/$1/task" ] || return 0
    echo "e2e: threads of $1 ($(grep -E '^(Dirty|Writeback):' /proc/meminfo | tr -s ' \n' ' '))" >&2
    for task in /proc/"$1"/task/*; do
        echo "  $(cat "$task/comm" 2>/dev/null) $(awk '{print $3}' "$task/stat" 2>/dev/null)" \
            "in $(cat "$task/wchan" 2>/dev/null)" >&2
        sed 's/^/      /' "$task/stack" 2>/dev/null | head -n 12 >&2 || true
    done
    # Where in the program each thread waits, when a debugger is at hand.
    if command -v gdb >/dev/null; then
        timeout 60 gdb -p "$1" -batch -nx -ex "set pagination off" -ex "thread apply all bt 30" 2>/dev/null \
            | grep -E '^(Thread|#)' | sed 's/^/    /' >&2 || true
    fi
}

# Waits until COMMAND succeeds or SECONDS pass; the exit status tells which. COMMAND's words are
# expanded once, by the caller: a condition that must read something anew each time is a function,
# or eval '[ "$(...)" ... ]' in single quotes.
e2e_wait_until()
{
    local seconds="$1"
    shift
    local deadline=$(($(e2e_now_ms) + seconds * 1000))
    until "$@"; do
        [ "$(e2e_now_ms)" -lt "$deadline" ] || return 1
        sleep 0.02
    done
}

e2e_file_has_line() { [ -s "$1" ] && grep -q . "$1"; }

# Nothing leaves the machine: the web services and the breach services are a closed local port.
e2e_keep_services_local()
{
    export KORVEX3_WEB_BASE="https://127.0.0.1:9" KORVEX3_BREACH_HOST="127.0.0.1:9" KORVEX3_PUBLIC_BREACH_HOST="127.0.0.1:9"
}

# The temporary folders, the environment and the X server (96 dpi, 1280 x 800, display number
# chosen by the server itself, so scenarios can run side by side). With "local-services", the
# program's web and breach services are a closed local port (e2e_keep_services_local); without
# it they are left as the build names them, for scenarios that serve them themselves.
e2e_setup()
{
    local option
    for option in "$@"; do
        case "$option" in
            local-services) e2e_keep_services_local ;;
            *) e2e_fail "e2e_setup: unknown option $option" ;;
        esac
    done
    [ -x "$E2E_PROGRAM" ] || e2e_fail "no program at $E2E_PROGRAM"
    mkdir -p "$E2E_ARTEFACTS"
    # Short enough that the socket in the runtime folder fits a socket address.
    E2E_ROOT="$(mktemp -d "$(realpath "$E2E_ARTEFACTS/..")/t.XXXXXX")"
    trap e2e_cleanup EXIT
    local name
    for name in home config data state cache runtime registry-user registry-machine eventlog tasks autostart \
                machine-tasks system-autostart; do
        mkdir -p "$E2E_ROOT/$name"
    done
    chmod 700 "$E2E_ROOT/runtime"
    export HOME="$E2E_ROOT/home"
    export XDG_CONFIG_HOME="$E2E_ROOT/config" XDG_DATA_HOME="$E2E_ROOT/data" XDG_STATE_HOME="$E2E_ROOT/state"
    export XDG_CACHE_HOME="$E2E_ROOT/cache" XDG_RUNTIME_DIR="$E2E_ROOT/runtime"
    export KORVEX_REGISTRY_USER_DIR="$E2E_ROOT/registry-user" KORVEX_REGISTRY_MACHINE_DIR="$E2E_ROOT/registry-machine"
    export KORVEX_EVENTLOG_DIR="$E2E_ROOT/eventlog" KORVEX_TASKS_DIR="$E2E_ROOT/tasks"
    export KORVEX_AUTOSTART_DIR="$E2E_ROOT/autostart"
    # The logon task lives in the machine-wide store; the program runs as root in CI.
    export KORVEX_MACHINE_TASKS_DIR="$E2E_ROOT/machine-tasks" KORVEX_SYSTEM_AUTOSTART_DIR="$E2E_ROOT/system-autostart"
    export LANG=C.UTF-8
    unset LC_ALL LANGUAGE WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

    Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -noreset \
        3>"$E2E_ROOT/display" >"$E2E_ROOT/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait_until 10 e2e_file_has_line "$E2E_ROOT/display" || e2e_fail "Xvfb did not start: $(cat "$E2E_ROOT/xvfb.log")"
    export DISPLAY=":$(head -n1 "$E2E_ROOT/display")"
    e2e_log "X server on $DISPLAY, files in $E2E_ROOT"
}

# Starts the program with ARGS in the background; its id is in E2E_LAST_PID.
e2e_start_program()
{
    "$E2E_PROGRAM" "$@" >>"$E2E_ROOT/program.out" 2>&1 &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# Waits for a visible window whose name is exactly NAME; prints its id.
e2e_wait_window()
{
    local id
    id="$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n1)" ||
        e2e_fail "no window \"$1\" appeared; program output: $(cat "$E2E_ROOT/program.out")"
    echo "$id"
}

# Waits for the program's main window to appear and be painted; prints its id. WHAT names the
# window in the failure ("the restarted window"); "the window" by default.
e2e_main_window()
{
    local id
    id="$(e2e_wait_window "Korvex Ferrox")" || exit 1
    e2e_wait_until 10 e2e_window_painted "$id" || e2e_fail "${1:-the window} was never painted"
    echo "$id"
}

# True once window WID shows more than one colour (it has been painted).
e2e_window_painted()
{
    local colours
    colours="$(import -window "$1" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null)" || return 1
    [ "${colours:-0}" -gt 1 ]
}

# Saves the whole screen as NAME.png among the artefacts.
e2e_screenshot()
{
    import -window root "$E2E_ARTEFACTS/$1.png"
    e2e_log "screenshot $E2E_ARTEFACTS/$1.png"
}

# Waits up to SECONDS for process PID (started here) to end; sets E2E_EXIT to its exit code.
e2e_wait_exit()
{
    local pid="$1" seconds="$2"
    e2e_wait_until "$seconds" e2e_process_gone "$pid" || return 1
    E2E_EXIT=0
    wait "$pid" || E2E_EXIT=$?
}

e2e_process_gone()
{
    # A child that has ended but not been waited for is a zombie: "Z" in its state.
    local state
    state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0
    case "$state" in Z*) return 0 ;; *) return 1 ;; esac
}

# --- Shredder scenarios: clicks and pictures at window-relative places, files held open. -------

# Sets E2E_ORIGIN_X and E2E_ORIGIN_Y to the top-left corner of window WID on the screen. Looked up
# once per window: without a window manager nothing moves a window, and every request to the X
# server costs time on a loaded machine.
E2E_ORIGIN_ID=""
e2e_origin()
{
    [ "$E2E_ORIGIN_ID" = "$1" ] && return 0
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    E2E_ORIGIN_ID="$1" E2E_ORIGIN_X="$X" E2E_ORIGIN_Y="$Y"
}

# Clicks at DX,DY inside window WID (its top-left corner is 0,0).
e2e_click()
{
    e2e_origin "$1"
    local x=$((E2E_ORIGIN_X + $2)) y=$((E2E_ORIGIN_Y + $3)) here
    # A synchronous move to where the pointer already is waits for a motion that never comes
    # (about 16 s): a second click on the same place clicks where the pointer stands.
    here="$(xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^[XY]=//p' | tr '\n' ' ')"
    if [ "$here" = "$x $y " ]; then
        xdotool click 1
    else
        xdotool mousemove --sync "$x" "$y" click 1
    fi
}

# Saves the part W x H at DX,DY of window WID as the picture OUT (full path).
e2e_grab_part()
{
    e2e_origin "$1"
    import -window root -crop "$4x$5+$((E2E_ORIGIN_X + $2))+$((E2E_ORIGIN_Y + $3))" +repage "$6" 2>/dev/null
}

# The colour of the pixel at DX,DY of window WID, as "R,G,B" (0 to 255).
e2e_pixel()
{
    local text
    e2e_origin "$1"
    text="$(import -window root -crop "1x1+$((E2E_ORIGIN_X + $2))+$((E2E_ORIGIN_Y + $3))" -depth 8 +repage txt:- 2>/dev/null)" ||
        return 1
    [[ "$text" =~ 0,0:\ \(([0-9]+),([0-9]+),([0-9]+) ]] || return 1
    echo "${BASH_REMATCH[1]},${BASH_REMATCH[2]},${BASH_REMATCH[3]}"
}

# True when the pictures A and B differ in at least one pixel.
e2e_pictures_differ()
{
    local pixels
    pixels="$(compare -metric AE "$1" "$2" null: 2>&1)" || true
    [ "${pixels%% *}" != "0" ]
}

# True once the part W x H at DX,DY of window WID differs from the picture BEFORE and two grabs in a
# row are alike (the page has settled). The settled part is left in BEFORE.after.png.
e2e_part_changed_and_settled()
{
    local before="$6" now="$6.after.png" again="$6.again.png"
    e2e_grab_part "$1" "$2" "$3" "$4" "$5" "$now" || return 1
    e2e_pictures_differ "$before" "$now" || return 1
    sleep 0.1
    e2e_grab_part "$1" "$2" "$3" "$4" "$5" "$again" || return 1
    ! e2e_pictures_differ "$now" "$again"
}

# Fills FILE with SIZE bytes made of the line MARKER repeated.
e2e_marked_file()
{
    local text="$2"$'\n'
    while [ "${#text}" -lt "$3" ]; do
        text+="$text"
    done
    printf '%s' "${text:0:$3}" >"$1"
}

# Checks that the file once named NAME, still open for reading on descriptor FD of this shell, has
# its name gone and none of its SIZE bytes holding MARKER any more: the data was overwritten on the
# device, not merely unlinked (an unlinked file keeps its bytes for as long as a descriptor is open).
e2e_check_overwritten()
{
    local name="$1" fd="$2" size="$3" marker="$4" copy="$E2E_ROOT/read-back.bin"
    [ ! -e "$name" ] || e2e_fail "$name is still there"
    cat <&"$fd" >"$copy"
    [ "$(stat -c %s "$copy")" -eq "$size" ] ||
        e2e_fail "$name: $(stat -c %s "$copy") bytes read back through the held descriptor, not $size"
    ! grep -q -F "$marker" "$copy" || e2e_fail "$name: the original bytes are still in the file's data"
    e2e_log "$name is gone and its $size bytes were overwritten"
}
# Chooses PATH through the file dialog that a click on the wheel of window WID opens, at WX,WY
# inside the window. The dialog's path line has the focus, its folder selected: what is typed
# replaces it.
e2e_choose_with_wheel()
{
    local dialog
    e2e_click "$1" "$2" "$3"
    dialog="$(e2e_wait_window "Choose files to shred")"
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 2 "$4"
    xdotool key Return
}
# --- end of the shredder scenarios' helpers ---------------------------------------------------

# ---- Settings, languages and elevation (settings.e2e.sh) ---------------------------------------

# The colour of window WID's pixel at X Y as #RRGGBB.
e2e_pixel_hex()
{
    import -window "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1
}

# A process that has ended is no longer ended at exit: its id may belong to another by then.
e2e_forget_pid()
{
    local kept=() pid
    for pid in "${E2E_PIDS[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    E2E_PIDS=("${kept[@]}")
}

# True when window WID's pixel at X Y is clearly blue (a switched-on check box, a link).
e2e_blue_at()
{
    local hex
    hex="$(e2e_pixel_hex "$1" "$2" "$3")"
    hex="${hex#\#}"
    [ ${#hex} -eq 6 ] && [ $((16#${hex:4:2} - 16#${hex:0:2})) -gt 80 ]
}

# True when COLOUR (#RRGGBB) is dark (perceived brightness below the middle).
e2e_is_dark()
{
    local hex="${1#\#}"
    [ ${#hex} -eq 6 ] || return 1
    local r=$((16#${hex:0:2})) g=$((16#${hex:2:2})) b=$((16#${hex:4:2}))
    [ $(((r * 299 + g * 587 + b * 114) / 1000)) -lt 128 ]
}

# The number of visible top-level windows (a popped-up menu is one more).
e2e_popup_count() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l; }
e2e_popup_count_above() { [ "$(e2e_popup_count)" -gt "$1" ]; }

# The number of colours in the W x H area of window WID at X Y (1: empty, more: something drawn).
e2e_area_colours()
{
    import -window "$1" -crop "$2x$3+$4+$5" +repage png:- 2>/dev/null | identify -format '%k' - 2>/dev/null
}

# Stores the dark-mode setting "Always on" (ordinal 4) in the user's store, as the settings page
# does, before the program starts.
e2e_set_dark_mode()
{
    cat >"$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json" <<'JSON'
{"format": "korvex-registry-hive", "version": 1, "key": {"name": "HKEY_CURRENT_USER", "values": [], "keys": [
 {"name": "Software", "values": [], "keys": [{"name": "Pellmarsh Ltd.", "values": [], "keys": [
  {"name": "Korvex 3", "values": [], "keys": [
   {"name": "UI", "values": [{"name": "DarkMode", "type": 4, "data": 4}], "keys": []}]}]}]}]}}
JSON
}

# ---- Keyboard focus ------------------------------------------------------------------------------

# An awk rule on "R G B" that holds for pixels near the drawn controls' focus colour (cyan,
# #00C8FF); the hover colour (#0096FF) does not match.
E2E_FOCUS_COLOUR='$1 <= 40 && $2 >= 175 && $2 <= 225 && $3 >= 215'

# The number of pixels of the picture on standard input, in its part W x H at X Y, for which the
# awk RULE on "R G B" holds.
e2e_pixels_matching()
{
    local rule="$1"
    convert png:- -crop "$2x$3+$4+$5" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[^(]*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | awk "$rule { n++ } END { print n + 0 }"
}

# ---- Drag and drop from another program --------------------------------------------------------

# Drags FILE... from the drag source helper (E2E_DRAG_SOURCE) onto window WID at DX,DY with a real
# drag and drop, as a hand moves it, and waits until the helper says how the drag ended; a drag the
# window did not answer in time (no window manager, a loaded machine) is repeated, up to three
# times. The helper proposes a move, as a file manager does; fails unless the window took the files
# as a copy. The helper's output is $E2E_ROOT/drag.out.
e2e_drag_files()
{
    local window="$1" dx="$2" dy="$3"
    shift 3
    [ -x "${E2E_DRAG_SOURCE:-}" ] || e2e_fail "no drag source helper at \"${E2E_DRAG_SOURCE:-}\""
    "$E2E_DRAG_SOURCE" "$@" >"$E2E_ROOT/drag.out" 2>&1 &
    local source=$! source_window X Y WIDTH HEIGHT SCREEN WINDOW target_x target_y attempt step before
    E2E_PIDS+=("$source")
    source_window="$(e2e_wait_window "Drag source")"
    e2e_wait_until 10 e2e_window_painted "$source_window" || e2e_fail "the drag source was never painted"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    target_x=$((X + dx)) target_y=$((Y + dy))
    eval "$(xdotool getwindowgeometry --shell "$source_window")"
    e2e_drags_ended() { grep -c "^drag ended" "$E2E_ROOT/drag.out" || true; }
    for attempt in 1 2 3; do
        before=$(e2e_drags_ended)
        xdotool mousemove --sync $((X + 60)) $((Y + 60)) mousedown 1
        # The last moves hover over the target so it can answer before the button is let go.
        for step in 1 2 3 4 5 6 7 8; do
            xdotool mousemove --sync $((X + 60 + (target_x - X - 60) * step / 8)) $((Y + 60 + (target_y - Y - 60) * step / 8))
        done
        xdotool mousemove --sync $((target_x + 1)) "$target_y"
        xdotool mousemove --sync "$target_x" "$target_y"
        xdotool mouseup 1
        e2e_drag_ended_since() { [ "$(e2e_drags_ended)" -gt "$before" ]; }
        e2e_wait_until 10 e2e_drag_ended_since || e2e_fail "the drag did not end"
        [ "$(grep "^drag ended" "$E2E_ROOT/drag.out" | tail -n 1)" = "drag ended: copied" ] && break
        ! grep -q "^drag ended: moved" "$E2E_ROOT/drag.out" ||
            e2e_fail "the window took the files as a move, which tells their source to delete them"
        e2e_log "drag $attempt was not taken; the window did not answer in time"
        for file in "$@"; do
            [ -e "$file" ] || [ -L "$file" ] || e2e_fail "a drag that was not taken changed the files"
        done
    done
    grep -q "^drag ended: copied" "$E2E_ROOT/drag.out" || e2e_fail "the window did not take the files: $(cat "$E2E_ROOT/drag.out")"
    E2E_DRAG_SOURCE_PID="$source"
}

# ---- Window look: the X server at another resolution -----------------------------------------

# Replaces the running X server with one at DPI dots per inch and SIZE (default 1280x800), the
# resolution also in the Xft.dpi resource, where the toolkit reads a screen's logical dpi as
# desktops set it.
e2e_restart_x_server()
{
    local dpi="$1" size="${2:-1280x800}"
    if [ -n "$E2E_XVFB_PID" ]; then
        kill -TERM "$E2E_XVFB_PID" 2>/dev/null || true
        wait "$E2E_XVFB_PID" 2>/dev/null || true
    fi
    : >"$E2E_ROOT/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi "$dpi" -nolisten tcp -noreset \
        3>"$E2E_ROOT/display" >"$E2E_ROOT/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_wait_until 10 e2e_file_has_line "$E2E_ROOT/display" || e2e_fail "Xvfb did not start: $(cat "$E2E_ROOT/xvfb.log")"
    export DISPLAY=":$(head -n1 "$E2E_ROOT/display")"
    xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi" ||
        e2e_fail "could not set Xft.dpi on $DISPLAY"
    e2e_log "X server at $dpi dpi on $DISPLAY"
}
