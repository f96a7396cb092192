#!/bin/bash
# A damaged browser profile never holds the program: with FIFOs where the Firefox history's
# write-ahead log and the cookies' journal belong (a reader that opened one would wait for a writer
# for good), the templates page still fills, and SIGTERM then ends the program within a second with
# exit code 0. The FIFOs and the databases are left as they were.
# Usage: damaged-profile.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# Places in the 880 x 495 window at 96 dpi (as in templates.e2e.sh): "Add more..." on the home
# page; scrolled to its end, the templates page shows Firefox's cookies and history rows at 97 and
# 125, each with its switch from 660 to 840 (its dark half, left of the word, while it says "Ignore").
add_more=(728 373)
cookies_row_y=97 history_row_y=125
table_middle=(440 300)

root="$HOME/.mozilla/firefox"
profile="$root/k3x9q2mz.default-release"
mkdir -p "$profile"
printf '[Profile0]\nName=default-release\nIsRelative=1\nPath=k3x9q2mz.default-release\nDefault=1\n' >"$root/profiles.ini"
sqlite3 "$profile/places.sqlite" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, foreign_count INTEGER DEFAULT 0 NOT NULL);
INSERT INTO moz_places (url) VALUES ('https://visited.example/private-visit');
SQL
sqlite3 "$profile/cookies.sqlite" >/dev/null <<'SQL'
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT);
INSERT INTO moz_cookies (name, value, host) VALUES ('session', 'cookie-value-one', '.visited.example');
SQL
rm -f "$profile/places.sqlite-wal" "$profile/cookies.sqlite-journal"
mkfifo "$profile/places.sqlite-wal" "$profile/cookies.sqlite-journal"
before="$(cd "$profile" && ls -l --time-style=+%s.%N && md5sum places.sqlite cookies.sqlite)"

e2e_start_program
program_pid="$E2E_LAST_PID"
window="$(e2e_main_window)"
e2e_origin "$window"
e2e_click "$window" "${add_more[@]}"
xdotool mousemove --sync 0 0

# A row is there once its switch is drawn; its left half is dark while it says "Ignore".
switch_is_ignore() { [ "$(e2e_pixel "$window" 668 "$1")" = "82,82,84" ]; }
settled_picture="$E2E_ROOT/settled.png"
page_settled()
{
    local now="$E2E_ROOT/now.png"
    e2e_grab_part "$window" 0 50 880 400 "$now" || return 1
    if [ -f "$settled_picture" ] && ! e2e_pictures_differ "$now" "$settled_picture"; then
        return 0
    fi
    mv "$now" "$settled_picture"
    return 1
}
listed_at_end()
{
    xdotool mousemove --sync $((E2E_ORIGIN_X + table_middle[0])) $((E2E_ORIGIN_Y + table_middle[1]))
    xdotool click --repeat 40 --delay 10 5
    xdotool mousemove --sync 0 0
    rm -f "$settled_picture"
    e2e_wait_until 10 page_settled && switch_is_ignore "$cookies_row_y" && switch_is_ignore "$history_row_y"
}
e2e_wait_until 30 listed_at_end || { e2e_screenshot never-filled; e2e_fail "the templates page never filled: a FIFO held the listing"; }
e2e_screenshot templates-with-fifos

signalled="$(e2e_now_ms)"
kill -TERM "$program_pid"
e2e_wait_exit "$program_pid" 5 || e2e_fail "SIGTERM did not end the program within 5 s"
took=$(($(e2e_now_ms) - signalled))
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "the program ended with exit code $E2E_EXIT after SIGTERM"
[ "$took" -le 1000 ] || e2e_fail "SIGTERM took $took ms to end the program"
[ -p "$profile/places.sqlite-wal" ] && [ -p "$profile/cookies.sqlite-journal" ] || e2e_fail "a FIFO was replaced"
[ "$(cd "$profile" && ls -l --time-style=+%s.%N && md5sum places.sqlite cookies.sqlite)" = "$before" ] ||
    e2e_fail "the profile changed"
e2e_log "the page filled beside the FIFOs; SIGTERM ended the program in $took ms with exit code 0"
