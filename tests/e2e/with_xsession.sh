#!/usr/bin/env bash
# Runs a command inside a private X session (Xvfb and openbox, no tray).
source "$(dirname "$0")/xsession.sh"
XSESSION_TRAY=0 start_xsession
set +e
"$@"
