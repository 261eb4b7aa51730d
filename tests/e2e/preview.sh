#!/usr/bin/env bash
# The preview window end to end: velloc-preview shows a sample's report in the real web engine,
# and its "Open in Velloc" starts velloc on the same file.
#
#   tests/e2e/preview.sh BUILD_DIR OPEN_DRIVER [SAMPLES_DIR]
#
# OPEN_DRIVER is the test program that opens the preview window and follows the page's
# "Open in Velloc" link once the report is shown. It needs a display and a session bus: run it
# under `xvfb-run -a dbus-run-session` (the ctest does). It prints "preview-window skipped: ..."
# and succeeds when a tool or the samples are missing.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start preview-window
build=${1:?usage: preview.sh BUILD_DIR OPEN_DRIVER [SAMPLES_DIR]}
driver=${2:?usage: preview.sh BUILD_DIR OPEN_DRIVER [SAMPLES_DIR]}
e2e_samples "${3:-}"
e2e_need_tools "python3, coreutils" python3 timeout
preview=$build/tools/velloc-preview
velloc=$build/tools/velloc
report=$build/tools/velloc-report
[ -x "$preview" ] && [ -x "$velloc" ] && [ -x "$report" ] && [ -x "$driver" ] ||
    skip "velloc-preview, velloc, velloc-report or the open driver not built in $build"
[ -n "${DISPLAY:-}" ] || skip "no display (run under xvfb-run)"
[ -n "$samples" ] && [ -d "$samples" ] || skip "no samples (set VELLOC_SAMPLES)"
multitrack=$(find "$samples" -name multitrack.aaf -print -quit)
oneclip=$(find "$samples" -name one_audio_clip.aaf -print -quit)
[ -n "$multitrack" ] && [ -n "$oneclip" ] || skip "the samples multitrack.aaf and one_audio_clip.aaf are not in $samples"

# The settings (hand-off switch, linked-media scope) and the desktop's handlers come from the
# private home.
e2e_workspace velloc-preview-e2e

# The page's visible text of a dump: the lines between "page:" and "statements:".
page_text() {
    python3 -c '
import sys
text = sys.stdin.read()
start = text.find("page:\n")
end = text.find("\nstatements:\n")
print(text[start + 6:end] if start >= 0 and end > start else "")
'
}

# Whether the text holds the line-free text, ignoring how the engine broke lines and cells.
holds() {
    python3 -c '
import sys
squeeze = lambda s: " ".join(s.split())
sys.exit(0 if squeeze(sys.argv[1]) in squeeze(sys.stdin.read()) else 1)
' "$1"
}

# The file name and the first named track from velloc-report's JSON.
expected_texts() {
    "$report" "$1" | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
print(r["input"]["basename"])
print(next((t["name"] for t in r["tracks"] if t.get("name")), ""))
'
}

# The dump of the window: the rendered page shows the file name, a track, the hand-off link,
# and the check's result reaches the page.
mkdir -p "$work/files"
odd="$work/files/it's \"quoted\" <b>&amp; é.aaf"
cp "$oneclip" "$odd"
head -c 30000 "$multitrack" >"$work/files/damaged.aaf"
for file in "$multitrack" "$oneclip" "$odd"; do
    name=$(basename "$file")
    out=$work/dump.out
    if ! timeout 120 "$preview" --dump "$file" >"$out" 2>"$work/dump.err"; then
        fail "velloc-preview --dump $name ended with an error (log: $(tail -5 "$work/dump.err"))"
        continue
    fi
    page=$(page_text <"$out")
    mapfile -t texts < <(expected_texts "$file")
    for text in "${texts[@]}" "Open in Velloc"; do
        [ -z "$text" ] || holds "$text" <<<"$page" || fail "$name: the window's page lacks \"$text\""
    done
    grep -q '^window.applyMediaCheck && window.applyMediaCheck(' "$out" ||
        fail "$name: the media check's result never reached the page"
done
# A name that is not UTF-8: the report shows it with U+FFFD in place of the byte that is not.
notutf8="$work/files/take"$'\xff'".aaf"
cp "$oneclip" "$notutf8"
if timeout 120 "$preview" --dump "$notutf8" >"$work/notutf8.out" 2>"$work/notutf8.err"; then
    holds "take"$'\xef\xbf\xbd'".aaf" < <(page_text <"$work/notutf8.out") ||
        fail "a name that is not UTF-8: the window's page lacks the name with U+FFFD"
else
    fail "a name that is not UTF-8 ended with status $? (log: $(tail -3 "$work/notutf8.err"))"
fi
if timeout 120 "$preview" --dump "$work/files/damaged.aaf" >"$work/damaged.out" 2>"$work/damaged.err"; then
    page=$(page_text <"$work/damaged.out")
    for text in "damaged.aaf" "Recovery Report"; do
        holds "$text" <<<"$page" || fail "damaged.aaf: the window's page lacks \"$text\""
    done
else
    fail "velloc-preview --dump damaged.aaf ended with an error (log: $(tail -5 "$work/damaged.err"))"
fi

# Open in Velloc: the window's link starts velloc on the same file, which shows its report.
log=$work/open.log
"$driver" "$build/tools" "$build/tools" "$multitrack" >"$log" 2>&1 &
pids+=($!)
driver_pid=$!
opened=no
for _ in $(seq 1 480); do
    if grep -qF "velloc[webview] info: perf report-visible multitrack.aaf" "$log"; then
        opened=yes
        break
    fi
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.25
done
grep -qF "driver: followed Open in Velloc" "$log" || fail "the preview's page had no Open in Velloc link to follow"
[ "$opened" = yes ] || fail "velloc never showed multitrack.aaf after Open in Velloc (log: $(tail -8 "$log"))"
grep -qF "velloc[quicklook] info: perf report-visible multitrack.aaf request=" "$log" ||
    fail "the preview never showed multitrack.aaf"
# velloc runs on as the driver's child (or its opener's): end it, then the driver.
for child in $(ps -o pid= --ppid "$driver_pid" 2>/dev/null); do kill "$child" 2>/dev/null || true; done
kill "$driver_pid" 2>/dev/null || true
wait "$driver_pid" 2>/dev/null || true

# Close: the window, named on the accessibility bus by its title ("FILE — Velloc Preview", what a
# screen reader announces) and showing the file's name, has a Close button that, pressed over the
# bus as the close helper presses it, ends the preview.
atspi_python=$(e2e_atspi_python) || true
if [ -z "$atspi_python" ]; then
    echo "preview-window: the Close case is skipped: no python3 with AT-SPI (python3-gi, gir1.2-atspi-2.0)"
else
    log=$work/close.log
    "$preview" "$multitrack" >"$log" 2>&1 &
    pids+=($!)
    preview_pid=$!
    for _ in $(seq 1 480); do
        if grep -qF "perf report-visible multitrack.aaf" "$log"; then break; fi
        kill -0 "$preview_pid" 2>/dev/null || break
        sleep 0.25
    done
    "$atspi_python" -W ignore -c '
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

pid, name = int(sys.argv[1]), sys.argv[2]

def close_button():
    desktop = Atspi.get_desktop(0)
    for i in range(min(desktop.get_child_count(), 64)):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(min(app.get_child_count(), 16)):
            window = app.get_child_at_index(j)
            if window is None or window.get_name() != name + " \u2014 Velloc Preview":
                continue
            stack, seen, button, named = [window], 0, None, False
            while stack and seen < 2000:
                node = stack.pop()
                seen += 1
                named = named or node.get_name() == name
                if node.get_role() == Atspi.Role.PUSH_BUTTON and node.get_name() == "Close":
                    button = node
                for k in range(min(node.get_child_count(), 256)):
                    child = node.get_child_at_index(k)
                    if child is not None:
                        stack.append(child)
            if button is not None and named:
                return button
    return None

for _ in range(120):
    button = close_button()
    if button is not None:
        break
    time.sleep(0.25)
else:
    sys.exit("no window named " + name + " \u2014 Velloc Preview, showing it and holding a Close button")
sys.exit(0 if button.get_n_actions() > 0 and button.do_action(0) else "the Close button did not act")
' "$preview_pid" multitrack.aaf || fail "the preview's Close button could not be pressed (log: $(tail -5 "$log"))"
    for _ in $(seq 1 80); do
        kill -0 "$preview_pid" 2>/dev/null || break
        sleep 0.25
    done
    if kill -0 "$preview_pid" 2>/dev/null; then
        fail "the preview kept running after its Close button was pressed"
    else
        status=0
        wait "$preview_pid" || status=$?
        [ "$status" = 0 ] || fail "the preview ended with status $status after Close"
    fi
fi

e2e_finish
