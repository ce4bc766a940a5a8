#!/usr/bin/env bash
# The Debian package of one release, end to end:
#  - built in a root file system of RELEASE holding only build-essential and the
#    Build-Depends of debian/control (which proves them complete), as the user `tester`;
#  - lintian --pedantic on the .dsc and the .deb: no error and no warning;
#  - installed with apt into a clean root of RELEASE, which pulls in what it needs; there,
#    as `tester` under Xvfb (tests/package/session.sh): the command line, the launcher, the
#    window, a copy and a hot key, the save on SIGTERM, the autostart entry;
#  - purged: no file of the package is left, the user's data file is.
#
#   tests/package/package_test.sh RELEASE WORKDIR     (as root: it makes root file systems)
set -euo pipefail
release=${1:?usage: package_test.sh RELEASE WORKDIR}
work=$(realpath -m "${2:?usage: package_test.sh RELEASE WORKDIR}")
src=$(cd "$(dirname "$0")/../.." && pwd)
testbed=${KESTRIO_TESTBED:-$src/scripts/testbed.sh}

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
finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# ---- The build ------------------------------------------------------------------------------
started=$SECONDS
if ! "$src/scripts/deb.sh" "$work" "$release"; then
    fail "the package does not build in a clean $release root with its Build-Depends"
    finish
fi
echo "ok: built in a clean $release root in $((SECONDS - started)) s"
dir=$work/$release
deb=$(ls "$dir"/kestrio_*.deb)
dsc=$(ls "$dir"/kestrio_*.dsc)
version=$(dpkg-deb -f "$deb" Version)

# ---- What the package holds and asks for -------------------------------------------------
lintian --pedantic --display-info --tag-display-limit 0 -- "$dsc" "$deb" >"$dir/lintian.log" 2>&1 || true
sed 's/^/    /' "$dir/lintian.log"
check "lintian --pedantic finds no error and no warning" \
    sh -c "! grep -E '^[EW]: ' '$dir/lintian.log'"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for path in /usr/bin/kestrio /usr/libexec/kestrio/kestrio \
    /usr/share/applications/org.kestrio.Kestrio.desktop \
    /etc/xdg/autostart/org.kestrio.Kestrio.desktop \
    /usr/share/metainfo/org.kestrio.Kestrio.metainfo.xml /usr/share/man/man1/kestrio.1.gz \
    /usr/share/icons/hicolor/scalable/apps/kestrio.svg /usr/share/icons/hicolor/48x48/apps/kestrio.png \
    /usr/share/doc/kestrio/copyright; do
    check "the package holds $path" grep -qx "$path" <<<"$contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
check "it depends on the libraries it links (Qt 6, xcb, Wayland)" \
    sh -c "echo '$depends' | grep -q libqt6widgets6 && echo '$depends' | grep -q libxcb1 &&
           echo '$depends' | grep -q libwayland-client0"
check "it depends on Qt's X11 platform plugin" grep -q qt6-qpa-plugins <<<"$depends"
check "nothing that only tests need is asked for" \
    sh -c "! dpkg-deb -f '$deb' Depends Recommends Suggests | grep -E 'xvfb|xdotool|xclip|gtest|openbox'"
check "it recommends the dialogs' font and XWayland" \
    sh -c "dpkg-deb -f '$deb' Recommends | grep -q fonts-vlgothic && dpkg-deb -f '$deb' Recommends | grep -q xwayland"

# ---- Installed in a clean root --------------------------------------------------------------
root=$("$testbed" path "$release" clean)
trap '"$testbed" drop "$root"' EXIT
chmod 755 "$root"  # as every system has it (a cached root may come back 0700)
in_root() { "$testbed" enter "$root" -- "$@"; }
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -q)
# The tools of the test alone (a private X session, keys, the clipboard, the metainfo check),
# installed first so that they are not counted as the package's.
in_root "${apt[@]}" update >"$dir/apt.log" 2>&1
in_root "${apt[@]}" install xvfb openbox trayer xdotool xclip x11-utils procps appstream \
    >>"$dir/apt.log" 2>&1 || { tail -n 20 "$dir/apt.log"; fail "the test tools do not install"; finish; }

# Every file of the root outside what changes on its own.
snapshot() {
    in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
        -o -path /src -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg \
        -o -path /var/log \) -prune -o -print | LC_ALL=C sort
}
snapshot >"$dir/before"

cp "$deb" "$root/tmp/"
if in_root "${apt[@]}" install "/tmp/$(basename "$deb")" >>"$dir/apt.log" 2>&1; then
    echo "ok: apt install ./$(basename "$deb") pulls in what it needs"
else
    tail -n 20 "$dir/apt.log"
    fail "apt cannot install the package in a clean $release"
    finish
fi
in_root dpkg-query -L kestrio >"$dir/files"

# appstreamcli of this release, on the installed metainfo. AppStream 1.0 (Debian 13) warns
# that no home page is named: the project has none to name yet.
out=$(in_root appstreamcli validate --pedantic --no-net /usr/share/metainfo/org.kestrio.Kestrio.metainfo.xml 2>&1 || true)
echo "$out" | sed 's/^/    /'
notes=$(grep -E '^[EW]: ' <<<"$out" | grep -v ' url-homepage-missing$' || true)
check "appstreamcli of $release finds no error or warning (but the home page)" [ -z "$notes" ]

check "the user's session in $release" \
    "$testbed" enter "$root" --user --bind "$src:/src" -- bash /src/tests/package/session.sh "$version"

# ---- Purged ---------------------------------------------------------------------------------
in_root "${apt[@]}" purge kestrio >>"$dir/apt.log" 2>&1 || fail "apt purge kestrio fails"
snapshot >"$dir/after"
left=$(while read -r path; do
    if [ ! -d "$root$path" ] && { [ -e "$root$path" ] || [ -L "$root$path" ]; }; then
        echo "$path"
    fi
done <"$dir/files")
check "the purge leaves no file of the package" [ -z "$left" ]
[ -z "$left" ] || echo "$left"
# Files that appeared with the package and stayed: the dependencies' (their own packages own
# them) and the user's data; nothing else may name Kestrio.
new=$(LC_ALL=C comm -13 "$dir/before" "$dir/after")
strays=$(grep -i kestrio <<<"$new" | grep -v '^/home/tester/.config/kestrio' || true)
check "nothing of Kestrio is left outside the user's folder" [ -z "$strays" ]
[ -z "$strays" ] || echo "$strays"
check "the user's data file stays" test -s "$root/home/tester/.config/kestrio/Kestrio.dat"
finish
