#!/usr/bin/env bash
# The preview's hand-off end to end: the preview window, the application and the close helper
# as three processes on one virtual display, one private session bus and its accessibility bus.
#
#   tests/e2e/handoff.sh BUILD_DIR OPEN_DRIVER [SAMPLES_DIR]
#
# OPEN_DRIVER is the preview window program of tests/e2e/PreviewOpenDriver.cpp: the preview's
# own window, which follows its page's "Open in Velloc" link once the report is shown. The
# helper accepts a preview only from the program named velloc-preview beside itself, and the
# application only from velloc beside itself, so the test lays out a program folder of its own:
# a copy of the helper, with velloc-preview naming the driver and velloc naming the built
# application. Trust is decided there by the same rule as in an installed folder.
#
# One line per row; the exit status is 0 only when every row holds. It needs a display and a
# session bus: run it under `xvfb-run -a dbus-run-session` (the ctest does). It prints
# "handoff skipped: ..." and succeeds when a tool, a program or the samples are missing.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start handoff
build=${1:?usage: handoff.sh BUILD_DIR OPEN_DRIVER [SAMPLES_DIR]}
driver=${2:?usage: handoff.sh BUILD_DIR OPEN_DRIVER [SAMPLES_DIR]}
e2e_samples "${3:-}"
e2e_need_tools coreutils timeout
launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || skip "the accessibility bus launcher is not installed (at-spi2-core)"
velloc=$build/tools/velloc
helper=$build/tools/velloc-quicklook-helper
probe=$build/tools/velloc-handoff-probe
viewer=$build/tools/velloc-preview
for program in "$velloc" "$helper" "$probe" "$viewer" "$driver"; do
    [ -x "$program" ] || skip "$(basename "$program") not built in $build"
done
[ -n "${DISPLAY:-}" ] || skip "no display (run under xvfb-run)"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || skip "no session bus (run under dbus-run-session)"
[ -n "$samples" ] && [ -d "$samples" ] || skip "no samples (set VELLOC_SAMPLES)"
multitrack=$(find "$samples" -name multitrack.aaf -print -quit)
oneclip=$(find "$samples" -name one_audio_clip.aaf -print -quit)
[ -n "$multitrack" ] && [ -n "$oneclip" ] ||
    skip "the samples multitrack.aaf and one_audio_clip.aaf are not in $samples"

e2e_workspace velloc-handoff
mkdir -p "$XDG_CONFIG_HOME/velloc/defaults"

programs=$work/programs
mkdir -p "$programs"
cp "$helper" "$programs/velloc-quicklook-helper"
ln -s "$(readlink -f "$driver")" "$programs/velloc-preview"
ln -s "$(readlink -f "$velloc")" "$programs/velloc"

# The desktop hands velloc:// URLs to the application through its URL-scheme entry and
# xdg-open; this test's session has no desktop entries, so an xdg-open of its own routes them
# to the program folder's velloc (and nothing else), as the entry would, and returns at once.
mkdir -p "$work/bin"
printf '#!/bin/sh\ncase "$1" in velloc://*) "%s" "$1" & exit 0 ;; esac\nexit 3\n' "$programs/velloc" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

"$launcher" --launch-immediately >"$work/a11y.log" 2>&1 &
pids=($!)

failures=0
pass() { echo "ok: $1"; }
fail() {
    echo "FAILED: $1${2:+ ($2)}"
    failures=$((failures + 1))
}

switch() {
    printf '{"quickLookAutoClose.enabled": %s}\n' "$1" \
        >"$XDG_CONFIG_HOME/velloc/defaults/K4TQ2WN8RD.com.kestrine.velloc.json"
}

# Waits up to $2 seconds for the fixed text $1 in the file $3.
wait_for() {
    for _ in $(seq 1 $(($2 * 10))); do
        grep -qF -- "$1" "$3" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Whether the process $1 runs: an ended child of this shell stays a zombie until it is waited
# for, and a zombie no longer runs.
running() {
    [ -r "/proc/$1/stat" ] && ! sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | grep -q '^Z'
}

# Waits up to $2 seconds for the process $1 to end.
wait_gone() {
    for _ in $(seq 1 $(($2 * 10))); do
        running "$1" || return 0
        sleep 0.1
    done
    return 1
}

tail_of() { tail -"$2" "$1" 2>/dev/null | tr '\n' ' '; }
presses() { grep -c "helper pressed the preview's Close once" "$1" 2>/dev/null || true; }

# Ends every program this test started from the program folder (the helpers and each
# velloc a preview started) and the previews.
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in $(pgrep -u "$(id -u)" -f "^$programs/" || true); do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 1 50); do
        pgrep -u "$(id -u)" -f "^$programs/" >/dev/null || break
        sleep 0.1
    done
    wait 2>/dev/null || true
    pids=("$a11y_pid")
}

# The helper, with the environment given as arguments ("env" form).
start_helper() {
    local name=$1
    shift
    env "$@" "$programs/velloc-quicklook-helper" >"$work/$name.helper.log" 2>&1 &
    helper_pid=$!
    pids+=($helper_pid)
    wait_for "helper service ready" 20 "$work/$name.helper.log" || true
}

# The preview window of $1; it follows Open in Velloc once it is in front and this test says
# so. Its log, which also holds the log of the velloc it starts, is $work/$2.preview.log.
open_from_preview() {
    local file=$1 name=$2
    "$programs/velloc-preview" "$programs" "$build/tools" "$file" "$work/$name.go" \
        >"$work/$name.preview.log" 2>&1 &
    preview_pid=$!
    pids+=($preview_pid)
    wait_for "driver: settled" 60 "$work/$name.preview.log" || true
    "$probe" --frontmost "$preview_pid" 30 >"$work/$name.front.log" || true
    touch "$work/$name.go"
    wait_for "driver: followed Open in Velloc" 20 "$work/$name.preview.log" || true
}

a11y_pid=${pids[0]}

# --- the hand-off that closes the preview ---------------------------------------------------
switch true
start_helper closes
open_from_preview "$multitrack" closes
if wait_gone "$preview_pid" 60; then
    pass "after Open in Velloc the preview closes"
else
    fail "after Open in Velloc the preview closes" "helper: $(tail_of "$work/closes.helper.log" 4)"
fi
count=$(presses "$work/closes.helper.log")
if [ "$count" = 1 ] && grep -qF "helper pressed the preview's Close once: success" "$work/closes.helper.log"; then
    pass "the helper logs its one press"
else
    fail "the helper logs its one press" "$count press lines"
fi
if wait_gone "$helper_pid" 30 && grep -qF "helper idle; quitting" "$work/closes.helper.log"; then
    pass "the helper quits when idle"
else
    fail "the helper quits when idle" "$(tail_of "$work/closes.helper.log" 2)"
fi
stop_all

# A row that must leave the preview open: velloc shows the file (from the preview's log, which
# holds velloc's too), the preview is still there a while later and the helper never pressed.
stays_open() {
    local row=$1 name=$2
    if ! wait_for "velloc[webview] info: perf report-visible $(basename "$multitrack")" 60 \
        "$work/$name.preview.log"; then
        fail "$row" "velloc never showed the file: $(tail_of "$work/$name.preview.log" 4)"
    elif wait_gone "$preview_pid" 8; then
        fail "$row" "the preview closed; helper: $(tail_of "$work/$name.helper.log" 4)"
    elif [ "$(presses "$work/$name.helper.log")" != 0 ]; then
        fail "$row" "the helper pressed"
    elif [ -n "${3:-}" ] && ! grep -qF -- "$3" "$work/$name.helper.log" "$work/$name.preview.log"; then
        fail "$row" "no line \"$3\"; helper: $(tail_of "$work/$name.helper.log" 4)"
    else
        pass "$row"
    fi
}

# --- the switch off ----------------------------------------------------------------------------
switch false
start_helper off
open_from_preview "$multitrack" off
stays_open "switch off: the preview stays open" off
stop_all

# --- a helper without the accessibility bus, which on this desktop is its trust ------------------
switch true
start_helper untrusted -u DISPLAY -u AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
open_from_preview "$multitrack" untrusted
stays_open "helper not trusted: the preview stays open" untrusted "helper capture refused: not trusted"
stop_all

# The next rows need velloc running before the hand-off with its ready held back, so that
# something can happen between the report showing and ready: the preview's velloc hands the
# file to this one.
start_velloc_held() {
    local name=$1
    "$programs/velloc" -VellocQuickLookCloseReadyDelaySeconds "$2" >"$work/$name.velloc.log" 2>&1 &
    pids+=($!)
    velloc_pid=$!
    "$probe" --frontmost "$velloc_pid" 60 >/dev/null || true
}

# --- another file shown before ready --------------------------------------------------------------
switch true
start_helper other
start_velloc_held other 4
open_from_preview "$multitrack" other
if wait_for "quicklook-close ready delayed" 60 "$work/other.velloc.log"; then
    "$programs/velloc" "$oneclip" >>"$work/other.velloc.log" 2>&1 || true
    if wait_for "quicklook-close ready NOT posted" 20 "$work/other.velloc.log" && ! wait_gone "$preview_pid" 6 &&
        [ "$(presses "$work/other.helper.log")" = 0 ]; then
        pass "another file shown: the preview stays open"
    else
        fail "another file shown: the preview stays open" "velloc: $(tail_of "$work/other.velloc.log" 3)"
    fi
else
    fail "another file shown: the preview stays open" "velloc never held its ready: $(tail_of "$work/other.velloc.log" 3)"
fi
stop_all

# --- the application not in front at ready, then a second ready for the same nonce -----------------
switch true
start_helper front
start_velloc_held front 8
open_from_preview "$multitrack" front
if wait_for "quicklook-close ready delayed" 60 "$work/front.velloc.log"; then
    # Another program's window comes in front while velloc holds its ready back.
    "$viewer" "$oneclip" >"$work/front.other.log" 2>&1 &
    other_pid=$!
    pids+=($other_pid)
    "$probe" --frontmost "$other_pid" 30 >"$work/front.front.log" || true
    if wait_for "helper cleared target: foreground guard failed" 30 "$work/front.helper.log" &&
        ! wait_gone "$preview_pid" 4 && [ "$(presses "$work/front.helper.log")" = 0 ]; then
        pass "application not in front: the preview stays open"
    else
        fail "application not in front: the preview stays open" "helper: $(tail_of "$work/front.helper.log" 4)"
    fi
    # The same ready again, once the target is gone and velloc is back in front.
    nonce=$(sed -n 's/.*helper captured nonce=\([0-9]*\) .*/\1/p' "$work/front.helper.log" | head -1)
    stop_pid=$other_pid
    kill "$stop_pid" 2>/dev/null || true
    if [ -n "$nonce" ] && "$probe" --post-ready "$(printf '%u' $(((nonce << 32) | velloc_pid)))" &&
        wait_for "helper ignoring ready for nonce $nonce: armed=0" 20 "$work/front.helper.log" &&
        ! wait_gone "$preview_pid" 4 && [ "$(presses "$work/front.helper.log")" = 0 ]; then
        pass "a second ready for the same nonce: the preview stays open"
    else
        fail "a second ready for the same nonce: the preview stays open" "helper: $(tail_of "$work/front.helper.log" 3)"
    fi
else
    fail "application not in front: the preview stays open" "velloc never held its ready: $(tail_of "$work/front.velloc.log" 3)"
    fail "a second ready for the same nonce: the preview stays open" "not reached"
fi
stop_all

# The accessibility bus's address, and the unique names on it of the processes given.
a11y_address() {
    gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress \
        2>/dev/null | sed -n "s/^('\(.*\)',)\$/\1/p"
}
bus_names_of() {
    local address=$1 name pid want
    shift
    for name in $(gdbus call --address "$address" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.ListNames 2>/dev/null | grep -o "':1\.[0-9]*'" | tr -d "'"); do
        pid=$(gdbus call --address "$address" --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -1)
        for want in "$@"; do
            [ -n "$pid" ] && [ "$pid" = "$want" ] && echo "$name"
        done
    done
    return 0
}

# --- two and three previews open: the capture finds the one that asked, within the 1.0 s limit --
# Other preview windows stay open on another file while hand-offs run from a new one; each must be
# confirmed with close authority (the capture answered inside the preview's 1.0 s), and the
# others must stay open.
# With WATCH set, the row also watches the accessibility bus: the helper finds the preview in front
# among the product's own programs, so it must never ask the other previews anything (what the
# accessibility library asks every application when it connects aside).
#   previews_open COUNT OTHERS ROUNDS [WATCH]   COUNT names the row ("two", "three")
previews_open() {
    local count=$1 others=$2 rounds=$3 watch=${4:-} i round ms address=
    local other_pids=() helper_names=()
    for i in $(seq 1 "$others"); do
        "$viewer" "$oneclip" >"$work/$count.other$i.log" 2>&1 &
        other_pids+=($!)
        pids+=($!)
        wait_for "perf report-visible" 60 "$work/$count.other$i.log" || true
    done
    if [ -n "$watch" ] && command -v gdbus >/dev/null && command -v dbus-monitor >/dev/null &&
        command -v stdbuf >/dev/null; then
        address=$(a11y_address) || address=
    fi
    if [ -n "$address" ]; then
        # Line by line, so that what it saw is in the file when the row reads it.
        stdbuf -oL dbus-monitor --address "$address" "type='method_call'" >"$work/$count.monitor.log" 2>&1 &
        pids+=($!)
    fi
    for round in $(seq 1 "$rounds"); do
        # The helper starts once the preview has settled, so that a slow start of the page cannot
        # outlast its idle time and leave the capture to a helper launched at the click.
        "$programs/velloc-preview" "$programs" "$build/tools" "$multitrack" "$work/$count$round.go" \
            >"$work/$count$round.preview.log" 2>&1 &
        preview_pid=$!
        pids+=($preview_pid)
        wait_for "driver: settled" 60 "$work/$count$round.preview.log" || true
        start_helper "$count$round"
        [ -z "$address" ] || helper_names+=($(bus_names_of "$address" "$helper_pid"))
        "$probe" --frontmost "$preview_pid" 30 >"$work/$count$round.front.log" || true
        touch "$work/$count$round.go"
        wait_for "close authority" 20 "$work/$count$round.preview.log" || true
        ms=$(sed -n 's/.*clickToHandoffMs=\([0-9]*\); handing off with close authority.*/\1/p' \
            "$work/$count$round.preview.log" | head -1)
        if [ -n "$ms" ] && [ "$ms" -lt 1000 ] && wait_gone "$preview_pid" 60; then
            pass "$count previews open, hand-off $round: captured in ${ms} ms and the preview closes"
        else
            fail "$count previews open, hand-off $round: captured and the preview closes" \
                "preview: $(grep -F 'close authority' "$work/$count$round.preview.log" | head -1)"
        fi
        kill "$helper_pid" 2>/dev/null || true
        wait_gone "$helper_pid" 10 || true
        for pid in $(pgrep -u "$(id -u)" -f "^$programs/velloc( |$)" || true); do kill "$pid" 2>/dev/null || true; done
    done
    local gone=0
    for pid in "${other_pids[@]}"; do running "$pid" || gone=$((gone + 1)); done
    local row="$count previews open: the other preview stays open"
    [ "$others" = 1 ] || row="$count previews open: the other previews stay open"
    if [ "$gone" = 0 ]; then
        pass "$row"
    else
        fail "$row" "$gone closed"
    fi
    [ -n "$watch" ] || return 0
    row="$count previews open: the helper asks the other previews nothing"
    if [ -z "$address" ]; then
        echo "not run: $row (gdbus, dbus-monitor, stdbuf or the accessibility bus's address missing)"
        return 0
    fi
    local asked
    asked=$(awk -v helpers=" ${helper_names[*]} " -v others=" $(bus_names_of "$address" "${other_pids[@]}" | tr '\n' ' ') " '
        /^method call/ {
            sender = ""; destination = ""; member = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^sender=/) sender = substr($i, 8)
                if ($i ~ /^destination=/) destination = substr($i, 13)
                if ($i ~ /^member=/) member = substr($i, 8)
            }
            if (index(helpers, " " sender " ") && index(others, " " destination " ") &&
                member != "GetApplicationBusAddress" && member != "GetItems") asked++
        }
        END { print asked + 0 }' "$work/$count.monitor.log")
    if [ "${#helper_names[@]}" = "$rounds" ] && [ "$asked" = 0 ]; then
        pass "$row"
    else
        fail "$row" "$asked questions from ${#helper_names[@]} helper(s)"
    fi
}

switch true
previews_open two 1 3
stop_all
switch true
previews_open three 2 2 watch
stop_all

# --- from an installed prefix ---------------------------------------------------------------------
# The three programs as `cmake --install` lays them out, run from there: velloc-preview, velloc
# and the helper must find and trust each other in the installed folder. The preview is the
# installed one's window driven to follow its link: the driver takes velloc-preview's installed
# place, so the helper judges it by the same rule it judges the installed program by.
prefix=$work/prefix
installed=true
for area in desktop quicklook-preview quicklook-helper; do
    cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$build/$area/cmake_install.cmake" >>"$work/install.log" 2>&1 ||
        installed=false
done
folder=$(dirname "$(readlink -f "$prefix/bin/velloc" 2>/dev/null || echo /nonexistent/velloc)")
if $installed && [ -x "$folder/velloc-quicklook-helper" ] && [ -x "$folder/velloc-preview" ]; then
    programs=$folder
    rm "$programs/velloc-preview"
    ln -s "$(readlink -f "$driver")" "$programs/velloc-preview"
    printf '#!/bin/sh\ncase "$1" in velloc://*) "%s" "$1" & exit 0 ;; esac\nexit 3\n' "$programs/velloc" >"$work/bin/xdg-open"
    switch true
    "$programs/velloc-preview" "$programs" "$programs/Resources" "$multitrack" "$work/installed.go" \
        >"$work/installed.preview.log" 2>&1 &
    preview_pid=$!
    pids+=($preview_pid)
    wait_for "driver: settled" 60 "$work/installed.preview.log" || true
    start_helper installed
    "$probe" --frontmost "$preview_pid" 30 >"$work/installed.front.log" || true
    touch "$work/installed.go"
    if wait_gone "$preview_pid" 60 && grep -qF "handing off with close authority" "$work/installed.preview.log" &&
        [ "$(presses "$work/installed.helper.log")" = 1 ]; then
        pass "installed: after Open in Velloc the preview closes"
    else
        fail "installed: after Open in Velloc the preview closes" \
            "preview: $(grep -F 'helper' "$work/installed.preview.log" | head -2 | tr '\n' ' ')helper: $(tail_of "$work/installed.helper.log" 3)"
    fi
    stop_all
else
    fail "installed: after Open in Velloc the preview closes" "the install failed: $(tail_of "$work/install.log" 3)"
fi

# A hand-off whose token the preview withdraws before ready needs the preview to drop its token
# while the hand-off is armed; the preview withdraws it only after the helper's own deadline or
# when it shows another file, which this window cannot be asked to do from outside.
echo "not run: token withdrawn before ready (no way to make the preview withdraw its token in time)"

echo "handoff: $failures failed row(s)"
[ "$failures" -eq 0 ]
