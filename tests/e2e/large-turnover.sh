#!/usr/bin/env bash
# A large turnover end to end: how fast the window shows the report of a generated turnover
# (64,000 clips unless VELLOC_LARGE_CLIPS says otherwise), how fast find counts each keystroke
# with Clip Events shown, and how fast and how small the preview of it is.
#
#   tests/e2e/large-turnover.sh BUILD_DIR
#
# It prints the figures it measured ("figure: ..." lines). The thresholds it checks are the
# targets with generous slack, so that a slow shared machine does not fail it; the figures are
# what to compare with the targets (render 0.3 s, every clip in the page soon after, a count 0.5 s after a keystroke, the preview
# 5 s and 1 GB). It needs a display and a session bus: run it under
# `xvfb-run -a dbus-run-session`. It prints "large-turnover skipped: ..." and succeeds when a
# tool is missing, and unless VELLOC_E2E_LARGE=1 asks for the measurement: it takes minutes
# and its figures depend on the machine, so the regular test run leaves it out.
set -euo pipefail
if [ "${VELLOC_E2E_LARGE:-}" != 1 ]; then
    echo "large-turnover skipped: set VELLOC_E2E_LARGE=1 to measure"
    exit 0
fi

source "$(dirname "$0")/lib.sh"
e2e_start large-turnover
build=${1:?usage: large-turnover.sh BUILD_DIR}
e2e_need_tools "xdotool, libglib2.0-bin, python3, coreutils" xdotool gdbus python3 timeout
velloc=$build/tools/velloc
preview=$build/tools/velloc-preview
writer=$build/tools/velloc-write-turnover
[ -x "$velloc" ] && [ -x "$preview" ] && [ -x "$writer" ] ||
    skip "velloc, velloc-preview or velloc-write-turnover not built in $build"
e2e_need_display bus
clips=${VELLOC_LARGE_CLIPS:-64000}

# Slack over the targets: a shared two-core machine is slower than the one the targets are for.
render_limit_ms=${VELLOC_RENDER_LIMIT_MS:-3000}
count_limit_ms=${VELLOC_COUNT_LIMIT_MS:-2500}
preview_limit_s=${VELLOC_PREVIEW_LIMIT_S:-20}
memory_limit_mb=1024

e2e_workspace velloc-large-e2e
turnover=$work/turnover-$clips.aaf
"$writer" "$clips" "$turnover" || { echo "FAILED: velloc-write-turnover $clips" >&2; exit 1; }

settings_file=$XDG_CONFIG_HOME/velloc/settings.json
write_settings() {
    mkdir -p "$(dirname "$settings_file")"
    printf '{"sectionOrder":["overview","tracks","source-files","clip-events","linked-media","markers","warnings"],"hiddenSections":%s}\n' \
        "$1" >"$settings_file"
}

# The render time of the log's report: "perf stages NAME request=N ... | render X ms".
render_ms() {
    sed -n 's/.*perf stages .* | render \([0-9.]*\) ms.*/\1/p' "$1" | tail -1
}

# Runs velloc on the turnover until its report is shown (a long one may take two minutes on a
# loaded machine); sets $pid. The window's log is $1.
start_velloc() {
    wait_seconds=120 start_and_wait_for "$1" "perf report-visible" "$velloc" "$turnover"
    local started=$?
    pid=${pids[-1]}
    return $started
}

# Waits until the window has all the clips of a long report (they follow the report in parts)
# and prints how long after the render began that was.
wait_clips() {
    local log=$1 label=$2
    for _ in $(seq 1 120); do
        grep -q "perf clips-complete" "$log" && break
        sleep 0.25
    done
    local ms
    ms=$(sed -n 's/.*perf clips-complete .* after \([0-9.]*\) ms.*/\1/p' "$log" | tail -1)
    [ -n "$ms" ] || { fail "the clips never all reached the page ($label)"; return 1; }
    echo "figure: every clip in the page, $label: $ms ms after the render began"
}

stop_velloc() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# 1. The window with Clip Events hidden, as a new user has it.
write_settings '["clip-events"]'
if start_velloc "$work/hidden.log"; then
    ms=$(render_ms "$work/hidden.log")
    echo "figure: window render, $clips clips, Clip Events hidden: $ms ms"
    python3 -c "import sys; sys.exit(0 if float('$ms') < $render_limit_ms else 1)" ||
        fail "the render took $ms ms (limit $render_limit_ms ms with slack)"
    wait_clips "$work/hidden.log" "Clip Events hidden"
    stop_velloc
fi

# 2. The window with Clip Events shown: its render, then find, a keystroke at a time.
write_settings '[]'
app=com.kestrine.velloc
object=/com/kestrine/velloc
if start_velloc "$work/shown.log"; then
    ms=$(render_ms "$work/shown.log")
    echo "figure: window render, $clips clips, Clip Events shown: $ms ms"
    python3 -c "import sys; sys.exit(0 if float('$ms') < $render_limit_ms else 1)" ||
        fail "the render with Clip Events took $ms ms (limit $render_limit_ms ms with slack)"
    wait_clips "$work/shown.log" "Clip Events shown"
    window=$(timeout 20 xdotool search --sync --pid "$pid" --name Velloc | tail -1)
    e2e_focus "$window" || fail "the window never took the keyboard focus"
    timeout 20 gdbus call --session --dest "$app" --object-path "$object" \
        --method org.gtk.Actions.Activate find '[]' '{}' >/dev/null || fail "the find action could not be reached"
    sleep 1
    # Keystrokes, each with whether it leaves a query to count: "0" matches over a million
    # times, "Z" only in the sources' rates, the rest narrow a query down; emptying the field
    # counts nothing.
    # The page is scrolled between keystrokes, and must keep scrolling while counts are taken.
    xdotool mousemove --window "$window" 400 500 >/dev/null 2>&1 || true
    keys=(0:yes BackSpace:no Z:yes BackSpace:no s:yes o:yes u:yes r:yes c:yes e:yes space:yes 1:yes)
    for entry in "${keys[@]}"; do
        key=${entry%%:*}
        before=$(grep -c "perf find-count" "$work/shown.log" || true)
        xdotool key --window "$window" "$key"
        xdotool click --repeat 3 5 >/dev/null 2>&1 || true
        [ "${entry#*:}" = yes ] || { sleep 0.5; continue; }
        for _ in $(seq 1 40); do
            [ "$(grep -c "perf find-count" "$work/shown.log" || true)" -gt "$before" ] && break
            sleep 0.25
        done
        [ "$(grep -c "perf find-count" "$work/shown.log" || true)" -gt "$before" ] ||
            fail "no count appeared after the key $key"
    done
    grep "perf find-count" "$work/shown.log" | sed 's/.*perf find-count /figure: find count, Clip Events shown: /'
    slowest=$(sed -n 's/.*perf find-count .*since typing \([0-9.]*\) ms.*/\1/p' "$work/shown.log" | sort -n | tail -1)
    [ -n "$slowest" ] || fail "no count was measured from a keystroke"
    if [ -n "$slowest" ]; then
        echo "figure: slowest count after a keystroke: $slowest ms (0.12 s of it is the typing pause)"
        python3 -c "import sys; sys.exit(0 if float('$slowest') < $count_limit_ms else 1)" ||
            fail "a count came $slowest ms after its keystroke (limit $count_limit_ms ms with slack)"
    fi
    stop_velloc
fi

# 3. The preview with the user's layout (Clip Events hidden): the time until its report is
# shown, and the largest process of its tree while it runs (the web engine's among them).
write_settings '["clip-events"]'
timeout 300 "$preview" --dump "$turnover" >"$work/preview.out" 2>"$work/preview.err" &
preview_pid=$!
pids+=("$preview_pid")
read -r shown_s peak_mb < <(python3 - "$preview_pid" "$work/preview.err" <<'EOF'
import os, sys, time
root, log = int(sys.argv[1]), sys.argv[2]
start = time.monotonic()
def tree(pid):
    out = [pid]
    try:
        for t in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{t}/children") as f:
                for c in f.read().split():
                    out += tree(int(c))
    except OSError:
        pass
    return out
def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
peak, shown = 0, -1.0
while alive(root):
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
    if shown < 0:
        try:
            with open(log, errors="replace") as f:
                if "perf report-visible" in f.read():
                    shown = time.monotonic() - start
        except OSError:
            pass
    time.sleep(0.05)
print(f"{shown:.2f} {peak // 1024}")
EOF
)
wait "$preview_pid" && status=0 || status=$?
echo "figure: preview, $clips clips, report shown after $shown_s s, largest process $peak_mb MB"
[ "$status" = 0 ] || fail "velloc-preview --dump ended with status $status (log: $(tail -5 "$work/preview.err"))"
if python3 -c "import sys; sys.exit(0 if float('$shown_s') >= 0 else 1)"; then
    python3 -c "import sys; sys.exit(0 if float('$shown_s') < $preview_limit_s else 1)" ||
        fail "the preview showed its report after $shown_s s (limit $preview_limit_s s with slack)"
else
    fail "the preview never showed its report (log: $(tail -5 "$work/preview.err"))"
fi
[ "$peak_mb" -lt "$memory_limit_mb" ] || fail "a process of the preview reached $peak_mb MB"

e2e_finish
