#!/usr/bin/env bash
# Installs what Kestrio needs on a Debian machine, and only what is missing. Runs apt-get as
# root, or through sudo otherwise.
#
#   scripts/install-deps.sh run     what the Linux program needs to run (as its package does)
#   scripts/install-deps.sh build   what building it needs: the Linux program, its tests and
#                                   the Windows program
#   scripts/install-deps.sh test    what its tests need beside the build
#   scripts/install-deps.sh [all]   all three (what the Makefile's targets use)
set -euo pipefail

# Running: Qt 6 with its X11 platform plugin, xcb, the Wayland client and xkbcommon.
run_packages=(
  libqt6widgets6 libqt6dbus6 qt6-qpa-plugins
  libxcb1 libxcb-xfixes0 libxcb-keysyms1 libxcb-shape0 libxcb-xinput0
  libwayland-client0 libxkbcommon0
  # Glyphs for the resource texts that Latin fonts lack ("キャンセル"): a Japanese gothic,
  # found through fontconfig.
  fonts-vlgothic
)

build_packages=(
  cmake ninja-build g++ pkgconf clang libclang-rt-14-dev clang-format libgtest-dev
  qt6-base-dev libxcb1-dev libxcb-xfixes0-dev libxcb-keysyms1-dev libxcb-shape0-dev
  libxcb-xtest0-dev libxcb-xinput-dev libx11-dev
  # A Wayland session: the protocol code is generated from the XML files these ship.
  libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev libxkbcommon-dev
  # The Windows program: cross compilers, the installer, its icon.
  g++-mingw-w64-x86-64-posix nsis librsvg2-bin icoutils
  # The Debian package (make deb).
  dpkg-dev debhelper fakeroot
)

test_packages=(
  # The end-to-end tests: a private X session and the programs that drive it.
  xvfb openbox trayer xdotool xclip x11-utils x11-xserver-utils desktop-file-utils
  # The Windows program under Wine; Wine's own fonts give its dialogs the Tahoma that
  # "MS Shell Dlg" stands for.
  wine wine64 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 fonts-wine
  # The Wayland tests: a headless sway with native clients.
  sway xwayland wl-clipboard grim jq dbus-daemon libglib2.0-bin
  # A KDE Plasma session for the tests: a headless KWin and KDE's global shortcut service.
  kwin-wayland libkf5globalaccel-bin
  # Test beds (scripts/testbed.sh): root file systems of newer Debian releases, cached.
  debootstrap zstd
  # The package's checks (tests/package/).
  lintian appstream man-db
)

case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  build | --build-only) packages=("${build_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [run|build|test|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
