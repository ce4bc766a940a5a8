#!/bin/sh
# Runs the data-file fuzz target for a bounded time: scripts/fuzz.sh <builddir> [seconds]
# The seed corpus is copied, so what the fuzzer learns stays in the build directory; a
# crash leaves its input in <builddir>/fuzz-artifacts/ (keep it as a regression case).
set -eu
build=${1:?usage: scripts/fuzz.sh <builddir> [seconds]}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
target="$build/tests/fuzz/fuzz_datafile"
corpus="$build/fuzz-corpus/datafile"
artifacts="$build/fuzz-artifacts/"
mkdir -p "$corpus" "$artifacts"
cp "$here"/tests/fuzz/corpus/* "$corpus"/
exec "$target" -max_total_time="$seconds" -max_len=20000 -artifact_prefix="$artifacts" \
    -print_final_stats=1 "$corpus"
