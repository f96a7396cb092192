#!/bin/bash
# The installed program: `cmake --install --strip` of the build folder into a staging root (DESTDIR)
# lays out the file-system hierarchy with the program stripped, hardened (full RELRO, immediate
# binding) like its online module, a manual page that renders without a warning and names every
# switch the program reads, the desktop entry and the metainfo pass their validators, and the
# staged copy runs on its own files: German from share/<name>/locale, a help file from
# share/<name>/help, a logon entry naming the installed program, and exit code 0 at the close glyph.
# The online layer (libcurl, OpenSSL) is the private module lib/<name>/libkorvex3online.so: the
# program maps it at its first online operation, never before, and without it the operation fails
# naming it.
# Usage: installed.e2e.sh PROGRAM ARTEFACT_FOLDER (PROGRAM is the build's; E2E_BUILD_DIR names the
# build folder to install from).
set -euo pipefail
E2E_ARTEFACTS="$2"
E2E_PROGRAM="$1"
HERE="$(cd "$(dirname "$0")" && pwd)"
. "$HERE/e2e-lib.sh"
. "$HERE/pages-lib.sh"
[ -n "${E2E_BUILD_DIR:-}" ] || e2e_fail "E2E_BUILD_DIR names no build folder"
e2e_setup

stage="$E2E_ROOT/stage"
DESTDIR="$stage" cmake --install "$E2E_BUILD_DIR" --prefix /usr --strip >"$E2E_ROOT/install.out" 2>&1 ||
    e2e_fail "cmake --install failed: $(cat "$E2E_ROOT/install.out")"
usr="$stage/usr"
share="$usr/share/korvex3shredder"
app_id=Pellmarsh.Korvex3.Shredder

# The layout. Nothing of the program's own files lies beside the installed program, so what it
# finds below comes from the share folder.
for file in bin/Korvex3Shredder share/korvex3shredder/locale/Korvex3Shredder.de.po \
            share/korvex3shredder/locale/Korvex3FramesStrings.de.po share/korvex3shredder/locale/Korvex3ControlsStrings.de.po \
            share/applications/$app_id.desktop share/metainfo/pellmarsh.korvex3.shredder.metainfo.xml \
            share/icons/hicolor/scalable/apps/$app_id.svg share/doc/korvex3shredder/copyright \
            share/doc/korvex3shredder/changelog.Debian.gz share/man/man1/Korvex3Shredder.1.gz \
            share/korvex3shredder/help/Korvex.de.html share/korvex3shredder/help/PrivacyPolicy.de.html \
            share/korvex3shredder/help/Contributing.de.html; do
    [ -s "$usr/$file" ] || e2e_fail "the install has no $file"
done
[ -x "$usr/bin/Korvex3Shredder" ] || e2e_fail "the installed program is not executable"
[ "$(ls "$usr/bin")" = "Korvex3Shredder" ] || e2e_fail "bin/ holds more than the program: $(ls "$usr/bin")"
for size in 16 32 48 64 128 256; do
    icon="$usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || e2e_fail "no ${size} px icon at $icon"
done
module="$usr/lib/korvex3shredder/libkorvex3online.so"
[ -s "$module" ] || e2e_fail "the install has no online module; lib/ holds: $(find "$usr/lib" 2>&1)"
online_libraries='libcurl|libssl|libcrypto|libkorvex3online'
# ldd follows the whole tree of needed libraries, so no library of the program brings them in either.
if ldd "$usr/bin/Korvex3Shredder" | grep -E "$online_libraries" >"$E2E_ROOT/online-needed.out"; then
    e2e_fail "the program needs the online layer at start: $(cat "$E2E_ROOT/online-needed.out")"
fi
readelf -d "$module" | grep -q 'NEEDED.*libcurl' || e2e_fail "the online module does not link libcurl: $(readelf -d "$module")"
# Stripped, position-independent, and with the relocation tables read-only after an immediate
# binding at start (the program and the module alike).
readelf -S "$usr/bin/Korvex3Shredder" | grep -qE '\.(symtab|debug_info)' && e2e_fail "the installed program is not stripped"
for binary in "$usr/bin/Korvex3Shredder" "$module"; do
    readelf -lW "$binary" | grep -q 'GNU_RELRO' || e2e_fail "$binary has no GNU_RELRO segment"
    readelf -dW "$binary" | grep -qE '\(FLAGS\).*BIND_NOW' || e2e_fail "$binary is not bound at start: $(readelf -dW "$binary" | grep FLAGS)"
done
readelf -hW "$usr/bin/Korvex3Shredder" | grep -qE 'Type:[[:space:]]+DYN' || e2e_fail "the installed program is not position-independent"

# The manual page renders at 80 columns without a warning from man or groff, and names every
# switch the program's sources read (HasSwitch, the console-help and option registrations).
manual="$usr/share/man/man1/Korvex3Shredder.1.gz"
MANWIDTH=80 man --warnings -l "$manual" >"$E2E_ROOT/manual.txt" 2>"$E2E_ROOT/manual.err" ||
    e2e_fail "man -l $manual failed: $(cat "$E2E_ROOT/manual.err")"
[ ! -s "$E2E_ROOT/manual.err" ] || e2e_fail "the manual page renders with warnings: $(cat "$E2E_ROOT/manual.err")"
source_root="$(cd "$HERE/../.." && pwd)"
switches="$(grep -rhoE '(HasSwitch|AddParameter|AddCommandLineInput)\("[a-z0-9-]+"' --include='*.cpp' \
    "$source_root/app" "$source_root/foundation" "$source_root/controls" "$source_root/shell" \
    "$source_root/engine" "$source_root/platform" | sed -E 's/.*\("([^"]+)"/\1/' | sort -u)"
[ -n "$switches" ] || e2e_fail "no switch found in the sources below $source_root"
for switch in $switches; do
    grep -qE "(^|[[:space:],(])-$switch([[:space:],.;)]|$)" "$E2E_ROOT/manual.txt" ||
        e2e_fail "the manual page does not name the switch -$switch"
done
e2e_log "manual page: $(wc -l <"$E2E_ROOT/manual.txt") lines, names the switches $(echo $switches)"

found_outside="$(find "$stage" -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$found_outside" ] || e2e_fail "the install wrote outside the prefix: $found_outside"

desktop-file-validate "$usr/share/applications/$app_id.desktop" >"$E2E_ROOT/validate.out" 2>&1 ||
    e2e_fail "desktop-file-validate: $(cat "$E2E_ROOT/validate.out")"
appstreamcli validate --no-net "$usr/share/metainfo/pellmarsh.korvex3.shredder.metainfo.xml" >"$E2E_ROOT/validate.out" 2>&1 ||
    e2e_fail "appstreamcli validate: $(cat "$E2E_ROOT/validate.out")"
appstreamcli validate-tree --no-net "$stage" >"$E2E_ROOT/validate.out" 2>&1 ||
    e2e_fail "appstreamcli validate-tree: $(cat "$E2E_ROOT/validate.out")"
e2e_log "install layout, desktop entry and metainfo are valid"

# A German manual replaced as a packager might: a wide green block the manual page shows. The
# manual's file stem is the product's short name, which is being renamed: both stems are written.
mkdir -p "$share/help"
for stem in Ferrox Korvex; do
    cat >"$share/help/$stem.de.html" <<'HTML'
<html><body><table width="100%" cellspacing="0" cellpadding="0" bgcolor="#00c000">
<tr><td>Handbuch aus dem installierten Hilfe-Ordner<br><br><br><br><br><br><br><br><br><br><br><br></td></tr>
</table></body></html>
HTML
done

E2E_PROGRAM="$usr/bin/Korvex3Shredder"

# The logon task of the installed copy starts the installed program.
"$E2E_PROGRAM" -setuptask -silent >>"$E2E_ROOT/program.out" 2>&1 || e2e_fail "-setuptask -silent ended with $?"
entry="$(find "$KORVEX_SYSTEM_AUTOSTART_DIR" "$KORVEX_AUTOSTART_DIR" -name '*.desktop' | head -n1)"
[ -n "$entry" ] || e2e_fail "no autostart entry was written; output: $(cat "$E2E_ROOT/program.out")"
grep -qxF "Exec=\"$E2E_PROGRAM\" \"/atlogon\"" "$entry" || e2e_fail "the autostart entry does not start $E2E_PROGRAM: $(cat "$entry")"
desktop-file-validate "$entry" >"$E2E_ROOT/validate.out" 2>&1 || e2e_fail "autostart entry: $(cat "$E2E_ROOT/validate.out")"

pages_use_recorders
pages_start_program --lang de
locale_pattern="$share/locale/Korvex3FramesStrings.%s.po"
grep -qF "Loaded package translation for $locale_pattern (de)" "$E2E_ROOT/program.out" ||
    e2e_fail "the German catalogues were not loaded from $share/locale: $(grep -F 'package translation' "$E2E_ROOT/program.out")"
shoot home-german
# Painted, and no online operation yet: nothing of the online layer is mapped.
if grep -E "$online_libraries" "/proc/$program/maps" >"$E2E_ROOT/online-mapped.out"; then
    e2e_fail "the online layer was loaded before any online operation: $(cat "$E2E_ROOT/online-mapped.out")"
fi

open_page TFrameKorvex3Manual manual-from-share help_menu_entry 1
colour="$(e2e_pixel_hex "$window" 440 150)"
[ "$colour" = "#00C000" ] || e2e_fail "the manual page does not show the installed help file (pixel $colour)"
back_to TFrameKorvex3Shredder

pages_close_program
[ ! -e "$E2E_ROOT/elevated" ] || e2e_fail "something was started elevated: $(cat "$E2E_ROOT/elevated")"

# The update check at start is an online operation: it loads the module from the private library
# folder and gets the loopback server's answer.
pages_write_settings 1
pages_start_web_server
outdated() { [ "$(grep -c 'DoUpdateCheckResult: ucrOutdated' "$E2E_ROOT/program.out")" -gt "$1" ]; }
pages_start_program
e2e_wait_until 20 outdated 0 ||
    e2e_fail "the installed program's update check got no answer: $(grep -iE 'online|DoHTTPMethod' "$E2E_ROOT/program.out")"
grep -qF "$(realpath "$module")" "/proc/$program/maps" || e2e_fail "the online module was not mapped from $module"
pages_close_program

# Without the module the check fails through its error path, naming the module and the reason,
# and the program goes on and ends normally.
mv "$module" "$E2E_ROOT/module.away"
pages_start_program
missing_reported() { grep -qF "the online module $module cannot be loaded: " "$E2E_ROOT/program.out"; }
e2e_wait_until 20 missing_reported ||
    e2e_fail "a missing module was not reported: $(grep -iE 'online|DoHTTPMethod' "$E2E_ROOT/program.out")"
grep -qF "No such file or directory" <(grep -F "the online module" "$E2E_ROOT/program.out") ||
    e2e_fail "the loader's reason is missing: $(grep -F 'the online module' "$E2E_ROOT/program.out")"
! outdated 1 || e2e_fail "an update was reported without the online module"
pages_close_program
mv "$E2E_ROOT/module.away" "$module"
e2e_log "the installed copy ran from its share folder in ${SECONDS} s"
