#!/usr/bin/env bash
# The desktop program started where there is no display: one line that says so and names what
# runs without one, exit status 2, and no toolkit warning. And the engine revision text written
# at build time lies beside the report page, where reports read it.
#   tests/desktop/no-display.sh BUILD_DIR SAMPLES_DIR
set -uo pipefail
BUILD=$1
SAMPLES=$2
fail() { echo "no-display: $*" >&2; exit 1; }

sample=$(find "$SAMPLES" -name MC_Fades.aaf -print -quit 2>/dev/null)
[ -n "$sample" ] || sample=/nonexistent.aaf
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY "$BUILD/tools/velloc" "$sample" >/dev/null 2>"$err"
status=$?
[ "$status" -eq 2 ] || fail "exit status $status, expected 2; stderr: $(cat "$err")"
[ "$(wc -l <"$err")" -eq 1 ] || fail "expected one line on stderr, got: $(cat "$err")"
grep -q "^velloc: no display" "$err" || fail "the line does not say there is no display: $(cat "$err")"
grep -q "velloc-report" "$err" || fail "the line does not name velloc-report: $(cat "$err")"

revision="$BUILD/tools/WebUI/corvane-revision.txt"
[ -s "$revision" ] || fail "no engine revision beside the report page ($revision)"
grep -Eq '^corvane [0-9]+\.[0-9]+\.[0-9]+( \([0-9a-f]+\))?$' "$revision" ||
    fail "unexpected engine revision text: $(cat "$revision")"
echo "no-display: passed"
