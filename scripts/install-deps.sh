#!/usr/bin/env bash
# Installs what building, running and testing Kestrio needs on a Debian machine, and only
# what is missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format libgtest-dev
  qt6-base-dev libxcb1-dev libxcb-xfixes0-dev libxcb-keysyms1-dev libxcb-shape0-dev
  libxcb-xtest0-dev libxcb-xinput-dev libx11-dev
  xvfb openbox trayer xdotool xclip x11-utils x11-xserver-utils desktop-file-utils
  g++-mingw-w64-x86-64-posix wine wine64 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1
  nsis librsvg2-bin icoutils
  # Glyphs for the resource texts that Latin fonts lack ("キャンセル"): a Japanese gothic,
  # found through fontconfig. Wine's own fonts give the Windows program's dialogs the
  # Tahoma that "MS Shell Dlg" stands for.
  fonts-vlgothic fonts-wine
  # A Wayland session: the protocol code is generated from the XML files these ship, and
  # the Wayland tests run a headless sway with native clients.
  libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev libxkbcommon-dev
  sway xwayland wl-clipboard grim jq dbus-daemon libglib2.0-bin
  # A KDE Plasma session for the tests: a headless KWin and KDE's global shortcut service.
  kwin-wayland libkf5globalaccel-bin
  # Test beds (scripts/testbed.sh): root file systems of newer Debian releases, cached.
  debootstrap zstd
)
case "${1:-}" in
  --build-only) packages=(cmake ninja-build g++ libgtest-dev) ;;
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
