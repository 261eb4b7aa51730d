#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short while
# (FUZZ_SECONDS, 30 by default) over its committed seeds (tests/fuzz/seeds/T/)
# and regression inputs (tests/fuzz/regressions/T/). Any crash, leak, hang,
# undefined behaviour or allocation above 128 MB fails the run; the input that
# caused it is kept under the build folder's findings/ and named in the output.
# New inputs the fuzzer finds go to a scratch folder, never into the tree.
# Every target of the build (the libraries and programs, instrumented for the
# fuzzers, as well) is compiled, with warnings as errors, so that clang's
# warnings are kept out of them as GCC's are.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_PER_TARGET=${FUZZ_SECONDS:-30}
CXX_COMPILER=${FUZZ_CXX:-clang++}

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$CXX_COMPILER" \
    -DVELLOC_FUZZ=ON -DVELLOC_TESTS=OFF -DVELLOC_BENCH=OFF -DVELLOC_WERROR=ON "${LAUNCHER[@]}" >/dev/null
TARGETS=()
for src in tests/fuzz/*.cpp; do TARGETS+=("fuzz-$(basename "$src" .cpp)"); done
cmake --build "$BUILD" -j "$(nproc)"

FINDINGS="$BUILD/findings"
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
rm -rf "$FINDINGS"
mkdir -p "$FINDINGS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${TARGETS[@]}"; do
    name=${target#fuzz-}
    inputs=()
    for dir in "tests/fuzz/seeds/$name" "tests/fuzz/regressions/$name"; do
        if [ -d "$dir" ]; then inputs+=("$dir"); fi
    done
    mkdir -p "$SCRATCH/$name"
    start=$(date +%s)
    # The first folder receives new inputs; the committed ones are only read.
    if "$BUILD/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -malloc_limit_mb=128 -timeout=10 \
        -artifact_prefix="$FINDINGS/$name-" -print_final_stats=1 \
        "$SCRATCH/$name" "${inputs[@]}" >"$SCRATCH/$name.log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$SCRATCH/$name.log")
        echo "fuzz-smoke: $name: ${runs:-?} runs in $(($(date +%s) - start)) s, no finding"
    else
        echo "fuzz-smoke: $name: FINDING (log below; inputs in $FINDINGS)" >&2
        tail -n 60 "$SCRATCH/$name.log" >&2
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz-smoke: findings in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz-smoke: ${#TARGETS[@]} targets, no finding"
