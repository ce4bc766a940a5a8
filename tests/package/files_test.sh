#!/usr/bin/env bash
# The package's own files, checked on this machine: one version everywhere (CMakeLists.txt's
# project VERSION is the source; debian/changelog, the AppStream release and the program
# must say the same, and the release and the changelog the same date), the AppStream
# metainfo as installed with and without screenshots (appstreamcli validate --pedantic),
# and the man page as lintian reads it.
#
#   tests/package/files_test.sh <build dir>
set -euo pipefail
build=$(realpath "${1:?usage: files_test.sh <build dir>}")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrio-package-files.XXXXXX")
# The staged install below writes the build's install_manifest.txt: keep a real
# installation's, so that uninstalling it still works.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$work/saved-manifest"
restore() {
    if [ -f "$work/saved-manifest" ]; then cp "$work/saved-manifest" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap restore EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check_eq() {
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1: wanted [$2], got [$3]"; fi
}

version=$(sed -n 's/^project(Kestrio VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project VERSION in CMakeLists.txt"
check_eq "debian/changelog has the project's version" "$version" \
    "$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
check_eq "the program says the project's version" "Kestrio $version" "$("$build/kestrio" --version)"
metainfo_in=$root/dist/org.kestrio.Kestrio.metainfo.xml.in
newest_release=$(grep -m1 '<release ' "$metainfo_in")
check_eq "the newest AppStream release is the project's version" "$version" \
    "$(sed -n 's/.*version="\([^"]*\)".*/\1/p' <<<"$newest_release")"
check_eq "the newest AppStream release has the changelog's date" \
    "$(date -u -d "$(dpkg-parsechangelog -l "$root/debian/changelog" -S Date)" +%F)" \
    "$(sed -n 's/.*date="\([^"]*\)".*/\1/p' <<<"$newest_release")"

# The metainfo as `cmake --install` writes it: without a screenshot address (as the package
# has it) and with one.
validate() {
    local what=$1 file=$2 out status=0
    out=$(appstreamcli validate --pedantic --no-net "$file" 2>&1) || status=$?
    echo "$out" | sed 's/^/    /'
    check_eq "$what: appstreamcli validate --pedantic passes" 0 "$status"
    # Allowed: the app id's capitals (the shared id's own), and AppStream 0.16 not knowing
    # the developer tag of 1.0 (Debian 13), which replaced developer_name.
    local notes
    notes=$(grep -E '^[EWIP]: ' <<<"$out" |
        grep -v -e ' cid-contains-uppercase-letter ' -e ' unknown-tag developer$' || true)
    check_eq "$what: no other error, warning, info or pedantic note" "" "$notes"
}
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
metainfo=$work/stage/usr/share/metainfo/org.kestrio.Kestrio.metainfo.xml
validate "the package's metainfo" "$metainfo"
grep -q '<screenshot' "$metainfo" && fail "the metainfo has screenshots without an address for them"
check_eq "the metainfo's launchable is the installed menu entry" yes \
    "$([ -f "$work/stage/usr/share/applications/$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<.*/\1/p' "$metainfo")" ] && echo yes || echo no)"

cmake -DKESTRIO_SOURCE_DIR="$root" -DKESTRIO_OUT_DIR="$work/shots" -DKESTRIO_BINDIR=bin \
    -DKESTRIO_LIBEXECDIR=libexec -DKESTRIO_DATADIR=share -DKESTRIO_AUTOSTART_DIR="$work/shots/autostart" \
    -DKESTRIO_SCREENSHOT_URL=https://screenshots.invalid/kestrio -DCMAKE_INSTALL_PREFIX="$work/shots/usr" \
    -P "$root/dist/install-entries.cmake" >/dev/null
shots=$work/shots/usr/share/metainfo/org.kestrio.Kestrio.metainfo.xml
validate "the metainfo with screenshots" "$shots"
for png in browsing menu; do
    grep -q "<image[^>]*>https://screenshots.invalid/kestrio/$png.png</image>" "$shots" ||
        fail "the screenshot $png.png is not at the address given"
    [ -f "$root/dist/screenshots/$png.png" ] || fail "dist/screenshots/$png.png is missing"
done

# The man page, as lintian checks it (at 80 columns, warnings shown).
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/dist/kestrio.1" 2>&1 >/dev/null)
check_eq "the man page formats without a warning" "" "$warnings"
page=$(MANWIDTH=80 man -l "$root/dist/kestrio.1" 2>/dev/null)
for section in OPTIONS FILES ENVIRONMENT "EXIT STATUS" "HOT KEYS"; do
    grep -q "^$section\$" <<<"$page" || fail "the man page has no $section section"
done
for part in Kestrio.dat '~/.config/kestrio' --hotkey toggle-focus; do
    grep -qF -- "$part" <<<"$page" || fail "the man page does not tell of $part"
done

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
