#!/bin/bash
# A failed item's reason stays in view on the results page of the 880-pixel window: an item with a
# long path that cannot be shredded (it has a second name) is chosen through the wheel's file
# dialog; on the results page its row shows the path cut and, beside it, the whole reason ending
# at the table's right edge; pointing at the path shows it whole in a tool tip.
# Usage: results-reason.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# Places in the 880 x 495 window at 96 dpi (see shredder.e2e.sh): the wheel's middle, the session
# counter, Details. On the results page (below the 42-pixel menu bar) the title header is 94
# high, the empty "queued" category and the "failed" caption 39 each: the failed row is 214 to
# 242 down; the table's text ends 40 from the right edge.
wheel_x=440 wheel_y=212
counter_part=(760 396 85 20)
details_x=815 details_y=373
row_top=214 row_bottom=242

work="$E2E_ROOT/work/documents-of-the-accounting-department-archive/receipts-scanned-in-the-year-2025"
mkdir -p "$work"
item="$work/quarterly-receipts-collected-from-every-branch-office.pdf"
e2e_marked_file "$item" "kept: it has a second name" 65536
ln "$item" "$E2E_ROOT/work/second-name.pdf"

e2e_start_program
window="$(e2e_main_window)"
e2e_origin "$window"
counter="$E2E_ROOT/counter.png"
e2e_grab_part "$window" "${counter_part[@]}" "$counter"

e2e_choose_with_wheel "$window" "$wheel_x" "$wheel_y" "$item"
e2e_wait_until 20 e2e_part_changed_and_settled "$window" "${counter_part[@]}" "$counter" ||
    e2e_fail "the session counter did not change after the run"
[ -e "$item" ] || e2e_fail "the item with a second name was removed"

xdotool mousemove --sync 0 0
home="$E2E_ROOT/home.png"
e2e_grab_part "$window" 0 0 880 350 "$home"
e2e_click "$window" "$details_x" "$details_y"
xdotool mousemove --sync 0 0
e2e_wait_until 10 e2e_part_changed_and_settled "$window" 0 0 880 350 "$home" ||
    e2e_fail "Details did not open the results page"
e2e_screenshot results
row="$E2E_ROOT/row.ppm"
e2e_grab_part "$window" 0 "$row_top" 880 $((row_bottom - row_top)) "$row"

# The row as two blocks of text: the path (from the entry's left), a gap of at least the column
# space, then the reason, at least 200 pixels wide, ending at the table's right edge (840).
python3 - "$row" <<'PY' || e2e_fail "the failed row does not show the path and the whole reason beside it"
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(b"\n", 3)
width, height = map(int, parts[1].split())
pixels = parts[3]
size = 2 if int(parts[2]) > 255 else 1  # ImageMagick may write 16-bit samples
def lightness(x, y):
    i = 3 * size * (y * width + x)
    r, g, b = (pixels[i + k * size] for k in range(3))  # the high byte of each sample
    return (max(r, g, b) + min(r, g, b)) // 2
background = lightness(2, height // 2)
ink = [any(abs(lightness(x, y) - background) > 60 for y in range(3, height - 3)) for x in range(width)]
columns = [x for x in range(width) if ink[x]]
if not columns:
    sys.exit("no text in the row")
first, last = columns[0], columns[-1]
gaps = []
run_start = None
for x in range(first, last + 1):
    if not ink[x] and run_start is None:
        run_start = x
    elif ink[x] and run_start is not None:
        gaps.append((run_start, x))
        run_start = None
wide = [g for g in gaps if g[1] - g[0] >= 8]
print("text from", first, "to", last, "wide gaps", wide, file=sys.stderr)
if not 830 <= last <= 841:
    sys.exit("the text does not end at the table's right edge")
if not wide:
    sys.exit("no gap between the path and the status")
reason_left = wide[-1][1]
if last - reason_left < 200 or first > 100:
    sys.exit("the reason is not there whole beside the path")
PY
e2e_log "the failed row shows its path and its whole reason"

# Pointing at the cut path shows it whole in a tool tip.
popups="$(e2e_popup_count)"
e2e_origin "$window"
xdotool mousemove --sync $((E2E_ORIGIN_X + 150)) $((E2E_ORIGIN_Y + (row_top + row_bottom) / 2))
xdotool mousemove --sync $((E2E_ORIGIN_X + 152)) $((E2E_ORIGIN_Y + (row_top + row_bottom) / 2))
e2e_wait_until 10 e2e_popup_count_above "$popups" || e2e_fail "no tool tip over the cut path"
e2e_screenshot results-tooltip
e2e_log "the cut path shows whole in a tool tip"
