#!/usr/bin/env bash
# Runs a command inside a private X session (Xvfb and openbox, no tray).
source "$(dirname "$0")/../../scripts/xsession.sh"
xs_start || exit 1
"$@"
