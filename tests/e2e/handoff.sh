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
# so. Its log, which also holds the log of the velloc it starts, is $work/$2.preview.log. With
# "with-helper" (and the helper's environment after it), the helper starts once the preview has
# settled, so that a slow start of the page cannot outlast the helper's idle time and leave the
# capture to a helper the preview launches at the click.
open_from_preview() {
    local file=$1 name=$2
    "$programs/velloc-preview" "$programs" "$build/tools" "$file" "$work/$name.go" \
        >"$work/$name.preview.log" 2>&1 &
    preview_pid=$!
    pids+=($preview_pid)
    wait_for "driver: settled" 60 "$work/$name.preview.log" || true
    if [ "${3:-}" = with-helper ]; then
        shift 3
        start_helper "$name" "$@"
    fi
    "$probe" --frontmost "$preview_pid" 30 >"$work/$name.front.log" || true
    touch "$work/$name.go"
    wait_for "driver: followed Open in Velloc" 20 "$work/$name.preview.log" || true
}

a11y_pid=${pids[0]}

# The protocol gives the helper 1.0 s of real time from the click to its answer; on a busy
# machine the answer can come later, and the preview then opens the file without close
# authority, which is the protocol's own answer to a slow helper. A row therefore judges what
# the programs did, not how fast the machine was: a hand-off answered in time must close the
# preview, one answered late must have opened the file and left the preview open, and its
# latency is reported either way.

# How the hand-off of the preview log $1 ended: "in-time MS" when the helper confirmed the
# capture inside the preview's window (MS from the click), "late" when the preview's own
# time-out ended it, "other" for anything else (a refusal, a failed launch or post, no end).
handoff_end() {
    local ms
    ms=$(sed -n 's/.*clickToHandoffMs=\([0-9]*\); handing off with close authority.*/\1/p' "$1" | head -1)
    if [ -n "$ms" ]; then
        echo "in-time $ms"
    elif grep -qF "handing off without close authority: no answer from the helper within 1.0 s" "$1"; then
        echo late
    else
        echo other
    fi
}

# Where a hand-off's time went, from the preview's log $1 and the helper's log $2: the page
# holding the token (click to capture requested), the helper's capture, and the machine's load.
latency() {
    local page capture load
    page=$(sed -n 's/.*capture requested nonce=[0-9]* posted=[a-z]* sinceClickMs=\([0-9]*\).*/\1/p' "$1" | head -1)
    capture=$(sed -n 's/.*helper captured nonce=[0-9]* nodes=[0-9]* ms=\([0-9.]*\) .*/\1/p' "$2" | head -1)
    load=$(cut -d' ' -f1 /proc/loadavg)
    [ -n "$capture" ] && capture="capture $capture ms" || capture="capture unfinished at the time-out"
    echo "token shown ${page:-?} ms after the click, $capture, load $load"
}

# Whether a late hand-off ended soundly: the preview opened the file without close authority,
# the helper's capture for that nonce, once it finished, was not a refusal, nothing was pressed
# and the preview of the process $3 stays open. Prints what was wrong otherwise.
late_is_sound() {
    local preview_log=$1 helper_log=$2 pid=$3 nonce
    if ! wait_for "openInApp via" 20 "$preview_log"; then
        echo "the file was not opened: $(tail_of "$preview_log" 3)"
        return 1
    fi
    nonce=$(sed -n 's/.*capture requested nonce=\([0-9]*\) .*/\1/p' "$preview_log" | head -1)
    # The helper finishes a capture it was asked for even after the cancel, and says so.
    if [ -n "$nonce" ] && ! { wait_for "helper captured nonce=$nonce " 30 "$helper_log" ||
        grep -qF "helper dropped a capture that finished for a superseded or withdrawn nonce $nonce" \
            "$helper_log"; }; then
        echo "the helper's capture of nonce $nonce did not succeed: $(tail_of "$helper_log" 3)"
        return 1
    fi
    if wait_gone "$pid" 4; then
        echo "the preview closed"
        return 1
    fi
    if [ "$(presses "$helper_log")" != 0 ]; then
        echo "the helper pressed"
        return 1
    fi
}

# Judges the hand-off logged in $work/$1.preview.log and $work/$1.helper.log, whose preview is the
# process $2, once its link was followed. Prints one of
#   closed TEXT   the helper confirmed in time and the preview closed
#   late TEXT     a real-time window of the protocol passed first and the programs did what the
#                 protocol says then: the preview's 1.0 s for the capture (the file opens without
#                 close authority), the 1.0 s each Accessibility read of the capture may wait
#                 (the capture is refused), or the application's 2.0 s token before the helper's
#                 final check (nothing is pressed); the preview stays open
#   failed TEXT   anything else
judge_handoff() {
    local preview_log=$work/$1.preview.log helper_log=$work/$1.helper.log pid=$2 ended took why check
    wait_for "close authority" 20 "$preview_log" || true
    ended=$(handoff_end "$preview_log")
    took=$(latency "$preview_log" "$helper_log")
    case $ended in
    in-time*)
        if wait_gone "$pid" 60; then
            echo "closed captured in ${ended#in-time } ms ($took)"
            return
        fi
        # The application withdraws its token 2.0 s after ready; a check of the preview that
        # alone took a second or more can leave the final check without it.
        check=$(sed -n 's/.*helper revalidation nonce=[0-9]* .* ms=\([0-9]*\)[0-9.]* frontmostStill=.*/\1/p' \
            "$helper_log" | head -1)
        if [ -n "$check" ] && [ "$check" -ge 1000 ] && running "$pid" && [ "$(presses "$helper_log")" = 0 ] &&
            grep -qF "helper refused the close at the final check: membership=false" "$helper_log" &&
            grep -qF "app=the marker with this handoff's token is not in the report" "$helper_log"; then
            echo "late captured in ${ended#in-time } ms, but the check of the preview took $check ms and the application's token was gone at the final check: nothing pressed, the preview stays open ($took)"
        else
            echo "failed the preview stayed open; helper: $(tail_of "$helper_log" 3)"
        fi
        ;;
    late)
        if why=$(late_is_sound "$preview_log" "$helper_log" "$pid"); then
            echo "late answered after the preview's 1.0 s, so the file opened without close authority and the preview stays open ($took)"
        else
            echo "failed answered late, and then $why"
        fi
        ;;
    *)
        # Each Accessibility read of the capture waits at most 1.0 s for its answer, and a read
        # that gets none counts as a mismatch: a refusal that came only after that much time is
        # the machine's speed, judged like a late answer.
        check=$(sed -n 's/.*helper capture refused nonce=[0-9]*: .* ms=\([0-9]*\)[0-9.]*$/\1/p' "$helper_log" | head -1)
        if grep -qF "handing off without close authority: helper refused the capture" "$preview_log" &&
            [ -n "$check" ] && [ "$check" -ge 1000 ] && wait_for "openInApp via" 20 "$preview_log" &&
            ! wait_gone "$pid" 4 && [ "$(presses "$helper_log")" = 0 ]; then
            echo "late the helper's reads went unanswered for its 1.0 s and it refused after $check ms, so the file opened without close authority and the preview stays open ($took)"
        else
            echo "failed preview: $(grep -F 'close authority' "$preview_log" | head -1) helper: $(tail_of "$helper_log" 3)"
        fi
        ;;
    esac
}


# --- the hand-off that closes the preview ---------------------------------------------------
switch true
open_from_preview "$multitrack" closes with-helper
verdict=$(judge_handoff closes "$preview_pid")
case $verdict in
closed*)
    pass "after Open in Velloc the preview closes (${verdict#closed })"
    count=$(presses "$work/closes.helper.log")
    if [ "$count" = 1 ] && grep -qF "helper pressed the preview's Close once: success" "$work/closes.helper.log"; then
        pass "the helper logs its one press"
    else
        fail "the helper logs its one press" "$count press lines"
    fi
    ;;
late*)
    pass "after Open in Velloc on this busy machine: ${verdict#late }"
    echo "not run: the helper logs its one press (nothing was pressed in time on this busy machine)"
    ;;
*)
    fail "after Open in Velloc the preview closes" "${verdict#failed }"
    ;;
esac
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
open_from_preview "$multitrack" untrusted with-helper -u DISPLAY -u AT_SPI_BUS_ADDRESS \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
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
start_velloc_held other 4
open_from_preview "$multitrack" other with-helper
if wait_for "quicklook-close ready delayed" 60 "$work/other.velloc.log"; then
    "$programs/velloc" "$oneclip" >>"$work/other.velloc.log" 2>&1 || true
    if wait_for "quicklook-close ready NOT posted" 20 "$work/other.velloc.log" && ! wait_gone "$preview_pid" 6 &&
        [ "$(presses "$work/other.helper.log")" = 0 ]; then
        pass "another file shown: the preview stays open"
    else
        fail "another file shown: the preview stays open" "velloc: $(tail_of "$work/other.velloc.log" 3)"
    fi
elif [ "$(handoff_end "$work/other.preview.log")" = late ]; then
    echo "not run: another file shown: the preview stays open (the hand-off was answered after the preview's 1.0 s on this busy machine: $(latency "$work/other.preview.log" "$work/other.helper.log"))"
else
    fail "another file shown: the preview stays open" "velloc never held its ready: $(tail_of "$work/other.velloc.log" 3)"
fi
stop_all

# --- the application not in front at ready, then a second ready for the same nonce -----------------
switch true
start_velloc_held front 8
open_from_preview "$multitrack" front with-helper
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
elif [ "$(handoff_end "$work/front.preview.log")" = late ]; then
    echo "not run: application not in front, and a second ready for the same nonce (the hand-off was answered after the preview's 1.0 s on this busy machine: $(latency "$work/front.preview.log" "$work/front.helper.log"))"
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
    local attempts=3 helpers_started=0 attempt name verdict late_notes
    for round in $(seq 1 "$rounds"); do
        # A hand-off that a real-time window of the protocol outran is sound but says nothing
        # about the close; it is tried again, on a new preview, up to $attempts times.
        late_notes=
        for attempt in $(seq 1 "$attempts"); do
            name=$count$round
            [ "$attempt" = 1 ] || name=$count$round.try$attempt
            # The helper starts once the preview has settled, so that a slow start of the page
            # cannot outlast its idle time and leave the capture to a helper launched at the click.
            "$programs/velloc-preview" "$programs" "$build/tools" "$multitrack" "$work/$name.go" \
                >"$work/$name.preview.log" 2>&1 &
            preview_pid=$!
            pids+=($preview_pid)
            wait_for "driver: settled" 60 "$work/$name.preview.log" || true
            start_helper "$name"
            helpers_started=$((helpers_started + 1))
            [ -z "$address" ] || helper_names+=($(bus_names_of "$address" "$helper_pid"))
            "$probe" --frontmost "$preview_pid" 30 >"$work/$name.front.log" || true
            touch "$work/$name.go"
            verdict=$(judge_handoff "$name" "$preview_pid")
            case $verdict in
            closed*)
                pass "$count previews open, hand-off $round: the preview closes, ${verdict#closed }${late_notes:+; earlier tries: $late_notes}"
                ;;
            late*)
                late_notes="${late_notes:+$late_notes; }${verdict#late }"
                kill "$preview_pid" 2>/dev/null || true
                ;;
            *)
                fail "$count previews open, hand-off $round: captured and the preview closes" "${verdict#failed }"
                ;;
            esac
            kill "$helper_pid" 2>/dev/null || true
            wait_gone "$helper_pid" 10 || true
            for pid in $(pgrep -u "$(id -u)" -f "^$programs/velloc( |$)" || true); do kill "$pid" 2>/dev/null || true; done
            [ "${verdict%% *}" = late ] || break
        done
        if [ "${verdict%% *}" = late ]; then
            pass "$count previews open, hand-off $round on this busy machine, every try sound: $late_notes"
        fi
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
    if [ "${#helper_names[@]}" = "$helpers_started" ] && [ "$asked" = 0 ]; then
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
    # The page the installed programs share, from the prefix's data folder.
    page=$(find "$prefix" -path '*/velloc/WebUI/index.html' -print -quit)
    "$programs/velloc-preview" "$programs" "${page%/WebUI/index.html}" "$multitrack" "$work/installed.go" \
        >"$work/installed.preview.log" 2>&1 &
    preview_pid=$!
    pids+=($preview_pid)
    wait_for "driver: settled" 60 "$work/installed.preview.log" || true
    start_helper installed
    "$probe" --frontmost "$preview_pid" 30 >"$work/installed.front.log" || true
    touch "$work/installed.go"
    verdict=$(judge_handoff installed "$preview_pid")
    if [ "${verdict%% *}" = closed ] && [ "$(presses "$work/installed.helper.log")" = 1 ]; then
        pass "installed: after Open in Velloc the preview closes (${verdict#closed })"
    elif [ "${verdict%% *}" = late ]; then
        pass "installed: after Open in Velloc on this busy machine: ${verdict#late }"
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
