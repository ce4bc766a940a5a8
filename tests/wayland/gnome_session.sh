#!/usr/bin/env bash
# Kestrio in a GNOME session: gnome-shell --headless with XWayland, a native GTK window in
# front, real keys and pointer through mutter's RemoteDesktop, the hot keys through the
# GlobalShortcuts portal (gnome/session.sh has the checks). It runs where GNOME Shell is
# installed: in the Debian 13 (GNOME 48) and Debian testing (GNOME 50) test bed roots, by
# CTest there; elsewhere it reports itself skipped. Started as root, it runs the session as
# the user WS_USER_ID (1000, the roots' `tester`), from copies that user can reach.
here=$(cd "$(dirname "$0")" && pwd)
: "${KESTRIO:?KESTRIO names the program under test}"
if ! command -v gnome-shell >/dev/null; then
    echo "skipped: GNOME Shell is not installed here (the test runs in the Debian 13 and testing roots)"
    exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
    exec bash "$here/gnome/session.sh" "$KESTRIO"
fi
uid=${WS_USER_ID:-1000} gid=${WS_GROUP_ID:-1000}
stage=$(mktemp -d /tmp/kestrio-gnome.XXXXXX)
trap 'rm -rf "$stage"' EXIT
# The user's own home where the user exists (the roots' tester), else one of the stage's.
home=$(getent passwd "$uid" | cut -d: -f6)
groups=--init-groups
if [ -z "$home" ] || [ ! -d "$home" ]; then
    home=$stage/home groups=--clear-groups
    mkdir -p "$home"
fi
cp "$KESTRIO" "$stage/kestrio"
cp -r "$here/gnome" "$here/../e2e" "$stage/"
mkdir -p "$stage/scripts" && cp "$here/../../scripts/xsession.sh" "$stage/scripts/"
# session.sh finds its neighbours as in the source tree: tests/wayland/gnome, tests/e2e.
mkdir -p "$stage/tree/tests/wayland" && mv "$stage/gnome" "$stage/tree/tests/wayland/" &&
    mv "$stage/e2e" "$stage/tree/tests/" && mv "$stage/scripts" "$stage/tree/"
chown -R "$uid:$gid" "$stage"
chmod 755 "$stage"
runtime=/run/user/$uid
mkdir -p "$runtime" && chown "$uid:$gid" "$runtime" && chmod 700 "$runtime"
setpriv --reuid="$uid" --regid="$gid" "$groups" env -i PATH=/usr/local/bin:/usr/bin:/bin \
    HOME="$home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime" ${XS_KEEP_DIR:+XS_KEEP_DIR=1} \
    ${XS_DIR:+XS_DIR="$XS_DIR"} \
    bash "$stage/tree/tests/wayland/gnome/session.sh" "$stage/kestrio"
