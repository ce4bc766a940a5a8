#!/usr/bin/env bash
# Kestrio on a newer Debian's desktops: desktop.sh RELEASE STEP BUILD_DIR
#   STEP build: builds Kestrio and its Wayland tests inside a fresh root of RELEASE (its
#               compiler and Qt, warnings as errors) into BUILD_DIR, a host folder that the
#               sessions use after it.
#   STEP sway|sway_session|kde|gnome: runs that desktop's session tests (the project's own
#               CTest tests, from BUILD_DIR) inside a fresh root, the compositor as the
#               root's user `tester`.
# Exits 77 (skipped) when the release cannot be installed today, or when STEP's build has
# not been made. The root goes again when the step ends, with anything still running in it.
set -euo pipefail
release=$1 step=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
testbed=$source_dir/scripts/testbed.sh
ccache_dir=/var/cache/kestrio/testbeds/ccache

root=$("$testbed" path "$release" desktops) || exit $?
trap '"$testbed" drop "$root"' EXIT
mkdir -p "$build" "$ccache_dir"
enter=("$testbed" enter "$root" --bind "$source_dir:/src" --bind "$build:/build")

case $step in
    build)
        rm -f "$build/.built"
        # The build folder is kept between runs; ccache makes a rebuild cheap.
        "${enter[@]}" --bind "$ccache_dir:/ccache" --env CCACHE_DIR=/ccache -- sh -c '
            cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null &&
            cmake --build /build -j "$(nproc)" --target kestrio kestrio_wl_probe kestrio_wl_input \
                kestrio_wl_owner kestrio_wayland_tests kestrio_wayland_conformance_tests'
        touch "$build/.built"
        ;;
    sway | sway_session | kde | gnome)
        [ -f "$build/.built" ] || { echo "Kestrio was not built for $release: skipped"; exit 77; }
        case $step in
            sway) tests='^wayland_(clipboard|conformance)$' ;;
            sway_session) tests='^wayland_session$' ;;
            kde) tests='^wayland_kde$' ;;
            gnome) tests='^wayland_gnome$' ;;
        esac
        "${enter[@]}" --env WS_USER_ID=1000 --env WS_GROUP_ID=1000 -- \
            ctest --test-dir /build -R "$tests" --output-on-failure
        ;;
    *) echo "unknown step $step" >&2; exit 2 ;;
esac
