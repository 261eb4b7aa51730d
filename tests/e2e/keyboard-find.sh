#!/usr/bin/env bash
# The report window driven from the keyboard alone, as a user without a mouse has it: Tab
# reaches the page's controls and shows where the focus is with a ring in the page's accent;
# Return on Collapse all collapses every section; find still counts every match of the report,
# the collapsed sections' too, and going to one opens its section and shows it highlighted.
#
#   tests/e2e/keyboard-find.sh BUILD_DIR [SAMPLES_DIR]
#
# It needs a display and a session bus: run it under `xvfb-run -a dbus-run-session` (the ctest
# does). It prints "keyboard-find skipped: ..." and succeeds when a tool or the samples are
# missing. Setting VELLOC_KEEP_SHOTS to a folder keeps its screenshots there, to look at.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start keyboard-find
build=${1:?usage: keyboard-find.sh BUILD_DIR [SAMPLES_DIR]}
e2e_samples "${2:-}"
e2e_need_tools "xdotool, x11-apps, libglib2.0-bin, python3, coreutils" xdotool xwd gdbus python3 timeout
velloc=$build/tools/velloc
[ -x "$velloc" ] || skip "velloc not built in $build"
e2e_need_display bus
e2e_sample file PT_Fades.aaf

e2e_workspace velloc-keys
[ -n "${VELLOC_KEEP_SHOTS:-}" ] && trap 'cp "$log" "$VELLOC_KEEP_SHOTS/" 2>/dev/null; e2e_cleanup' EXIT
mkdir -p "$XDG_CONFIG_HOME/velloc"
cat >"$XDG_CONFIG_HOME/velloc/settings.json" <<'EOF'
{"sectionOrder": ["overview", "tracks", "source-files", "clip-events", "linked-media", "markers", "warnings"],
 "hiddenSections": []}
EOF

log=$work/velloc.log
start_and_wait_for "$log" "perf report-visible" "$velloc" "$file" || e2e_finish
pid=${pids[-1]}
window=$(timeout 20 xdotool search --sync --pid "$pid" --name Velloc | tail -1)
e2e_focus "$window" || fail "the window never took the keyboard focus"
sleep 1

# How many of the window's pixels are of (nearly) one colour: the page's accent (#2f5fb3, the light
# scheme's), or the find match's highlight (#ffd23f). The screenshot is kept as $work/NAME.xwd.
accent=2f5fb3
highlight=ffd23f
pixels() {
    xwd -silent -id "$window" >"$work/$1.xwd"
    if [ -n "${VELLOC_KEEP_SHOTS:-}" ]; then cp "$work/$1.xwd" "$VELLOC_KEEP_SHOTS/"; fi
    python3 "$(dirname "$0")/helpers/colour-pixels.py" "$work/$1.xwd" "$2"
}

# Waits until the window shows the same picture twice in a row: a key reaches the page apart
# from the scripts the window runs there, and what it does must be on screen before the next step.
settle() {
    local last="" now
    for _ in $(seq 1 20); do
        sleep 0.5
        now=$(xwd -silent -id "$window" | md5sum)
        [ "$now" = "$last" ] && return 0
        last=$now
    done
}

# The count the window showed for the last query typed: "perf find-count total=N".
last_total() {
    sed -n 's/.*perf find-count total=\([0-9]*\).*/\1/p' "$log" | tail -1
}

counts_before=0
find_query() {
    counts_before=$(grep -c "perf find-count" "$log" || true)
    timeout 20 gdbus call --session --dest com.kestrine.velloc --object-path /com/kestrine/velloc \
        --method org.gtk.Actions.Activate find '[]' '{}' >/dev/null || fail "the find action could not be reached"
    sleep 0.5
    xdotool key --window "$window" ctrl+a
    xdotool type --window "$window" --delay 30 "$1"
    for _ in $(seq 1 40); do
        [ "$(grep -c "perf find-count" "$log" || true)" -gt "$counts_before" ] && break
        sleep 0.25
    done
    settle
}

# 1. Tab reaches the page's first control (on this sample the banner's link) and shows a ring
# in the accent around it.
before=$(pixels before-tab $accent)
xdotool key --window "$window" Tab
settle
after=$(pixels after-tab $accent)
[ "$after" -ge $((before + 40)) ] ||
    fail "no focus ring after Tab: $before accent pixels before, $after after"

# 2. The next Tab reaches Collapse all, and Return presses it.
xdotool key --window "$window" Tab
settle
xdotool key --window "$window" Return
settle

# 3. With every section collapsed, find counts every match of the report (the source names and
# recorded locations and the findings' sources), and each step shows its match highlighted on
# screen: a match in a collapsed section opens it.
find_query 1000hz
collapsed=$(last_total)
[ -n "$collapsed" ] && [ "$collapsed" -ge 2 ] ||
    fail "find counted ${collapsed:-nothing} for 1000hz with every section collapsed"
for step in $(seq 1 "${collapsed:-0}"); do
    [ "$(pixels step-$step $highlight)" -ge 20 ] || fail "match $step of $collapsed is not shown highlighted"
    xdotool key --window "$window" Return
    settle
done

e2e_finish
