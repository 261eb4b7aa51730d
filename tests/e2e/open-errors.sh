#!/usr/bin/env bash
# The desktop application on files and paths it cannot use, end to end under a virtual
# display: each is told at once, in words, and never left to hang or to a file chooser.
#
#   tests/e2e/open-errors.sh BUILD_DIR
#
# - An export to a folder outside the home folder is refused at once, with a message and a
#   non-zero status, and writes nothing.
# - A folder given as the file is told as a folder, not an AAF file.
# - A file the user may not read (mode 000, owned by another account) is told as a permission
#   error, by name, with no file chooser. Tests run as root here, whom mode 000 does not stop,
#   so velloc then runs under setpriv with an empty capability bounding set (root by id, but
#   without the power to pass over a file's permissions); where that cannot be had, this case
#   is skipped with its reason.
# Every fixture is made here. Run it under `xvfb-run -a dbus-run-session` (the ctest does).
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start open-errors
build=${1:?usage: open-errors.sh BUILD_DIR}
e2e_need_tools "coreutils, x11-utils" timeout xwininfo
velloc=$build/tools/velloc
[ -x "$velloc" ] || skip "velloc not built in $build"
[ -n "${DISPLAY:-}" ] || skip "no display (run under xvfb-run)"

e2e_workspace velloc-open-errors
# An empty file gets a Recovery Report, which the page shows like any report.
: >"$HOME/empty.aaf"

window_titles() {
    xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": .*/\1/p' | sort -u
}

# Whether velloc shows an alert: a window of its own with no title beside the report window.
shows_alert() {
    xwininfo -root -children | grep -q '(has no name): ("velloc" "velloc")'
}

# An export outside the home folder: refused at once with status 2, the status of a run that
# made nothing, in the window and in the headless run alike; nothing written.
mkdir -p "$work/outside"
outside=$work/outside/report.pdf
started=$(date +%s)
status=0
timeout 90 "$velloc" -VellocExportPDFTo "$outside" "$HOME/empty.aaf" >"$work/outside.log" 2>&1 || status=$?
took=$(($(date +%s) - started))
if [ "$status" != 2 ]; then
    fail "an export outside the home folder ended with status $status after ${took}s (log: $(tail -5 "$work/outside.log"))"
fi
headless=0
timeout 90 "$velloc" --headless -VellocExportPDFTo "$outside" "$HOME/empty.aaf" >"$work/outside-headless.log" 2>&1 ||
    headless=$?
[ "$headless" = 2 ] ||
    fail "a headless export outside the home folder ended with status $headless (log: $(tail -5 "$work/outside-headless.log"))"
grep -qF "acceptance: refusing to export to $outside: a PDF is written only inside the home folder $HOME" \
    "$work/outside.log" || fail "the refusal does not say what the rule is: $(tail -5 "$work/outside.log")"
grep -q "app container" "$work/outside.log" && fail "the refusal speaks of an app container"
[ ! -e "$outside" ] || fail "a PDF was written outside the home folder"
echo "export outside the home folder: status $status after ${took}s"

# A folder given as the file.
mkdir -p "$HOME/some-folder.aaf"
if start_and_wait_for "$work/folder.log" "could not open some-folder.aaf: is a folder" \
    "$velloc" "$HOME/some-folder.aaf"; then
    sleep 1
    kill -0 "${pids[-1]}" 2>/dev/null || fail "velloc ended instead of saying the file is a folder"
    shows_alert || fail "no alert says the file is a folder"
    stop_last
fi

# A file the user may not read.
locked=$HOME/locked.aaf
printf 'not for you' >"$locked"
chmod 000 "$locked"
runner=()
reason=""
if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$locked"
    if command -v setpriv >/dev/null && setpriv --bounding-set=-all -- true 2>/dev/null; then
        runner=(setpriv --bounding-set=-all --)
    else
        reason="setpriv (util-linux) cannot drop the capabilities here, and root reads a file of mode 000"
    fi
fi
if [ -z "$reason" ] && "${runner[@]}" cat "$locked" >/dev/null 2>&1; then
    reason="this account reads a file of mode 000 even without its capabilities"
fi
if [ -n "$reason" ]; then
    echo "the unreadable-file case is skipped: $reason"
elif start_and_wait_for "$work/locked.log" "could not open locked.aaf: permission denied" \
    "${runner[@]}" "$velloc" "$locked"; then
    sleep 1
    grep -q "needs your permission" "$work/locked.log" && fail "velloc asked for a permission a chooser cannot grant"
    window_titles | grep -qx "Open" && fail "a file chooser was shown for a file that cannot be read"
    shows_alert || fail "no alert says the file cannot be read"
    stop_last
fi

e2e_finish
