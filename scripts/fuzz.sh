#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer and runs each for a bounded time:
#   scripts/fuzz.sh BUILDDIR [SECONDS] [TARGET...]     (every target when none is named)
# Each target starts from its seed corpus, tests/fuzz/corpus/TARGET, copied into
# BUILDDIR/fuzz-corpus/TARGET so that what the fuzzer learns stays in the build directory.
# A crash leaves its input in BUILDDIR/fuzz-artifacts/TARGET-crash-*: once fixed, copy it into
# the target's corpus folder as regress-<what>, where every build's replay test runs it.
# Each run's log is BUILDDIR/fuzz-logs/TARGET.log; a line per target sums it up (executions,
# coverage). Exits 1 when a target failed, 77 when there is no clang to build them with.
# FUZZ_JOBS sets the build's parallel jobs (default 2). FUZZ_RUNS bounds each target to that
# many inputs from a fixed seed (FUZZ_SEED, default 1), so that a short run in the test suite
# tries the same inputs every time instead of whatever the clock allows.
set -eu
build=${1:?usage: scripts/fuzz.sh BUILDDIR [SECONDS] [TARGET...]}
seconds=${2:-60}
[ $# -ge 2 ] && shift 2 || shift $#
here=$(cd "$(dirname "$0")/.." && pwd)
targets=${*:-$(ls "$here/tests/fuzz/corpus")}

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed" >&2
    exit 77
fi
CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRIO_FUZZ=ON \
    -DKESTRIO_X11=OFF >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
# shellcheck disable=SC2046
cmake --build "$build" -j "${FUZZ_JOBS:-2}" --target $(for t in $targets; do echo "fuzz_$t"; done)

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
failed=0
for target in $targets; do
    corpus="$build/fuzz-corpus/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$corpus"
    cp "$here/tests/fuzz/corpus/$target/"* "$corpus/"
    max_len=4096
    [ "$target" = datafile ] && max_len=20000
    status=0
    run=
    bounded=
    [ -n "${FUZZ_RUNS:-}" ] && bounded="-runs=$FUZZ_RUNS -seed=${FUZZ_SEED:-1}"
    # Xlib's converter needs an X display.
    [ "$target" = compoundtext ] && run="$here/tests/fuzz/with-display.sh"
    $run "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
        -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 \
        $bounded "$corpus" >"$log" 2>&1 || status=$?
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    last=$(grep -E '^#[0-9]+.*(DONE|cov:)' "$log" | tail -n 1)
    cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "fuzz: $target FAILED (status $status); see $log and $build/fuzz-artifacts/"
        grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -n 5
    else
        echo "fuzz: $target: ${execs:-?} executions${bounded:+ from seed ${FUZZ_SEED:-1}} (at most ${seconds}s), cov ${cov:-?}, ft ${ft:-?}"
    fi
done
exit $failed
