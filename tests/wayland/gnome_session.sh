#!/usr/bin/env bash
# Kestrio in a GNOME session of a Debian release: gnome_session.sh RELEASE (trixie: GNOME 48,
# forky: GNOME 50). A fresh test bed root with the desktops (scripts/testbed.sh), Kestrio
# built inside it with the release's compiler and Qt, then gnome/inside.sh run there as the
# ordinary user. Exits 77 (skipped) when the release cannot be installed today. Needs root
# (the test bed's mounts). A ccache folder per release under /var/cache/kestrio keeps later
# builds short.
set -u
release=${1:?which release: trixie or forky}
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
testbed=${KESTRIO_TESTBED:-$source_tree/scripts/testbed.sh}
[ "$(id -u)" -eq 0 ] || { echo "the GNOME session test needs root (test bed mounts)"; exit 77; }

status=0
root=$("$testbed" path "$release" desktops) || status=$?
if [ "$status" -eq 77 ]; then
    echo "skipped: Debian $release cannot be installed today"
    exit 77
elif [ "$status" -ne 0 ] || [ -z "$root" ]; then
    echo "FAIL: no test bed root of $release"
    exit 1
fi
trap '"$testbed" drop "$root"' EXIT

cache=/var/cache/kestrio/ccache-gnome-$release
mkdir -p "$cache"
chown 1000:1000 "$cache"
started=$SECONDS
if ! "$testbed" enter "$root" --user --bind "$source_tree:/src" \
    --bind "$cache:/home/tester/.ccache" --env CCACHE_DIR=/home/tester/.ccache -- \
    bash /src/tests/wayland/gnome/build.sh /src /home/tester/build; then
    echo "FAIL: Kestrio does not build on $release"
    exit 1
fi
echo "built on $release in $((SECONDS - started)) s"
"$testbed" enter "$root" --user --bind "$source_tree:/src" -- \
    bash /src/tests/wayland/gnome/inside.sh /home/tester/build/kestrio
