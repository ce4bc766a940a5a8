#!/usr/bin/env bash
# Quick hot keys: Ctrl let go 20 ms after the key, often before the program's next tick
# has seen the chord at all. Each step still happens, and the list window it shows goes
# again once the keys are up.
source "$(dirname "$0")/lib.sh"
xs_start --tray || exit 1
set +e

start_with_two_entries
list=$(xdotool search --all --pid "$KESTRIO_PID" --classname kestrio-list | head -n1)
list_gone() { ! xwininfo -id "$list" | grep -q IsViewable; }

# Ctrl+Up then Ctrl+Down, over and over: the clipboard goes from "two" to "one" and back.
quick() { xdotool keydown ctrl key "$1" sleep 0.02 keyup ctrl; }
for round in 1 2 3 4 5 6; do
    quick Up
    check_soon "quick Ctrl+Up $round steps back" clip_is one
    check_soon "the list window goes after quick Ctrl+Up $round" list_gone
    quick Down
    check_soon "quick Ctrl+Down $round steps forward" clip_is two
    check_soon "the list window goes after quick Ctrl+Down $round" list_gone
done
check_soon "the window is back in the mode none" opacity_is 100

stop_kestrio
check_eq "the program ends on SIGTERM" 0 "$STOP_STATUS"
finish
