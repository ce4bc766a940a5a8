#!/usr/bin/env bash
# Starts Kestrio on the current X display, in its configuration folder (the data file
# lives in the working directory).
set -euo pipefail
binary="$1"
if [ -z "${DISPLAY:-}" ]; then
  echo "No X display (DISPLAY is not set). Kestrio needs an X11 desktop; 'make demo' runs it on a private one." >&2
  exit 1
fi
if [ ! -x "$binary" ]; then
  echo "The desktop program was not built ($binary is missing)." >&2
  exit 1
fi
dir="${XDG_CONFIG_HOME:-$HOME/.config}/kestrio"
mkdir -p "$dir"
cd "$dir"
exec "$OLDPWD/$binary"
