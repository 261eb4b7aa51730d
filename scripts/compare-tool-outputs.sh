#!/usr/bin/env bash
# Runs two builds of the corvane tool over every sample file and reports any
# output that differs. Only inspect's parse_duration_ms is allowed to change.
# Where velloc-report stands beside each corvane tool, its report, summary and
# media check (with a fixed run id and time) are compared too.
#   scripts/compare-tool-outputs.sh OLD_CORVANE NEW_CORVANE [SAMPLES_DIR]
set -uo pipefail
OLD=$1
NEW=$2
SAMPLES=${3:-$(cd "$(dirname "$0")/.." && pwd)/../shared/samples/aaf}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

run() { # tool outdir sample
  local tool=$1 dir=$2 f=$3 key
  key=$(printf '%s' "$f" | sha256sum | cut -c1-16)
  "$tool" cfb "$f" >"$dir/$key.cfb" 2>&1
  echo "status $?" >>"$dir/$key.cfb"
  "$tool" props "$f" / >"$dir/$key.props" 2>&1
  "$tool" props "$f" /Header-2 >>"$dir/$key.props" 2>&1
  "$tool" mobs "$f" >"$dir/$key.mobs" 2>&1
  "$tool" walk "$f" 2>&1 | sed -E "$TIMING" >"$dir/$key.walk"
  "$tool" inspect "$f" 2>&1 | sed -E "$TIMING" >"$dir/$key.inspect"
  local report
  report="$(dirname "$tool")/velloc-report"
  if [ -x "$report" ]; then
    "$report" --run-id R --now 2026-01-01T00:00:00Z "$f" 2>&1 | sed -E "$TIMING" >"$dir/$key.report"
    "$report" --run-id R --now 2026-01-01T00:00:00Z --media-check "$f" 2>&1 | sed -E "$TIMING" >"$dir/$key.media"
    TZ=UTC "$report" --now 2026-01-01T00:00:00Z --prepared-by P --summary "$f" >"$dir/$key.summary" 2>&1
    TZ=UTC "$report" --now 2026-01-01T00:00:00Z --prepared-by P --summary --media-check "$f" \
      >"$dir/$key.summarymedia" 2>&1
  fi
  echo "$f" >"$dir/$key.name"
}

# The parse time is the one figure that may change between runs; the engine
# revision names the build's own source revision.
export TIMING='s/"parse_duration_ms": ?[0-9.eE+-]+/"parse_duration_ms":X/; s/"engine_revision":"[^"]*"/"engine_revision":X/g'
export -f run
export OLD NEW OUT
mkdir -p "$OUT/old" "$OUT/new"
for t in catalog registry enums extenums classes; do
  "$OLD" tables "$t" >"$OUT/old/tables-$t" 2>&1
  "$NEW" tables "$t" >"$OUT/new/tables-$t" 2>&1
done
count=$(find "$SAMPLES" -type f -iname '*.aaf' | wc -l)
find "$SAMPLES" -type f -iname '*.aaf' -print0 |
  xargs -0 -P "$(nproc)" -I{} bash -c 'run "$OLD" "$OUT/old" "$1"; run "$NEW" "$OUT/new" "$1"' _ {}

differ=0
for a in "$OUT"/old/*; do
  b="$OUT/new/$(basename "$a")"
  if ! cmp -s "$a" "$b"; then
    differ=$((differ + 1))
    name=$(cat "${a%.*}.name" 2>/dev/null || basename "$a")
    echo "differs: $(basename "$a" | sed 's/.*\.//') $name"
  fi
done
echo "$count samples compared, $differ outputs differ"
[ "$differ" -eq 0 ]
