#!/usr/bin/env bash
# The summary copy of the desktop application end to end: a velloc started without a file is
# handed a sample by a second velloc, given it as a "velloc" URL (a second velloc given a plain
# path is pdf-export.sh's case), the menu's "Copy Report Summary" is chosen through the
# application's actions on the session bus, and the clipboard is read back with the desktop
# backing's own clipboard reader (velloc-clipboard-text). The menu's enabling is read there too.
#
#   tests/e2e/summary-clipboard.sh BUILD_DIR [SAMPLES_DIR]
#
# It needs a display and a session bus: run it under `xvfb-run -a dbus-run-session` (the ctest
# does). It prints "summary-clipboard skipped: ..." and succeeds when a tool or the samples are
# missing.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start summary-clipboard
build=${1:?usage: summary-clipboard.sh BUILD_DIR [SAMPLES_DIR]}
e2e_samples "${2:-}"
e2e_need_tools "libglib2.0-bin, python3, coreutils" gdbus python3 timeout
velloc=$build/tools/velloc
report=$build/tools/velloc-report
clipboard=$build/tools/velloc-clipboard-text
[ -x "$velloc" ] && [ -x "$report" ] && [ -x "$clipboard" ] ||
    skip "velloc, velloc-report or velloc-clipboard-text not built in $build"
e2e_need_display bus
e2e_sample sample multitrack.aaf

e2e_workspace velloc-e2e

app=com.kestrine.velloc
object=/com/kestrine/velloc
actions() {
    timeout 20 gdbus call --session --dest "$app" --object-path "$object" --method "org.gtk.Actions.$1" "${@:2}"
}
# "true" or "false": whether the menu action is enabled now.
enabled() {
    actions Describe "$1" | python3 -c 'import sys; print("true" if sys.stdin.read().startswith("((true") else "false")'
}
# Waits (at most 20 s) until the action's enabling is the one given.
wait_enabled() {
    for _ in $(seq 1 80); do
        [ "$(enabled "$1")" = "$2" ] && return 0
        sleep 0.25
    done
    fail "the action $1 never became enabled=$2"
    return 1
}

# The running velloc, with an empty window.
"$velloc" >"$work/first.log" 2>&1 &
pid=$!
pids+=("$pid")
owned=
for _ in $(seq 1 240); do
    kill -0 "$pid" 2>/dev/null || break
    if timeout 5 gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$app" 2>/dev/null | grep -q true &&
        actions List >/dev/null 2>&1 && [ "$(enabled open)" = true ]; then
        owned=1
        break
    fi
    sleep 0.25
done
[ -n "$owned" ] || {
    echo "FAILED: velloc never offered its menu on the session bus (log: $(tail -5 "$work/first.log"))" >&2
    exit 1
}

# Without a report, the report's commands are off and the others on.
for case in "copy-summary false" "find false" "find-next false" "check-linked-media false" "open true" \
    "help true" "check-for-updates true"; do
    read -r action expected <<<"$case"
    [ "$(enabled "$action")" = "$expected" ] || fail "without a report, $action should have enabled=$expected"
done
# A disabled copy leaves the clipboard alone.
actions Activate copy-summary '[]' '{}' >/dev/null || true
sleep 0.5
if text=$(timeout 20 "$clipboard"); then
    case $text in *"TURNOVER SUMMARY"*) fail "a summary reached the clipboard without a report" ;; esac
fi

# A second velloc hands the sample to the running one, as the preview's URL names it.
encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$sample")
timeout 60 "$velloc" "velloc://open?path=$encoded" >"$work/second.log" 2>&1 ||
    fail "the second velloc ended with status $? (log: $(tail -5 "$work/second.log"))"
for _ in $(seq 1 240); do
    grep -qF "perf report-visible multitrack.aaf" "$work/first.log" && break
    sleep 0.25
done
grep -qF "perf report-visible multitrack.aaf" "$work/first.log" ||
    fail "the running velloc never showed the handed-over file (log: $(tail -5 "$work/first.log"))"

if wait_enabled copy-summary true; then
    [ "$(enabled find)" = true ] || fail "with a report, find should be enabled"
    actions Activate copy-summary '[]' '{}' >/dev/null || fail "activating copy-summary failed"
    text=
    for _ in $(seq 1 40); do
        text=$(timeout 20 "$clipboard" || true)
        case $text in *"AAF TURNOVER SUMMARY"*) break ;; esac
        sleep 0.25
    done
    case $text in
    *"AAF TURNOVER SUMMARY"*)
        # The summary names the file and its sequence as velloc-report reads them.
        sequence=$("$report" "$sample" | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
print(" ".join((r.get("composition") or {}).get("name", "").split()))
')
        case $text in *"File: multitrack.aaf "*) ;; *) fail "the summary lacks the file line: $text" ;; esac
        if [ -n "$sequence" ]; then
            case $text in *"Sequence: $sequence"*) ;; *) fail "the summary lacks \"Sequence: $sequence\": $text" ;; esac
        fi
        ;;
    *) fail "the clipboard holds no turnover summary after the copy: ${text:-nothing}" ;;
    esac
fi

kill -0 "$pid" 2>/dev/null || fail "velloc stopped by itself; it should keep running"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

e2e_finish
