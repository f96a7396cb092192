#!/bin/bash
# Pages with scroll bars in the dark style on a 144 dpi screen: the templates page's bar keeps a
# margin beside its handle that grows with the resolution, and the debug log's horizontal bar lies
# above the button bar, where it can be seen and clicked, instead of under the bar's shadow.
# Every place is the window's 96-dpi place scaled by the resolution.
# Usage: pages-144dpi.e2e.sh PROGRAM ARTEFACT_FOLDER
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
# A 96-dpi length at this resolution (to the nearest pixel).
at_dpi() { echo $((($1 * DPI + 48) / 96)); }

# The dark style and the help menu's Connections and Debug Log entries (its sixth), as the settings
# page stores them.
cat >"$KORVEX_REGISTRY_USER_DIR/HKEY_CURRENT_USER.json" <<'JSON'
{"format": "korvex-registry-hive", "version": 1, "key": {"name": "", "values": [], "keys": [
 {"name": "SOFTWARE", "values": [], "keys": [
  {"name": "Pellmarsh Ltd.", "values": [], "keys": [
   {"name": "Korvex 3", "values": [], "keys": [
    {"name": "UI", "values": [{"name": "ShowDebugLog", "type": 4, "data": 1}, {"name": "DarkMode", "type": 4, "data": 4}],
     "keys": []},
    {"name": "Network", "values": [{"name": "AlwaysShowConnections", "type": 4, "data": 1}], "keys": []}]}]}]}]}}
JSON

HELP_ARROW_X=$(at_dpi 753) HELP_ARROW_Y=$(at_dpi 20)
pages_start_program
[ "$WIDTH" -eq 1320 ] && [ "$HEIGHT" -eq 742 ] || e2e_fail "the window is ${WIDTH}x${HEIGHT} at $DPI dpi"

# The colours of the pixels of row Y from X1 to X2 of the settled window picture, one per line.
row_colours()
{
    convert "$E2E_ARTEFACTS/$1.png" -crop "$(($3 - $2 + 1))x1+$2+$4" +repage -depth 8 txt:- |
        sed -n 's/.*\(#[0-9A-Fa-f]\{6\}\).*/\1/p'
}
page_colour() { e2e_pixel_hex "$window" "$(at_dpi 20)" "$(at_dpi 300)"; }

# ---- Templates page: the scroll bar at the right edge, its handle at the top of the track ------
open_page TFrameKorvex3ShredderTemplates templates-dark-144dpi click_at "$(at_dpi 728)" "$(at_dpi 373)"
page="$(page_colour)"
e2e_is_dark "$page" || e2e_fail "the templates page is not dark: $page"
bar_width=$(at_dpi 14)
# Through the handle, which starts below the arrow and is short: the page holds many templates.
mapfile -t across < <(row_colours templates-dark-144dpi $((WIDTH - bar_width)) $((WIDTH - 1)) "$(at_dpi 70)")
[ "${#across[@]}" -eq "$bar_width" ] || e2e_fail "could not read the scroll bar's row"
margin=0
while [ "$margin" -lt "$bar_width" ] && [ "${across[$margin]}" = "$page" ]; do margin=$((margin + 1)); done
e2e_log "scroll bar row: ${across[*]}; margin beside the handle $margin"
# 3 pixels at 96 dpi, 4.5 at 144 (rounded either way); the old fixed margin was 3.
[ "$margin" -ge 4 ] && [ "$margin" -le 5 ] || e2e_fail "the handle's margin is $margin pixels at $DPI dpi"
[ "${across[$((bar_width - margin))]}" = "$page" ] && [ "${across[$((bar_width - margin - 1))]}" != "$page" ] ||
    e2e_fail "the handle is not centred in its track: ${across[*]}"
back_to TFrameKorvex3Shredder

# ---- Debug log: its lines are wider than the page, so it has a horizontal scroll bar ----------
open_page TFrameKorvex3DebugLog debug-log-dark-144dpi help_menu_entry 6
# The page ends the button bar's height (42 at 96 dpi) above the window's bottom; its shadow
# (10) lies over the page's last strip. The bar's middle row (7 above it) must show the handle,
# one colour that is not the page's, where the log's text would show many.
row=$((HEIGHT - $(at_dpi 42) - $(at_dpi 10) - $(at_dpi 7)))
mapfile -t handle < <(row_colours debug-log-dark-144dpi "$(at_dpi 40)" "$(at_dpi 200)" "$row" | sort -u)
e2e_log "debug log, row $row: ${handle[*]}"
[ "${#handle[@]}" -eq 1 ] && [ "${handle[0]}" != "$page" ] ||
    e2e_fail "no scroll bar handle above the button bar in row $row: ${handle[*]}"
back_to TFrameKorvex3Shredder

[ ! -e "$E2E_ROOT/opened-urls" ] || e2e_fail "an address was opened: $(cat "$E2E_ROOT/opened-urls")"
# The menu bar's close glyph ends the program with 0.
click_at $((WIDTH - $(at_dpi 20))) "$(at_dpi 21)"
e2e_wait_exit "$program" 10 || e2e_fail "the program did not end after the close glyph was clicked"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with $E2E_EXIT"
e2e_log "pages looked at in ${SECONDS} s"
