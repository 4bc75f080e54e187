#!/usr/bin/env bash
# Writes the client's launcher entry for the current user, so that app menus and docks show
# TALVERO with its own icon:
#   $XDG_DATA_HOME/applications/talvero.desktop   (the name the program gives its windows)
#   $XDG_DATA_HOME/icons/hicolor/scalable/apps/talvero.svg
# XDG_DATA_HOME defaults to ~/.local/share. scripts/run.sh runs this after each build.
#
# Usage: scripts/desktop-entry.sh /absolute/path/to/TALVERO
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

program="${1:-}"
if [[ $program != /* ]] || [ ! -x "$program" ]; then
  echo "usage: $0 /absolute/path/to/TALVERO (an executable file)" >&2
  exit 2
fi
if [[ $program == *[[:cntrl:]]* ]]; then
  echo "the program path cannot be written on one line of a desktop entry" >&2
  exit 2
fi

# The path as one quoted argument of the Exec line: inside the quotes \ " ` $ take a backslash,
# % is doubled, and the value's own escaping then doubles every backslash.
exec_argument() {
  local path=$1
  path=${path//\\/\\\\}
  path=${path//\"/\\\"}
  path=${path//\`/\\\`}
  path=${path//\$/\\\$}
  path=${path//%/%%}
  path=${path//\\/\\\\}
  printf '"%s"' "$path"
}

data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
icons="$data/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
install -m 644 "$root/assets/icon/talvero.svg" "$icons/talvero.svg"

entry="$apps/talvero.desktop"
tmp="$(mktemp "$apps/.talvero.desktop.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
cat >"$tmp" <<ENTRY
[Desktop Entry]
Type=Application
Name=TALVERO
Comment=Proxy client of the TALVERO service
Exec=$(exec_argument "$program")
Icon=talvero
Terminal=false
Categories=Network;
StartupNotify=true
StartupWMClass=TALVERO
ENTRY
chmod 644 "$tmp"
mv -f "$tmp" "$entry"
trap - EXIT
# Menus that keep a cache of the icon theme see the new icon at once.
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data/icons/hicolor/index.theme" ]; then
  gtk-update-icon-cache -q -t "$data/icons/hicolor" || true
fi
echo "wrote $entry"
