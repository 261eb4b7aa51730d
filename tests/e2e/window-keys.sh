#!/usr/bin/env bash
# The desktop application's windows driven with the keyboard, as a person would: Escape and
# Ctrl+W in the Settings and Help windows close that window alone (the report window stays and
# the program keeps running), Tab moves a focus that shows in the Settings window and the find
# bar, and Ctrl+W in the report window ends the program; the preview's Close tip opens inside
# its window, and Escape and Ctrl+W close the preview. Keys are typed with xdotool into the
# window that has the focus; a window's look is read with xwd.
#
#   tests/e2e/window-keys.sh BUILD_DIR
#
# It needs a display and a session bus: run it under `xvfb-run -a dbus-run-session` (the ctest
# does). It prints "window-keys skipped: ..." and succeeds when a tool is missing.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start window-keys
build=${1:?usage: window-keys.sh BUILD_DIR}
e2e_need_tools "xdotool, x11-utils, x11-apps" xdotool xwininfo xwd
velloc=$build/tools/velloc
[ -x "$velloc" ] || skip "velloc not built in $build"
e2e_need_display bus

e2e_workspace velloc-window-keys
# An empty file gets a Recovery Report: a report window with a page, whatever the samples.
: >"$HOME/empty.aaf"
# A text field's caret blinks, which would change the window's look with no key pressed.
mkdir -p "$XDG_CONFIG_HOME/gtk-4.0"
printf '[Settings]\ngtk-cursor-blink=false\n' >"$XDG_CONFIG_HOME/gtk-4.0/settings.ini"

shown() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# Waits up to 10 s for the window to be shown (yes) or gone from the screen (no).
wait_shown() {
    for _ in $(seq 1 40); do
        if shown "$1"; then [ "$2" = yes ] && return 0; else [ "$2" = no ] && return 0; fi
        sleep 0.25
    done
    return 1
}
picture() { xwd -silent -id "$1" | md5sum | cut -d' ' -f1; }
running() { kill -0 "$pid" 2>/dev/null; }

"$velloc" "$HOME/empty.aaf" >"$work/velloc.log" 2>&1 &
pid=$!
pids+=("$pid")
for _ in $(seq 1 240); do
    grep -qF "perf report-visible empty.aaf" "$work/velloc.log" && break
    running || break
    sleep 0.25
done
grep -qF "perf report-visible empty.aaf" "$work/velloc.log" ||
    { echo "FAILED: velloc never showed the report (log: $(tail -5 "$work/velloc.log"))" >&2; exit 1; }
# The report window is titled with its file's name.
report=$(e2e_window_id 'empty\.aaf') || { echo "FAILED: no report window on screen" >&2; exit 1; }

# Each of the two windows, opened from the report window by its key, closed by each key.
for case in "ctrl+comma Velloc Settings" "F1 Velloc Help"; do
    read -r opener title <<<"$case"
    for closer in Escape ctrl+w; do
        e2e_press "$report" "$opener"
        if ! window=$(e2e_window_id "$title"); then
            fail "$opener in the report window showed no \"$title\" window"
            continue
        fi
        # Drawn and ready for keys before the first one.
        sleep 1
        e2e_press "$window" "$closer"
        wait_shown "$window" no || fail "$closer in \"$title\" left it open"
        shown "$report" || fail "$closer in \"$title\" closed the report window"
        running || { fail "$closer in \"$title\" ended velloc"; break 2; }
    done
done

# Tab moves a focus that shows: each press changes how the window looks.
tab_shows_focus() { # WINDOW WHERE
    local before after
    before=$(picture "$1")
    for step in 1 2 3; do
        e2e_press "$1" Tab
        after=$(picture "$1")
        [ "$after" != "$before" ] || fail "Tab $step in $2 showed no move of the focus"
        before=$after
    done
}
if running; then
    e2e_press "$report" ctrl+comma
    if settings=$(e2e_window_id "Velloc Settings"); then
        sleep 1
        tab_shows_focus "$settings" "the Settings window"
        e2e_press "$settings" Escape
    fi
    # The find bar's field, then its buttons.
    e2e_press "$report" ctrl+f
    sleep 0.5
    tab_shows_focus "$report" "the report window's find bar"
    e2e_press "$report" Escape
fi

# Ctrl+W in the report window closes it, which ends the program.
if running; then
    e2e_press "$report" ctrl+w
    for _ in $(seq 1 40); do
        running || break
        sleep 0.25
    done
    if running; then
        fail "Ctrl+W in the report window left velloc running"
    else
        status=0
        wait "$pid" || status=$?
        [ "$status" = 0 ] || fail "velloc ended with status $status after Ctrl+W in the report window"
    fi
fi

# The preview's Close button stands at its window's right edge; its tip opens inside the window
# rather than past that edge, where it was cut.
preview=$build/tools/velloc-preview
if [ -x "$preview" ]; then
    "$preview" "$HOME/empty.aaf" >"$work/preview.log" 2>&1 &
    pids+=($!)
    if panel=$(e2e_window_id 'empty\.aaf — Velloc Preview'); then
        sleep 2
        # "X Y W H" of a window, from its absolute place.
        place() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
            /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
        read -r px py pw ph <<<"$(place "$panel")"
        # Onto the button from the window's right edge, a few pixels at a time: the first tip
        # shown is the one for the pointer at the button's right end, the tip's worst place.
        before=$(xdotool search --onlyvisible --class velloc-preview 2>/dev/null | sort)
        tip=
        for dx in $(seq 4 6 160); do
            xdotool mousemove $((px + pw - dx)) $((py + 24))
            for _ in 1 2 3 4; do
                tip=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --class velloc-preview 2>/dev/null | sort) | head -1)
                [ -n "$tip" ] && break 2
                sleep 0.25
            done
        done
        if [ -z "$tip" ]; then
            fail "no tip was shown over the preview's Close button"
        else
            read -r tx _ tw _ <<<"$(place "$tip")"
            [ "$((tx + tw))" -le "$((px + pw))" ] && [ "$tx" -ge "$px" ] ||
                fail "the Close button's tip spans x $tx to $((tx + tw)), past the window's $px to $((px + pw))"
        fi
    else
        fail "the preview showed no window (log: $(tail -3 "$work/preview.log"))"
    fi
    stop_last
fi

# Escape and Ctrl+W close the preview, as they close the Settings and Help windows, with the
# focus where the window puts it or moved into the page with Tab; the preview then ends as its
# Close button ends it.
if [ -x "$preview" ]; then
    for keys in Escape "Tab Tab Escape" ctrl+w "Tab ctrl+w"; do
        log=$work/preview-keys.log
        "$preview" "$HOME/empty.aaf" >"$log" 2>&1 &
        preview_pid=$!
        pids+=("$preview_pid")
        if ! e2e_wait_report_visible "$log" "$preview_pid" empty.aaf || ! panel=$(e2e_window_id 'empty\.aaf — Velloc Preview'); then
            fail "the preview never showed empty.aaf (log: $(tail -3 "$log"))"
            stop_last
            continue
        fi
        sleep 1
        # Split on purpose: each key is its own argument.
        # shellcheck disable=SC2086
        e2e_press "$panel" $keys
        for _ in $(seq 1 40); do
            kill -0 "$preview_pid" 2>/dev/null || break
            sleep 0.25
        done
        if kill -0 "$preview_pid" 2>/dev/null; then
            fail "$keys in the preview left it open"
            stop_last
        else
            status=0
            wait "$preview_pid" || status=$?
            [ "$status" = 0 ] || fail "the preview ended with status $status after $keys"
        fi
    done
fi

e2e_finish
