#!/usr/bin/env bash
# Builds the program inside a test bed root with that release's compiler and Qt, warnings
# as errors as everywhere: build.sh SOURCE BUILD. A ccache folder in $CCACHE_DIR (when set
# and writable) keeps later builds short.
set -euo pipefail
source=$1 build=$2
launcher=()
if [ -n "${CCACHE_DIR:-}" ] && [ -w "$CCACHE_DIR" ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${launcher[@]+"${launcher[@]}"} >/dev/null
cmake --build "$build" -j2 --target kestrio
