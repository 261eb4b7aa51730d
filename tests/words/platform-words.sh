#!/usr/bin/env bash
# What a person reads names this computer's own desktop, never another platform's: the report
# and its summary (with the linked-media check) of every sample, the Settings window as text,
# and the report and help pages. Identifiers that files and programs depend on are not read by
# a person and are not looked at here.
#   tests/words/platform-words.sh BUILD_DIR SOURCE_DIR SAMPLES_DIR
set -uo pipefail
BUILD=$1
SOURCE=$2
SAMPLES=$3
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
WORDS=(-e 'this Mac' -e 'on your Mac' -e 'macOS' -e 'Finder' -e 'System Settings' -e 'Quick Look' -e '⌘')

# A missing-media finding is the likeliest place for such a word, so every sample is checked
# where its media is, and once more away from it.
report() {
    local f=$1 key
    key=$(printf '%s' "$f" | sha256sum | cut -c1-16)
    "$BUILD/tools/velloc-report" --run-id W --now 2026-01-01T00:00:00Z --media-check "$f" >"$OUT/$key.json" 2>&1
    "$BUILD/tools/velloc-report" --now 2026-01-01T00:00:00Z --summary --media-check "$f" >"$OUT/$key.txt" 2>&1
    echo "$f" >"$OUT/$key.name"
}
export -f report
export BUILD OUT
if [ -d "$SAMPLES" ]; then
    find "$SAMPLES" -type f -iname '*.aaf' -print0 | xargs -0 -P "$(nproc)" -I{} bash -c 'report "$1"' _ {}
fi
"$BUILD/tools/velloc" --headless --dump-settings >"$OUT/settings.txt" 2>&1
cp "$SOURCE/WebUI/index.html" "$SOURCE/WebUI/help.html" "$SOURCE"/WebUI/report/*.js "$OUT/"

found=0
for file in "$OUT"/*.json "$OUT"/*.txt "$OUT"/*.html "$OUT"/*.js; do
    [ -e "$file" ] || continue
    if hits=$(grep -n "${WORDS[@]}" "$file"); then
        name=$(cat "${file%.*}.name" 2>/dev/null || basename "$file")
        echo "platform-words: $name says:" >&2
        printf '%s\n' "$hits" | cut -c1-300 >&2
        found=1
    fi
done
[ "$found" -eq 0 ] || exit 1
echo "platform-words: passed"
