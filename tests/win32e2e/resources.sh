#!/usr/bin/env bash
# kestrio.exe carries its resources: icon 128 in every size Windows asks for, the application
# manifest (themed controls, per-monitor DPI awareness, no elevation) and a version record
# of the project's version. Read from the file with icoutils; no Wine needed.
KESTRIO=${KESTRIO:?KESTRIO names the program}
VERSION=${KESTRIO_VERSION:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then echo "ok: $what"; else echo "FAIL: $what" >&2; failed=$((failed + 1)); fi
}

wrestool -x -t14 -n128 "$KESTRIO" -o "$work/icon.ico"
sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32.*/\1/p' | tr '\n' ' ')
check "icon 128 holds 32-bit images of 16, 24, 32, 48, 64 and 256 pixels ($sizes)" \
    test "$sizes" = "16 24 32 48 64 256 "

wrestool -x --raw -t24 -n1 "$KESTRIO" >"$work/manifest.xml"
check "the manifest binds common controls 6" \
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$work/manifest.xml"
check "the manifest asks for per-monitor DPI awareness v2" grep -q '>PerMonitorV2, PerMonitor<' "$work/manifest.xml"
check "the manifest runs the program as its user" grep -q 'level="asInvoker"' "$work/manifest.xml"

# The fixed part of the version record: after its signature 0xFEEF04BD and structure
# version, the file version as four 16-bit numbers (major, minor in one word; patch, 0).
wrestool -x --raw -t16 -n1 "$KESTRIO" >"$work/version.bin"
read -r -a words <<<"$(od -An -tx4 -v "$work/version.bin" | tr '\n' ' ')"
for ((i = 0; i < ${#words[@]}; i++)); do [ "${words[i]}" = feef04bd ] && break; done
IFS=. read -r major minor patch <<<"$VERSION"
check "the version record's file version is $VERSION.0" \
    test "${words[i + 2]:-}" = "$(printf '%04x%04x' "$major" "$minor")" -a "${words[i + 3]:-}" = "$(printf '%04x0000' "$patch")"
check "the version record names the version and the product" \
    sh -c "strings -el '$work/version.bin' | tr '\n' ' ' | grep -q 'FileVersion $VERSION .*ProductName Kestrio ProductVersion $VERSION'"

((failed == 0)) && echo "all checks passed" || { echo "$failed check(s) failed"; exit 1; }
