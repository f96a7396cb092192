#!/bin/bash
# German with the dyslexic face on a 144 dpi screen, every page the help and settings menus open:
# no text reaches the window's edge or the scroll bar (the status lines, the documents, the logs),
# and every Tab stop of the home page shows that it holds the focus. The pictures are kept to be
# looked at.
# Usage: german-pages.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
. "$HERE/pages-lib.sh"
e2e_setup local-services
pages_use_recorders
DPI=144
e2e_restart_x_server "$DPI" 1920x1200
at_dpi() { echo $((($1 * DPI + 48) / 96)); }
# The Debug Log and Connections entries shown; no update check.
pages_write_settings 0

# The German menu bar: "Hilfe" and its arrow, "Einstellungen".
HELP_ARROW_X=$(at_dpi 743) HELP_ARROW_Y=$(at_dpi 20)
pages_start_program --lang de -dyslexic

# The rightmost column, left of column LIMIT, in rows TOP..BOTTOM (every STEP-th) of picture NAME
# whose colour is not the page's.
rightmost_ink()
{
    local name="$1" limit="$2" top="$3" bottom="$4" page="$5"
    convert "$E2E_ARTEFACTS/$name.png" -crop "${limit}x$((bottom - top + 1))+0+$top" +repage -depth 8 txt:- |
        awk -v page="$page" -F'[,: ]+' '/^[0-9]/ { if (tolower($0) !~ tolower(page) && $1 > max) max = $1 } END { print max + 0 }'
}
page_colour() { convert "$E2E_ARTEFACTS/$1.png" -crop "1x1+$(at_dpi 20)+$(at_dpi 300)" +repage -depth 8 txt:- | sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p'; }

# ---- Home: the status lines end a margin before the window's edge --------------------------------
shoot de-home
colour="$(page_colour de-home)"
ink=$(rightmost_ink de-home "$WIDTH" "$(at_dpi 60)" "$(at_dpi 190)" "$colour")
e2e_log "status lines end at column $ink of $WIDTH"
[ "$ink" -gt 0 ] && [ "$ink" -le $((WIDTH - $(at_dpi 16))) ] || e2e_fail "the status lines reach column $ink of $WIDTH"

# ---- Home: every Tab stop shows its focus --------------------------------------------------------
xdotool mousemove --sync "$((X + WIDTH / 2))" "$((Y + $(at_dpi 60)))"
# Without a window manager the keys go to the window only once it has the input focus.
xdotool windowfocus --sync "$window" || true
for ((i = 1; i <= 7; i++)); do
    import -window "$window" "$E2E_ROOT/before.png"
    xdotool key Tab
    e2e_wait_until 5 window_settled || true
    shoot "de-home-tab$i"
    changed="$(compare -metric AE "$E2E_ROOT/before.png" "$E2E_ARTEFACTS/de-home-tab$i.png" null: 2>&1 || true)"
    [ "${changed%% *}" != "0" ] || e2e_fail "Tab stop $i of the home page shows no focus"
done
xdotool key Escape

# ---- The help menu's pages: documents and logs keep their text off the edge and the scroll bar ---
bar=$(at_dpi 14)
# The help menu: the manual, the privacy policy, the volunteer page, (4: the support forum, a web
# address), the connections and the debug log.
opened=""
for entry in 1 2 3 5 6; do
    before="$(grep -c '^Opening frame ' "$E2E_ROOT/program.out" || true)"
    help_menu_entry "$entry"
    # An entry that opens no page of the window (the menu wraps, a web link) is passed over.
    if ! e2e_wait_until 5 eval '[ "$(grep -c "^Opening frame " "$E2E_ROOT/program.out" || true)" -gt "$before" ]'; then
        xdotool key Escape
        continue
    fi
    class="$(grep '^Opening frame ' "$E2E_ROOT/program.out" | tail -n1 | cut -d' ' -f3)"
    shoot "de-$class"
    colour="$(page_colour "de-$class")"
    # Above the log pages' horizontal scroll bar.
    ink=$(rightmost_ink "de-$class" $((WIDTH - bar)) "$(at_dpi 80)" $((HEIGHT - $(at_dpi 110))) "$colour")
    e2e_log "$class: text ends at column $ink of $WIDTH"
    [ "$ink" -le $((WIDTH - bar - $(at_dpi 16))) ] || e2e_fail "$class: the text reaches column $ink of $WIDTH"
    opened="$opened $class"
    back_to TFrameKorvex3Shredder
done
for class in TFrameKorvex3Manual TFrameKorvex3ConnectionLog TFrameKorvex3DebugLog; do
    [[ " $opened " == *" $class "* ]] || e2e_fail "the help menu never opened $class (opened:$opened)"
done

# ---- Settings ------------------------------------------------------------------------------------
open_page TFrameKorvex3Setting de-settings click_at "$(at_dpi 600)" "$(at_dpi 20)"
back_to TFrameKorvex3Shredder

[ ! -e "$E2E_ROOT/opened-urls" ] || e2e_fail "an address was opened: $(cat "$E2E_ROOT/opened-urls")"
click_at $((WIDTH - $(at_dpi 20))) "$(at_dpi 21)"
e2e_wait_exit "$program" 10 || e2e_fail "the program did not end after the close glyph was clicked"
e2e_log "pages looked at in ${SECONDS} s"
