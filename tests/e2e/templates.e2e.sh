#!/bin/bash
# Cleanup templates end to end, on a browser profile laid out as the browser lays it out on Linux:
# the history and cookies templates, ticked on the templates page (the cookies one before a look at
# the history template's files, which keeps its mark) and applied, delete the visited
# page, its typed input, the form history and the cookies, keep the bookmarked page, leave no copy
# of what they deleted in the files, and leave databases that pass an integrity check. The cache
# template, not ticked, touches nothing.
# Usage: templates.e2e.sh PROGRAM ARTEFACT_FOLDER
set -euo pipefail
E2E_PROGRAM="$1"
E2E_ARTEFACTS="$2"
. "$(dirname "$0")/e2e-lib.sh"
e2e_setup

# Places in the 880 x 495 window at 96 dpi. Home page: "Add more..." on the bottom table's title
# header at 728,373. Templates page: Apply at 820,117; more templates than the page shows at once,
# in the database's order within "User Files", "Browser Files" and "System Files". Scrolled to its end
# (the wheel scrolls the table under the pointer), Firefox's cookies and history rows are at 97 and
# 125, 28 apart, above Opera's and Vivaldi's rows and the "System Files" group. A row's title is at
# x 142, its switch (State) from 640 to 840.
add_more=(728 373)
apply=(820 117)
cookies_row_y=97 history_row_y=125
title_x=142 switch_x=690
table_middle=(440 300)

E2E_PROFILE="" E2E_PROFILE_CACHE=""
make_browser_profile()
{
    # profiles.ini and the profile under ~/.mozilla/firefox, the cache of the same profile under
    # $XDG_CACHE_HOME/mozilla/firefox; the databases in write-ahead-log mode, as the browser keeps them.
    local root="$HOME/.mozilla/firefox" name="k3x9q2mz.default-release"
    E2E_PROFILE="$root/$name"
    E2E_PROFILE_CACHE="$XDG_CACHE_HOME/mozilla/firefox/$name"
    mkdir -p "$E2E_PROFILE" "$E2E_PROFILE_CACHE/cache2/entries" "$root/p0old00a.default"
    cat >"$root/profiles.ini" <<INI
[Install4F96D1932A9F858E]
Default=$name
Locked=1

[Profile1]
Name=default
IsRelative=1
Path=p0old00a.default
Default=1

[Profile0]
Name=default-release
IsRelative=1
Path=$name

[General]
StartWithLastProfile=1
Version=2
INI
    sqlite3 "$E2E_PROFILE/places.sqlite" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,
  frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER,
  recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR,
  visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL,
  frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER, guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL,
  url_hash INTEGER DEFAULT 0 NOT NULL, description TEXT, preview_image_url TEXT, site_name TEXT,
  origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0,
  alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER,
  visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER,
  PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
  lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE UNIQUE INDEX moz_places_url_hashindex ON moz_places (url_hash, url);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
INSERT INTO moz_origins VALUES (1, 'https://', 'visited.example', 100, 0, NULL, 0),
                               (2, 'https://', 'kept.example', 2000, 0, NULL, 0);
-- A page only visited, and a bookmarked one (the bookmark counts in its foreign_count).
INSERT INTO moz_places (id, url, title, rev_host, visit_count, frecency, last_visit_date, guid, foreign_count,
                        url_hash, origin_id)
  VALUES (1, 'https://visited.example/private-visit', 'Visited only', 'elpmaxe.detisiv.', 3, 100,
          1765670400000000, 'vIsItEdOnLy1', 0, 47356411089529, 1),
         (2, 'https://kept.example/bookmarked-page', 'Bookmarked page', 'elpmaxe.tpek.', 1, 2000,
          1765670400000000, 'bOoKmArKeD01', 1, 47357548133621, 2);
INSERT INTO moz_historyvisits VALUES (1, 0, 1, 1765670400000000, 1, 0, 0, 0), (2, 0, 2, 1765670400000000, 2, 0, 0, 0);
INSERT INTO moz_inputhistory VALUES (1, 'typed-into-the-address-bar', 2);
INSERT INTO moz_bookmarks VALUES
  (1, 2, NULL, 0, 0, '', NULL, NULL, 1765670400000000, 1765670400000000, 'root________', 1, 1),
  (2, 2, NULL, 1, 0, 'menu', NULL, NULL, 1765670400000000, 1765670400000000, 'menu________', 1, 1),
  (3, 1, 2, 2, 0, 'Bookmarked page', NULL, NULL, 1765670400000000, 1765670400000000, 'bMkEePiNg001', 1, 1);
SQL
    sqlite3 "$E2E_PROFILE/cookies.sqlite" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT, value TEXT,
  host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER,
  isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0,
  schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0,
  CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly)
  VALUES ('session', 'cookie-value-one', '.visited.example', '/', 1797206400, 1765670400000000, 1765670400000000, 1, 1),
         ('prefs', 'cookie-value-two', 'kept.example', '/', 1797206400, 1765670400000000, 1765670400000000, 1, 0);
SQL
    sqlite3 "$E2E_PROFILE/formhistory.sqlite" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE moz_formhistory (id INTEGER PRIMARY KEY, fieldname TEXT NOT NULL, value TEXT NOT NULL,
  timesUsed INTEGER, firstUsed INTEGER, lastUsed INTEGER, guid TEXT);
INSERT INTO moz_formhistory VALUES (1, 'searchbar-history', 'typed-into-a-form', 1, 1765670400000000,
  1765670400000000, 'fOrMhIsT0001');
SQL
    local entry
    for entry in 0A1B2C3D4E5F60718293A4B5C6D7E8F901234567 89ABCDEF0123456789ABCDEF0123456789ABCDEF; do
        e2e_marked_file "$E2E_PROFILE_CACHE/cache2/entries/$entry" "cached page $entry" 4096
    done
}

query() { sqlite3 -readonly "$E2E_PROFILE/$1" "$2"; }

make_browser_profile
cache_before="$(cd "$E2E_PROFILE_CACHE" && md5sum cache2/entries/*)"

e2e_start_program
window="$(e2e_main_window)"
e2e_origin "$window"
counter="$E2E_ROOT/counter.png"
e2e_grab_part "$window" 760 396 85 20 "$counter"

e2e_click "$window" "${add_more[@]}"
xdotool mousemove --sync 0 0

# The page lists the templates in the background; a row is there once its switch is drawn. The
# switch's left half is dark while it says "Ignore" and light once it says "Shred".
switch_state()
{
    local colour
    colour="$(e2e_pixel "$window" 650 "$1")" || return 1
    case "$colour" in
    82,82,84) echo ignore ;;
    170,176,177) echo shred ;;
    *) echo "other $colour" ;;
    esac
}
switch_is() { [ "$(switch_state "$1")" = "$2" ]; }
# Scrolled to its end, the page stands still; two pictures of it in a row are the same.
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
# Scrolls the listed page to its end (wheel button 5), where Firefox's rows stand at fixed places,
# or back to its top (button 4), where Apply is, and waits there.
scroll_page()
{
    e2e_origin "$window"
    xdotool mousemove --sync $((E2E_ORIGIN_X + table_middle[0])) $((E2E_ORIGIN_Y + table_middle[1]))
    xdotool click --repeat 40 --delay 10 "$1"
    xdotool mousemove --sync 0 0
    rm -f "$settled_picture"
    e2e_wait_until 10 page_settled
}
scroll_to_end() { scroll_page 5; }
# Until the listing is in, the page is empty and does not scroll.
listed_at_end() { scroll_to_end && switch_is "$cookies_row_y" ignore && switch_is "$history_row_y" ignore; }
e2e_wait_until 30 listed_at_end || e2e_fail "the templates page did not list the Firefox templates at its end"
e2e_wait_until 20 switch_is "$history_row_y" ignore || e2e_fail "the templates page did not list the history template"
e2e_screenshot templates

# The cookies template marked, the history template's title opens the page of its work items; Esc
# goes back to the page as it was left: the mark is still there (a look is no new visit).
e2e_click "$window" "$switch_x" "$cookies_row_y"
xdotool mousemove --sync 0 0
e2e_wait_until 10 switch_is "$cookies_row_y" shred || e2e_fail "the cookies template was not marked"
e2e_click "$window" "$title_x" "$history_row_y"
xdotool mousemove --sync 0 0
# That page has no switches.
switch_gone() { [[ "$(switch_state "$history_row_y")" == other* ]]; }
e2e_wait_until 10 switch_gone || e2e_fail "the history template's title did not open its files"
e2e_screenshot template-files
xdotool windowfocus --sync "$window"
xdotool key Escape
back_with_mark() { scroll_to_end && switch_is "$cookies_row_y" shred && switch_is "$history_row_y" ignore; }
e2e_wait_until 20 back_with_mark ||
    e2e_fail "back from the files page the cookies template is $(switch_state "$cookies_row_y"), not marked"

e2e_click "$window" "$switch_x" "$history_row_y"
xdotool mousemove --sync 0 0
e2e_wait_until 10 switch_is "$cookies_row_y" shred || e2e_fail "the cookies template lost its mark"
e2e_wait_until 10 switch_is "$history_row_y" shred || e2e_fail "the history template was not marked"
e2e_screenshot templates-marked

formhistory_time="$(stat -c %Y.%y "$E2E_PROFILE/formhistory.sqlite")"
scroll_page 4 || e2e_fail "the templates page did not settle at its top"
e2e_click "$window" "${apply[@]}"
xdotool mousemove --sync 0 0
# The form history is the last work item in the queue; the run is over once that file was written
# and every database is closed again (the last connection removes its log and index files).
queue_done()
{
    [ "$(stat -c %Y.%y "$E2E_PROFILE/formhistory.sqlite")" != "$formhistory_time" ] &&
        ! compgen -G "$E2E_PROFILE/*.sqlite-*" >/dev/null
}
e2e_wait_until 20 queue_done || e2e_fail "the marked templates were not shredded"
e2e_wait_until 10 e2e_part_changed_and_settled "$window" 760 396 85 20 "$counter" ||
    e2e_fail "the session counter did not change after Apply"
e2e_screenshot counters-after-apply

# No copy of a deleted value is left anywhere in the profile's files.
for secret in private-visit typed-into-the-address-bar typed-into-a-form cookie-value-one cookie-value-two; do
    ! grep -r -q -a -F "$secret" "$E2E_PROFILE" || e2e_fail "\"$secret\" is still in $(grep -r -l -a -F "$secret" "$E2E_PROFILE")"
done
check_query()
{
    local answer
    answer="$(query "$1" "$2")" || e2e_fail "$1: \"$2\" failed"
    [ "$answer" = "$3" ] || e2e_fail "$1: \"$2\" gave \"$answer\", not \"$3\""
}
check_query places.sqlite "SELECT url FROM moz_places" "https://kept.example/bookmarked-page"
check_query places.sqlite "SELECT title FROM moz_bookmarks WHERE fk = 2" "Bookmarked page"
check_query places.sqlite "SELECT count(*) FROM moz_inputhistory" 0
check_query cookies.sqlite "SELECT count(*) FROM moz_cookies" 0
check_query formhistory.sqlite "SELECT count(*) FROM moz_formhistory" 0
for database in places.sqlite cookies.sqlite formhistory.sqlite; do
    check_query "$database" "PRAGMA integrity_check" ok
done
[ "$(cd "$E2E_PROFILE_CACHE" && md5sum cache2/entries/*)" = "$cache_before" ] ||
    e2e_fail "the cache template was not marked, yet the cache changed"
e2e_log "history and cookies shredded, the bookmark and the cache kept, the databases sound"
