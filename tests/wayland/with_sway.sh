#!/usr/bin/env bash
# Runs a test program in a private headless sway session, as the session's user. Arguments
# that name programs (NAME=/path too) are run from copies the user can reach.
source "$(dirname "${BASH_SOURCE[0]}")/sway_session.sh"
ws_start || exit 1
args=()
for arg in "$@"; do
    value=${arg#*=}
    if [ -f "$value" ] && [ -x "$value" ]; then
        arg=${arg%"$value"}$(ws_stage "$value")
    fi
    args+=("$arg")
done
ws_as "${args[@]}"
