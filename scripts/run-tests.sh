#!/usr/bin/env bash
# Builds the library, the tool and the tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs every test; then runs the hand-off end to end, whose
# timing belongs to the programs as shipped, on an unsanitized build of its three programs, and
# the tests of the programs' own allocator, which sanitizer builds replace with theirs. That
# build also compiles the benchmarks, without running them, so that they keep building. Both
# builds treat compiler warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-asan}
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOC_SANITIZE=ON -DVELLOC_BENCH=OFF \
    -DVELLOC_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)"

E2E=${E2E_BUILD_DIR:-build-e2e}
cmake -S . -B "$E2E" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOC_BENCH=ON -DVELLOC_LINE_TABLES_ONLY=ON \
    -DVELLOC_WERROR=ON "${LAUNCHER[@]}" >/dev/null
cmake --build "$E2E" -j "$(nproc)" --target velloc velloc-preview velloc-quicklook-helper velloc-handoff-probe \
    preview-open-driver velloc-benchmarks test-allocator
ctest --test-dir "$E2E" --output-on-failure -R '^(handoff|allocator)$'
