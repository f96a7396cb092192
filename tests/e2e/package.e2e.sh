#!/bin/bash
# The Debian package as Debian's own tools judge it: cpack makes the package from the build folder,
# lintian (pedantic, with infos) finds no error, no warning and no hardening note in it, the
# maintainer scripts leave the loader's cache alone (the online module is private), a purge in a
# throw-away root leaves nothing of the program in /etc, portable mode stores nothing, the control
# file recommends pkexec, and the copyright file names a licence for every bundled font and text
# and no path that is not in the source.
# Usage: package.e2e.sh PROGRAM ARTEFACT_FOLDER (E2E_BUILD_DIR names the build folder to package).
set -euo pipefail
E2E_ARTEFACTS="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
SOURCE="$(cd "$HERE/../.." && pwd)"
. "$HERE/e2e-lib.sh"
[ -n "${E2E_BUILD_DIR:-}" ] || e2e_fail "E2E_BUILD_DIR names no build folder"
# A temporary folder of the build tree, removed at exit.
mkdir -p "$E2E_ARTEFACTS"
E2E_ROOT="$(mktemp -d "$(realpath "$E2E_ARTEFACTS/..")/t.XXXXXX")"
trap e2e_cleanup EXIT
export HOME="$E2E_ROOT/home"
mkdir -p "$HOME"

cpack -G DEB --config "$E2E_BUILD_DIR/CPackConfig.cmake" -B "$E2E_ROOT/cpack" >"$E2E_ROOT/cpack.out" 2>&1 ||
    e2e_fail "cpack failed: $(cat "$E2E_ROOT/cpack.out")"
package="$(find "$E2E_ROOT/cpack" -maxdepth 1 -name '*.deb')"
[ -n "$package" ] && [ "$(echo "$package" | wc -l)" -eq 1 ] || e2e_fail "cpack made no single package: $package"
e2e_log "package $(basename "$package"), $(($(stat -c %s "$package") / 1024 / 1024)) MB"

# The control data: a Debian revision from packaging/changelog, dependencies found by
# dpkg-shlibdeps, the elevation prompt's own package, and no maintainer script that runs ldconfig.
dpkg-deb -e "$package" "$E2E_ROOT/control"
field() { dpkg-deb -f "$package" "$1"; }
changelog_version="$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$SOURCE/packaging/changelog")"
[ "$(field Version)" = "$changelog_version" ] ||
    e2e_fail "the package is version $(field Version), the changelog's top entry $changelog_version"
for needed in libc6 libqt6widgets6 libcurl4; do
    field Depends | grep -qE "(^|, )$needed( |,|$)" || e2e_fail "Depends lacks $needed: $(field Depends)"
done
[[ ", $(field Recommends), " == *", pkexec, "* ]] || e2e_fail "Recommends lacks pkexec: $(field Recommends)"
[[ "$(field Recommends)" != *policykit-1* ]] || e2e_fail "Recommends names policykit-1: $(field Recommends)"
if grep -l ldconfig "$E2E_ROOT/control"/* >"$E2E_ROOT/ldconfig.out" 2>/dev/null; then
    e2e_fail "a maintainer script calls ldconfig: $(cat "$E2E_ROOT/ldconfig.out")"
fi

# The copyright file: every pattern names files that exist, and every bundled font and charter
# text is covered by a paragraph of its own rather than the program's.
dpkg-deb -x "$package" "$E2E_ROOT/root"
copyright="$E2E_ROOT/root/usr/share/doc/korvex3shredder/copyright"
[ -s "$copyright" ] || e2e_fail "the package has no copyright file"
python3 - "$copyright" "$SOURCE" >"$E2E_ROOT/copyright.out" 2>&1 <<'PYTHON' || e2e_fail "copyright: $(cat "$E2E_ROOT/copyright.out")"
import fnmatch, os, sys
copyright, source = sys.argv[1], sys.argv[2]
paragraphs, field = [], None
for line in open(copyright, encoding="utf-8").read().splitlines():
    if not line.strip():
        field = None
    elif line[0] in " \t":
        if field == "Files":
            paragraphs[-1].extend(line.split())
    else:
        field, _, value = line.partition(":")
        if field == "Files":
            paragraphs.append(value.split())
files = []
for folder, subfolders, names in os.walk(source):
    if folder == source:
        subfolders[:] = [s for s in subfolders if s not in (".git", "build")]
    files += [os.path.relpath(os.path.join(folder, name), source) for name in names]
faults = [f"{p} matches no file" for ps in paragraphs for p in ps if not fnmatch.filter(files, p)]
bundled = [f for f in files if f.startswith("resources/fonts/") and f.endswith((".ttf", ".otf"))
           or fnmatch.fnmatchcase(f, "resources/documents/charter/CHARTA*.html")]
own = [ps for ps in paragraphs if ps != ["*"]]
faults += [f"{f} has no licence of its own" for f in bundled
           if not any(fnmatch.fnmatchcase(f, p) for ps in own for p in ps)]
if not bundled:
    faults.append("no bundled font or charter text found in " + source)
print("\n".join(faults))
sys.exit(1 if faults else 0)
PYTHON

# Installed, used and purged in a throw-away root: what the program made at run time outside the
# package (its machine stores, the autostart entry of its machine-wide logon task) goes with the
# purge, and nothing of the program is left in /etc. A removal without purge keeps the stores.
root="$E2E_ROOT/purge-root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc/xdg/autostart"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
in_root()
{
    dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root --log=/dev/null "$@" \
        >>"$E2E_ROOT/dpkg.out" 2>&1 || e2e_fail "dpkg $*: $(cat "$E2E_ROOT/dpkg.out")"
}
in_root -i "$package"
installed="$root/usr/bin/Korvex3Shredder"
# Every store the installed program touches lies in the throw-away root or the test's own folder,
# never the machine's: the machine stores where the package's purge looks for them.
export XDG_CONFIG_HOME="$E2E_ROOT/config" XDG_DATA_HOME="$E2E_ROOT/data" XDG_STATE_HOME="$E2E_ROOT/state"
export XDG_CACHE_HOME="$E2E_ROOT/cache"
export KORVEX_REGISTRY_USER_DIR="$E2E_ROOT/registry-user" KORVEX_REGISTRY_MACHINE_DIR="$root/etc/pellmarsh-registry"
export KORVEX_EVENTLOG_DIR="$E2E_ROOT/eventlog" KORVEX_TASKS_DIR="$E2E_ROOT/tasks" KORVEX_AUTOSTART_DIR="$E2E_ROOT/autostart"
export KORVEX_MACHINE_TASKS_DIR="$root/etc/pellmarsh-tasks" KORVEX_SYSTEM_AUTOSTART_DIR="$root/etc/xdg/autostart"
[ -x "$installed" ] || e2e_fail "the package put no program at /usr/bin in the root"
# The machine-wide logon task as root makes it, and a value in the machine settings store.
"$installed" -setuptask -silent >"$E2E_ROOT/setuptask.out" 2>&1 || e2e_fail "-setuptask -silent ended with $?"
ls "$root"/etc/xdg/autostart/pellmarsh-task-*.desktop >/dev/null 2>&1 ||
    e2e_fail "no machine-wide autostart entry was made: $(cat "$E2E_ROOT/setuptask.out")"
[ -f "$root/etc/pellmarsh-registry/HKEY_LOCAL_MACHINE.json" ] ||
    e2e_fail "the program wrote no machine settings store in the root: $(cat "$E2E_ROOT/setuptask.out")"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true\n' >"$root/etc/xdg/autostart/other.desktop"
# Portable mode would write into the package's folder: the program opens its window all the same,
# says why nothing is stored, and writes nothing, neither in the root nor in the stores. The root's
# package database names its files as installed at "/"; the program asks a copy of it naming them
# where they are. The window is on an X server of the scenario's own, ended at exit.
mkdir -p "$E2E_ROOT/dpkg/info" "$E2E_ROOT/dpkg/updates" "$E2E_ROOT/runtime"
chmod 700 "$E2E_ROOT/runtime"
cp "$root/var/lib/dpkg/status" "$E2E_ROOT/dpkg/status"
sed "s|^/|$root/|" "$root/var/lib/dpkg/info/korvex3shredder.list" >"$E2E_ROOT/dpkg/info/korvex3shredder.list"
# Every entry of the root and of the stores with its type, size and time; a store not made is absent.
snapshot()
{
    { find "$root" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" \
        "$KORVEX_REGISTRY_USER_DIR" "$KORVEX_EVENTLOG_DIR" "$KORVEX_TASKS_DIR" "$KORVEX_AUTOSTART_DIR" \
        -printf '%p %y %s %T@\n' 2>/dev/null || true; } | LC_ALL=C sort
}
before="$(snapshot)"
Xvfb -displayfd 3 -screen 0 1280x800x24 -dpi 96 -nolisten tcp -noreset 3>"$E2E_ROOT/display" >"$E2E_ROOT/xvfb.log" 2>&1 &
E2E_XVFB_PID=$!
e2e_wait_until 10 e2e_file_has_line "$E2E_ROOT/display" || e2e_fail "Xvfb did not start: $(cat "$E2E_ROOT/xvfb.log")"
display=":$(head -n1 "$E2E_ROOT/display")"
(
    export DISPLAY="$display" XDG_RUNTIME_DIR="$E2E_ROOT/runtime" LANG=C.UTF-8
    export KORVEX_DPKG_ADMIN_DIR="$E2E_ROOT/dpkg"
    e2e_keep_services_local
    unset LC_ALL LANGUAGE WAYLAND_DISPLAY QT_QPA_PLATFORM XAUTHORITY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
    exec "$installed" -portable
) >"$E2E_ROOT/program.out" 2>&1 &
portable_pid=$!
E2E_PIDS+=("$portable_pid")
window="$(DISPLAY="$display" e2e_wait_window "Korvex Ferrox")" || exit 1
[ -n "$window" ] || e2e_fail "-portable opened no window"
grep -qF "$root/usr/bin/ belongs to the installed package" "$E2E_ROOT/program.out" ||
    e2e_fail "-portable did not say why nothing is stored: $(cat "$E2E_ROOT/program.out")"
! e2e_process_gone "$portable_pid" || e2e_fail "-portable ended before SIGTERM: $(cat "$E2E_ROOT/program.out")"
kill -TERM "$portable_pid"
e2e_wait_exit "$portable_pid" 20 || e2e_fail "-portable did not end on SIGTERM"
[ "$E2E_EXIT" -eq 0 ] || e2e_fail "-portable ended with $E2E_EXIT on SIGTERM"
kill "$E2E_XVFB_PID"
wait "$E2E_XVFB_PID" || true
E2E_XVFB_PID=""
after="$(snapshot)"
[ "$before" = "$after" ] ||
    e2e_fail "portable mode wrote: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
e2e_log "portable mode in the package's folder: the window opened, the program said why, nothing was written"

in_root --remove korvex3shredder
[ -d "$root/etc/pellmarsh-tasks" ] || e2e_fail "a removal without purge dropped the task store"
in_root --purge korvex3shredder
left="$(find "$root/etc" -name 'pellmarsh*' -o -name 'korvex*' -o -name 'Korvex*')"
[ -z "$left" ] || e2e_fail "the purge left in /etc: $left"
[ -f "$root/etc/xdg/autostart/other.desktop" ] || e2e_fail "the purge removed another program's autostart entry"
left="$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print | grep -v '/etc/xdg/autostart/other.desktop$' || true)"
[ -z "$left" ] || e2e_fail "the purge left files of the program: $left"
e2e_log "purged in a throw-away root: no program file left in /etc"

# Debian's checker, when it is installed (scripts/install-deps.sh installs it).
if ! command -v lintian >/dev/null; then
    e2e_log "lintian is not installed: the package was not checked by it"
    exit 0
fi
# Its notes go to standard output; standard error has its remarks, such as one on running as root.
status=0
lintian --pedantic --display-info --no-cfg "$package" >"$E2E_ROOT/lintian.out" 2>"$E2E_ROOT/lintian.err" || status=$?
cp "$E2E_ROOT/lintian.out" "$E2E_ARTEFACTS/lintian.out"
if grep -E '^(E|W): |hardening-no-' "$E2E_ROOT/lintian.out" >"$E2E_ROOT/lintian-faults.out"; then
    e2e_fail "lintian: $(cat "$E2E_ROOT/lintian-faults.out")"
fi
# Anything but its notes, or a failure without an error note, means lintian itself went wrong.
if [ "$status" -ne 0 ] || grep -vE '^[A-Z]: ' "$E2E_ROOT/lintian.out" >"$E2E_ROOT/lintian-other.out"; then
    e2e_fail "lintian ended with $status: $(cat "$E2E_ROOT/lintian.out" "$E2E_ROOT/lintian.err")"
fi
e2e_log "lintian --pedantic --display-info: ${SECONDS} s, $(grep -cE '^[A-Z]: ' "$E2E_ROOT/lintian.out" || true) notes"
