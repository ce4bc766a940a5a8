#!/bin/sh
# Runs a command with an X display of its own when there is none (Xvfb picks a free number
# itself), for the targets whose code converts through Xlib; the display ends with the
# command. Exits 77 when there is no Xvfb.
set -eu
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-display: Xvfb is not installed" >&2
    exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/kestrio-display.XXXXXX")
mkfifo "$dir/number"
Xvfb -displayfd 3 -nolisten tcp 3>"$dir/number" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
stop() {
    kill "$xvfb" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.2
    done
    kill -9 "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$dir"
}
trap stop EXIT
trap 'exit 1' INT TERM
# The number comes once the server is ready; nothing comes when it failed to start.
read -r number <"$dir/number" || true
if [ -z "${number:-}" ]; then
    cat "$dir/xvfb.log" >&2
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit $status
