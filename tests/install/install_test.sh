#!/usr/bin/env bash
# The installation, end to end: a staged (DESTDIR) install holds exactly the expected files
# with the paths of its prefix, both desktop entries pass desktop-file-validate, the
# installed launcher starts the program in ${XDG_CONFIG_HOME:-~/.config}/kestrio (created
# when missing), and uninstalling removes every installed file.
#
#   tests/install/install_test.sh <build dir>
set -euo pipefail
build=$(realpath "${1:?usage: install_test.sh <build dir>}")
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/xsession.sh"
work=$XS_DIR

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check() {
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

# The test installs from the caller's build: keep the manifest of a real installation.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$work/saved-manifest"
restore_manifest() {
    if [ -f "$work/saved-manifest" ]; then cp "$work/saved-manifest" "$manifest"; else rm -f "$manifest"; fi
    xs_cleanup
}
trap restore_manifest EXIT

uninstall() { cmake -DMANIFEST="$manifest" -P "$root/dist/uninstall.cmake" >/dev/null; }

# Width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }

# A key's value in a desktop entry.
entry_key() { sed -n "s/^$2=//p" "$1"; }

# ---- A package build: DESTDIR staging with the prefix /usr ----------------------------------
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
expected="etc/xdg/autostart/org.kestrio.Kestrio.desktop
usr/bin/kestrio
usr/libexec/kestrio/kestrio
usr/share/applications/org.kestrio.Kestrio.desktop
usr/share/icons/hicolor/128x128/apps/kestrio.png
usr/share/icons/hicolor/16x16/apps/kestrio.png
usr/share/icons/hicolor/256x256/apps/kestrio.png
usr/share/icons/hicolor/32x32/apps/kestrio.png
usr/share/icons/hicolor/48x48/apps/kestrio.png
usr/share/icons/hicolor/64x64/apps/kestrio.png
usr/share/icons/hicolor/scalable/apps/kestrio.svg
usr/share/man/man1/kestrio.1
usr/share/metainfo/org.kestrio.Kestrio.metainfo.xml"
check "the staged files are exactly the expected ones" \
    [ "$(cd "$stage" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)" == "$(LC_ALL=C sort <<<"$expected")" ]
check "the manifest lists the installed paths" \
    [ "$(LC_ALL=C sort "$manifest")" == "$(LC_ALL=C sort <<<"$expected" | sed 's|^|/|')" ]

for entry in usr/share/applications/org.kestrio.Kestrio.desktop etc/xdg/autostart/org.kestrio.Kestrio.desktop; do
    check "$entry passes desktop-file-validate" desktop-file-validate "$stage/$entry"
    check "$entry starts the launcher" [ "$(entry_key "$stage/$entry" Exec)" == /usr/bin/kestrio ]
    check "$entry names the icon" [ "$(entry_key "$stage/$entry" Icon)" == kestrio ]
done
check "the launcher is a valid sh script" sh -n "$stage/usr/bin/kestrio"
check "the launcher is executable" [ -x "$stage/usr/bin/kestrio" ]
check "the launcher runs the program from libexec" \
    grep -qx 'exec "/usr/libexec/kestrio/kestrio"' "$stage/usr/bin/kestrio"
check "the program is the one built" cmp -s "$stage/usr/libexec/kestrio/kestrio" "$build/kestrio"
for size in 16 32 48 64 128 256; do
    png=$stage/usr/share/icons/hicolor/${size}x${size}/apps/kestrio.png
    check "the ${size}x${size} icon has that size" [ "$(png_size "$png")" == "${size}x${size}" ]
done

DESTDIR=$stage uninstall
check "uninstalling the stage leaves no file" [ -z "$(find "$stage" -type f)" ]
check "uninstalling removes the program's folder" [ ! -e "$stage/usr/libexec/kestrio" ]

# ---- A user's own installation, in ~/.local, then run from the menu's launcher ---------------
home=$work/home
mkdir -p "$home" "$work/elsewhere"
prefix="$home/.local/with space"
HOME=$home XDG_CONFIG_HOME='' cmake --install "$build" --prefix "$prefix" >/dev/null
launcher="$prefix/bin/kestrio"
autostart=$home/.config/autostart/org.kestrio.Kestrio.desktop
check "a prefix in the home gets the user's autostart entry" [ -f "$autostart" ]
no_system_path() { ! grep -q '^/etc/' "$manifest"; }
check "no system autostart entry for a home installation" no_system_path
check "the entries quote a launcher path with a space" \
    [ "$(entry_key "$prefix/share/applications/org.kestrio.Kestrio.desktop" Exec)" == "\"$launcher\"" ]
check "the quoted entry passes desktop-file-validate" \
    desktop-file-validate "$prefix/share/applications/org.kestrio.Kestrio.desktop"

# An option goes to the program as it stands: no display, and no folder made for it.
version=$(cd "$work/elsewhere" && HOME=$home XDG_CONFIG_HOME='' DISPLAY='' "$launcher" --version)
check "the launcher passes --version to the program" [ "$version" == "$("$build/kestrio" --version)" ]
check "an option makes no configuration folder" [ ! -e "$home/.config/kestrio" ]

xs_start --tray
# Each case: the XDG_CONFIG_HOME the session has ("-" for none) and the folder the data file
# must end in. A relative value is not a valid base directory and falls back to the default.
cases=(
    "$work/config|$work/config/kestrio"
    "-|$home/.config/kestrio"
    "relative/config|$home/.config/kestrio"
)
for case in "${cases[@]}"; do
    config=${case%%|*}
    folder=${case#*|}
    if [ "$config" == - ]; then
        (cd "$work/elsewhere" && HOME=$home exec env -u XDG_CONFIG_HOME "$launcher" 2>>"$work/kestrio.log") &
    else
        (cd "$work/elsewhere" && HOME=$home XDG_CONFIG_HOME=$config exec "$launcher" 2>>"$work/kestrio.log") &
    fi
    pid=$!
    XS_PIDS+=("$pid")
    if ! xs_wait_for 15 sh -c "xdotool search --all --pid $pid --classname kestrio-main"; then
        fail "XDG_CONFIG_HOME=$config: the launched program showed no window"
        continue
    fi
    check "XDG_CONFIG_HOME=$config: the program runs in $folder" \
        [ "$(readlink "/proc/$pid/cwd")" == "$folder" ]
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    check "XDG_CONFIG_HOME=$config: the program ended on SIGTERM" [ "$status" == 0 ]
    check "XDG_CONFIG_HOME=$config: the data file is written there" [ -s "$folder/Kestrio.dat" ]
    check "XDG_CONFIG_HOME=$config: the folder is private" [ "$(stat -c %a "$folder")" == 700 ]
    rm -rf "$folder"
done
check "nothing is written where the launcher was started" [ -z "$(ls -A "$work/elsewhere")" ]
xs_stop

uninstall
check "uninstalling the home installation leaves no installed file" [ -z "$(find "$home/.local" -type f)" ]
check "uninstalling removes the autostart entry" [ ! -e "$autostart" ]

if ((failures > 0)); then
    echo "$failures check(s) failed"
    [ -f "$work/kestrio.log" ] && tail -n 20 "$work/kestrio.log"
    exit 1
fi
echo "all checks passed"
