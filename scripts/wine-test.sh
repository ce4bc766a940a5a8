#!/usr/bin/env bash
# Windows programs under Wine, for the tests. One Wine prefix is made per test run (wineboot
# takes 7 to 15 s); each test runs in a copy of it, so tests never share a wineserver and
# nothing of one test's run reaches the next.
#
#   wine-test.sh prefix <dir>                      makes <dir>/base afresh
#   wine-test.sh run <dir> <name> <program> [args]    runs a program in the copy <dir>/<name>
#   wine-test.sh run-x <dir> <name> <program> [args]  the same on a private X display
#                                                     (Xvfb and openbox, scripts/xsession.sh)
# With KESTRIO_WINE_UNMANAGED=1 Wine keeps its windows from the window manager and moves
# the X focus itself: the window manager's focus, which comes late, then never takes the
# Windows foreground back from where a test has just put it.
set -euo pipefail

export WINEDEBUG=-all
# Wine must not ask to install Mono or Gecko: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=${KESTRIO_WINE:-wine}
mode=$1
dir=$(realpath -m "$2")
shift 2

# Fonts as a Windows desktop has them, in a prefix. This Wine looks for its own fonts
# (fonts-wine) under a name its file layer cannot open ("\usr\share\wine\../fonts"), so
# "MS Shell Dlg", which is Tahoma, would come out in DejaVu Sans: the prefix's Fonts folder
# links them. Windows draws the katakana of "キャンセル" through Tahoma's font link to
# MS UI Gothic or Yu Gothic UI, and has MS UI Gothic, the main window's font; VL PGothic
# (fonts-vlgothic) stands in for both here.
windows_fonts() {
    local prefix=$1 font links
    for font in /usr/share/wine/fonts/*; do
        ln -sf "$font" "$prefix/drive_c/windows/Fonts/"
    done
    links=$(sed -n 's/^"Tahoma"=str(7):"\(.*\)"$/\1/p' "$prefix/system.reg" | head -n1)
    printf '\n[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\FontLink\\\\SystemLink] 1\n"Tahoma"=str(7):"VL-PGothic-Regular.ttf,VL PGothic\\0%s"\n' \
        "$links" >>"$prefix/system.reg"
    printf '\n[Software\\\\Wine\\\\Fonts\\\\Replacements] 1\n"MS UI Gothic"="VL PGothic"\n' \
        >>"$prefix/user.reg"
}

case $mode in
    prefix)
        rm -rf "$dir/base"
        mkdir -p "$dir"
        # No display: a developer's desktop is left alone.
        env -u DISPLAY WINEPREFIX="$dir/base" wineboot -i >/dev/null 2>&1
        WINEPREFIX="$dir/base" wineserver -w
        [ -f "$dir/base/system.reg" ] || { echo "wineboot made no prefix in $dir/base" >&2; exit 1; }
        windows_fonts "$dir/base"
        ;;
    run | run-x)
        name=$1
        shift
        [ -d "$dir/base" ] || { echo "no Wine prefix in $dir/base (run the wine_prefix test)" >&2; exit 1; }
        export WINEPREFIX="$dir/$name"
        rm -rf "$WINEPREFIX"
        cp -a "$dir/base" "$WINEPREFIX"
        if [ "${KESTRIO_WINE_UNMANAGED:-0}" = 1 ]; then
            printf '\n[Software\\\\Wine\\\\X11 Driver] 1\n"Managed"="N"\n' >>"$WINEPREFIX/user.reg"
        fi
        if [ "$mode" = run-x ]; then
            source "$(dirname "$0")/xsession.sh"
            xs_start
        fi
        finish() {
            local status=$?
            WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
            WINEPREFIX="$WINEPREFIX" wineserver -w 2>/dev/null || true
            if declare -F xs_cleanup >/dev/null; then
                xs_cleanup
            fi
            rm -rf "$WINEPREFIX"
            exit "$status"
        }
        trap finish EXIT
        "$wine" "$@"
        ;;
    *)
        echo "wine-test.sh: unknown mode $mode" >&2
        exit 2
        ;;
esac
