# The set-up the end-to-end scripts share. Source it after `set -euo pipefail`, then:
#   e2e_start NAME             names the test in its skip and result lines
#   e2e_samples DIR            sets $samples to DIR, or to $VELLOC_SAMPLES when DIR is not a folder
#   e2e_need_tools HINT TOOL…  skips unless every TOOL is on the PATH (HINT names the packages)
#   e2e_workspace PREFIX       a private work folder ($work) and home, removed at exit together
#                              with every process whose id was added to $pids
#   e2e_need_display [bus]     skips without a display (with "bus", without a session bus too)
#   e2e_sample VAR NAME        sets VAR to the path of the sample NAME in $samples; skips when
#                              there are no samples or NAME is not among them
#   e2e_focus WINDOW           gives the X window WINDOW the keyboard focus and waits (up to 5 s)
#                              until it has it; fails when it never does
#   fail TEXT                  counts a failed case; e2e_finish reports the count and exits
# skip TEXT prints "NAME skipped: TEXT" and succeeds, so a machine without a display, a tool or
# the samples passes the test as skipped (ctest matches that line).

e2e_name=e2e

e2e_start() {
    e2e_name=$1
}

skip() {
    echo "$e2e_name skipped: $*"
    exit 0
}

e2e_samples() {
    samples=${1:-}
    if [ -z "$samples" ] || [ ! -d "$samples" ]; then samples=${VELLOC_SAMPLES:-}; fi
}

e2e_need_tools() {
    local hint=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool not installed ($hint)"
    done
}

e2e_need_display() {
    [ -n "${DISPLAY:-}" ] || skip "no display (run under xvfb-run)"
    if [ "${1:-}" = bus ]; then
        [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || skip "no session bus (run under dbus-run-session)"
    fi
}

e2e_sample() {
    local found
    [ -n "$samples" ] && [ -d "$samples" ] || skip "no samples (set VELLOC_SAMPLES)"
    found=$(find "$samples" -name "$2" -print -quit)
    [ -n "$found" ] || skip "the sample $2 is not in $samples"
    printf -v "$1" '%s' "$found"
}

# A window manager makes a window active; without one (a bare Xvfb) the focus is set directly.
e2e_focus() {
    local window=$1
    for _ in $(seq 1 20); do
        xdotool windowactivate "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && return 0
        sleep 0.25
    done
    return 1
}

# The id of the window titled exactly TITLE, a regular expression (waits up to 30 s for it to be shown).
e2e_window_id() {
    local id
    for _ in $(seq 1 120); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.25
    done
    return 1
}

# Gives WINDOW the keyboard focus (waiting up to 5 s until it has it) and types the keys there.
e2e_press() {
    local window=$1
    shift
    e2e_focus "$window" || true
    sleep 0.3
    xdotool key --clearmodifiers "$@"
    sleep 0.5
}

# Prints the python3 that can read the accessibility bus (python3-gi with AT-SPI); fails when none can.
e2e_atspi_python() {
    local candidate
    for candidate in python3 /usr/bin/python3; do
        if "$candidate" -c "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi" \
            2>/dev/null; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

# Waits up to 60 s for the program PID, logging to LOG, to say it shows the report of FILE (a name);
# fails when it never does or ends first.
e2e_wait_report_visible() {
    local log=$1 pid=$2 name=$3
    for _ in $(seq 1 240); do
        grep -qF "perf report-visible $name" "$log" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.25
    done
    grep -qF "perf report-visible $name" "$log"
}

pids=()
e2e_cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# A home of its own: the settings, the desktop's handlers and every file a program writes
# stay inside it.
e2e_workspace() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
    trap e2e_cleanup EXIT
    export HOME=$work/home
    export XDG_CONFIG_HOME=$HOME/.config
    export XDG_DATA_HOME=$HOME/.local/share
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Starts a command in the background and waits (at most $wait_seconds, a minute unless the
# test says otherwise) for a line in its log; fails when the line never comes or the command
# ends first.
wait_seconds=60
start_and_wait_for() {
    local log=$1 line=$2
    shift 2
    "$@" >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 $((wait_seconds * 4))); do
        if grep -qF "$line" "$log"; then return 0; fi
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.25
    done
    fail "$* never logged: $line (log: $(tail -5 "$log"))"
    return 1
}

# Stops the command started last.
stop_last() {
    local pid=${pids[-1]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_finish() {
    if [ "$failures" != 0 ]; then
        echo "$e2e_name: $failures failure(s)"
        exit 1
    fi
    echo "$e2e_name: all cases passed"
}
