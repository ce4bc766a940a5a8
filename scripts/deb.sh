#!/usr/bin/env bash
# Builds Kestrio's Debian packages (source and binary) from this tree.
#
#   scripts/deb.sh OUT                  on this machine, for its own release
#   scripts/deb.sh OUT RELEASE          inside a root file system of RELEASE (bookworm,
#                                       trixie) that holds only build-essential and the
#                                       Build-Depends of debian/control, built as the user
#                                       `tester`, as Debian's builders do
#
# The files land in OUT/RELEASE/: kestrio_<version>.dsc and .tar.xz, kestrio_<version>_<arch>.deb,
# .buildinfo, .changes and build.log. The source is what git sees of the tree (tracked
# files and new ones not ignored, as they stand), so build folders never reach the package.
# DEB_BUILD_OPTIONS is passed on (nocheck: no unit tests at build time).
set -euo pipefail
root_dir=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: deb.sh OUT [RELEASE]}
release=${2:-}

version=$(dpkg-parsechangelog -l "$root_dir/debian/changelog" -S Version)
[ -n "$release" ] || release=$(. /etc/os-release && echo "$VERSION_CODENAME")
dest=$(realpath -m "$out/$release")
rm -rf "$dest"
mkdir -p "$dest/kestrio-$version"
(cd "$root_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -C "$dest/kestrio-$version" -xf -

log=$dest/build.log
started=$SECONDS
if [ -z "${2:-}" ]; then
    echo "Building kestrio $version on this machine ($release): $log" >&2
    (cd "$dest/kestrio-$version" && dpkg-buildpackage -us -uc -Jauto) >"$log" 2>&1 ||
        { tail -n 40 "$log" >&2; exit 1; }
else
    testbed=${KESTRIO_TESTBED:-$root_dir/scripts/testbed.sh}
    build_root=$("$testbed" path "$release" build-deps)
    trap '"$testbed" drop "$build_root"' EXIT
    # The root's own / as every system has it (a cached root may come back 0700).
    chmod 755 "$build_root"
    echo "Building kestrio $version in a clean $release root: $log" >&2
    chown -R 1000:1000 "$dest"
    "$testbed" enter "$build_root" --user --bind "$dest:/build" \
        --env "DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-}" -- \
        sh -c "cd /build/kestrio-$version && dpkg-buildpackage -us -uc -Jauto" >"$log" 2>&1 ||
        { tail -n 40 "$log" >&2; exit 1; }
    chown -R "$(id -u):$(id -g)" "$dest"
fi
rm -rf "$dest/kestrio-$version"
echo "Built in $((SECONDS - started)) s:" >&2
ls "$dest"/*.deb "$dest"/*.dsc >&2
