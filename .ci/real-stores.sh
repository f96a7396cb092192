#!/bin/sh
# Lists every entry of the real stores the program uses when nothing redirects them (the user's and
# the machine's registry, the event log, the task store and the autostart folder) with its type,
# size and modification time. The CI run lists them before and after the suite: any difference
# means a test reached a real store.
#
# With --written-since MARKER it lists instead every file outside the temporary folders that is
# newer than the file MARKER (made when the run started): a test or bench that wrote beside a
# faked program path (/opt/...), into a user's or the machine's configuration, or anywhere else
# it does not own. The places a run may write are left out: /tmp and /var/tmp (never scanned),
# the work tree with its build folders, the compiler cache, and the package manager's own folders.
set -eu

if [ "${1:-}" = "--written-since" ]; then
  marker="$2"
  work_tree="$(cd "$(dirname "$0")/.." && pwd -P)"
  home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
  # The home folder's own files and its configuration and data, not its caches and tool chains.
  roots="/opt /usr/local /etc /home /var/lib /srv"
  for folder in "$home/.config" "$home/.local"; do
    if [ -d "$folder" ]; then roots="$roots $folder"; fi
  done
  {
    # shellcheck disable=SC2086
    find $roots \( -path "$work_tree" -o -path "${CCACHE_DIR:-$home/.ccache}" -o -path /var/lib/apt \
                   -o -path /var/lib/dpkg -o -path /var/lib/systemd -o -path /var/lib/PackageKit \
                   -o -path /etc/ld.so.cache \) -prune -o -newer "$marker" ! -type d -print 2>/dev/null || true
    find "$home" -maxdepth 1 -newer "$marker" ! -type d -print 2>/dev/null || true
  } | LC_ALL=C sort
  exit 0
fi

# An XDG base folder as the program resolves it: an absolute value, else the folder under $HOME.
base_folder() {
  case "${1:-}" in
    /*) printf '%s\n' "$1" ;;
    *)  printf '%s\n' "${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}$2" ;;
  esac
}

config="$(base_folder "${XDG_CONFIG_HOME:-}" /.config)"
state="$(base_folder "${XDG_STATE_HOME:-}" /.local/state)"

for folder in "$config/pellmarsh-registry" /etc/pellmarsh-registry "$state/pellmarsh-eventlog" \
              "$config/pellmarsh-tasks" "$config/autostart" /etc/pellmarsh-tasks /etc/xdg/autostart; do
  if [ -e "$folder" ]; then
    find "$folder" -printf '%p %y %s %T@\n' 2>&1 | LC_ALL=C sort
  else
    printf '%s absent\n' "$folder"
  fi
done
