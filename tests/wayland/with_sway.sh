#!/usr/bin/env bash
# Runs a test program in a private headless sway session, as the session's user.
source "$(dirname "${BASH_SOURCE[0]}")/sway_session.sh"
ws_start || exit 1
ws_as "$@"
