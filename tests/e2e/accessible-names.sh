#!/usr/bin/env bash
# What a screen reader reads in each window: the report window with its find bar open, the
# Settings and Help windows opened from it by their keys, and the preview, each walked over the
# accessibility bus (AT-SPI). Every control it reaches has a name that says what it does, never
# a class's or an icon's name; the find bar's controls have the names it is known by. The walk
# is in tests/e2e/helpers/accessible-names.py.
#
#   tests/e2e/accessible-names.sh BUILD_DIR
#
# It needs a display and a session bus: run it under `xvfb-run -a dbus-run-session` (the ctest
# does). It prints "accessible-names skipped: ..." and succeeds when a tool is missing.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start accessible-names
build=${1:?usage: accessible-names.sh BUILD_DIR}
e2e_need_tools "xdotool" xdotool
velloc=$build/tools/velloc
preview=$build/tools/velloc-preview
walk=$(dirname "$0")/helpers/accessible-names.py
[ -x "$velloc" ] && [ -x "$preview" ] || skip "velloc or velloc-preview not built in $build"
e2e_need_display bus
python=$(e2e_atspi_python) || skip "no python3 with AT-SPI (python3-gi, gir1.2-atspi-2.0)"

e2e_workspace velloc-accessible-names
# An empty file gets a Recovery Report: a report window with a page, whatever the samples.
: >"$HOME/empty.aaf"

# Walks the windows of PID titled TITLE (a regular expression); WHAT names them in a failure.
names_in() {
    local pid=$1 title=$2 what=$3 problems
    shift 3
    problems=$("$python" -W ignore "$walk" "$pid" "$title" "$@") ||
        fail "$what: $(head -12 <<<"$problems")"
}

"$velloc" "$HOME/empty.aaf" >"$work/velloc.log" 2>&1 &
pid=$!
pids+=("$pid")
e2e_wait_report_visible "$work/velloc.log" "$pid" empty.aaf || true
report=$(e2e_window_id 'empty\.aaf') ||
    { echo "FAILED: no report window on screen (log: $(tail -5 "$work/velloc.log"))" >&2; exit 1; }

# The report window, its find bar open.
e2e_press "$report" ctrl+f
sleep 0.5
names_in "$pid" 'empty\.aaf' "the report window" "push button=Close find bar" "entry=Find in report" \
    "push button=Find Previous" "push button=Find Next"
e2e_press "$report" Escape

# Settings and Help, each opened by its key and closed again.
for case in "ctrl+comma Velloc Settings" "F1 Velloc Help"; do
    read -r opener title <<<"$case"
    e2e_press "$report" "$opener"
    if window=$(e2e_window_id "$title"); then
        sleep 1
        names_in "$pid" "$title" "the $title window"
        e2e_press "$window" Escape
    else
        fail "$opener in the report window showed no \"$title\" window"
    fi
done

# The preview, a program of its own.
"$preview" "$HOME/empty.aaf" >"$work/preview.log" 2>&1 &
preview_pid=$!
pids+=("$preview_pid")
if e2e_window_id 'empty\.aaf — Velloc Preview' >/dev/null; then
    sleep 1
    names_in "$preview_pid" '.*' "the preview" "push button=Close"
else
    fail "the preview showed no window (log: $(tail -3 "$work/preview.log"))"
fi

e2e_finish
