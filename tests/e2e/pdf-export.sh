#!/usr/bin/env bash
# The desktop application end to end: velloc exports the report of a sample as a PDF through
# the real web engine and GTK's print-to-file, and the PDF is read back with poppler's tools.
#
#   tests/e2e/pdf-export.sh BUILD_DIR [SAMPLES_DIR]
#
# A second velloc started while one runs is checked too, as it hands its file over, or exports in
# a process of its own when asked to (a relative path read in its own folder), and so are the
# report's branding (a logo imported with velloc-settings and a company name, and a logo imported
# while a window is open) and the Settings window that the application menu opens.
# Each export must hold the whole report as it stands once its linked media check is in it, on
# every page within the paper's margins; an export into a missing folder must fail with a clear
# error.
# It needs a display and a session bus: run it under `xvfb-run -a dbus-run-session` (the ctest
# does). It prints "pdf-export skipped: ..." and succeeds when a tool or the samples are missing.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start pdf-export
build=${1:?usage: pdf-export.sh BUILD_DIR [SAMPLES_DIR]}
e2e_samples "${2:-}"
e2e_need_tools "poppler-utils, python3, coreutils" pdfimages pdfinfo pdftotext python3 timeout
velloc=$build/tools/velloc
report=$build/tools/velloc-report
settings_tool=$build/tools/velloc-settings
[ -x "$velloc" ] && [ -x "$report" ] && [ -x "$settings_tool" ] ||
    skip "velloc, velloc-report or velloc-settings not built in $build"
e2e_need_display
e2e_sample sample multitrack.aaf

# The export must stay inside the private home, and the settings come from it.
e2e_workspace velloc-e2e
mkdir -p "$HOME/out"

# The texts the report of a sample must show, from velloc-report's JSON: the file name, the
# composition name, a track name and a clip's source name (when it has them).
expected_texts() {
    "$report" "$1" | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
print(r["input"]["basename"])
print(r["composition"]["name"])
for text in (next((t["name"] for t in r["tracks"] if t.get("name")), None),
             next((c["source_basename"] for c in r["clips"] if c.get("source_basename")), None)):
    if text:
        print(text)
'
}

# Whether the PDF's text holds the text, ignoring how lines were broken (pdftotext drops the
# hyphen where a table cell broke a name after one).
pdf_holds() {
    pdftotext "$1" - | python3 -c '
import sys
squeeze = lambda s: "".join(s.split()).replace("-", "")
sys.exit(0 if squeeze(sys.argv[1]) in squeeze(sys.stdin.read()) else 1)
' "$2"
}

# Runs velloc to its end (it quits once the export is written).
export_pdf() {
    local out=$1 paper=$2 file=$3 log=$4
    timeout 120 "$velloc" -VellocExportPDFTo "$out" -VellocPaperSize "$paper" "$file" >"$log" 2>&1 ||
        fail "velloc exporting $file ($paper) ended with status $? (log: $(tail -5 "$log"))"
}

# Starts velloc in the background and waits (at most a minute) for a line in its log; velloc
# keeps running in these cases.
start_velloc_and_wait_for() {
    local log=$1 line=$2
    shift 2
    start_and_wait_for "$log" "$line" "$velloc" "$@"
}

# Stops the window started last, which should still be running.
stop_running_velloc() {
    kill -0 "${pids[-1]}" 2>/dev/null || fail "velloc stopped by itself; it should keep running"
    stop_last
}

# The report's findings once its linked media check has run (velloc-report runs the same check
# the window does): each finding's title and code, one per line.
expected_findings() {
    "$report" --media-check "$1" | python3 -c '
import json, sys
lines = [json.loads(l) for l in sys.stdin if l.strip()]
findings = lines[0].get("findings", [])
if len(lines) > 1 and isinstance(lines[1].get("findings"), list):
    findings = lines[1]["findings"]
for f in findings:
    print(f["title"])
    if f.get("code"):
        print(f["code"])
'
}

# Every page's text keeps clear of the paper's edges: at least 24 points (about 8 mm) on each
# side, so no page lacks its margins and no table runs off the paper. Prints what is wrong.
pdf_margins() {
    pdftotext -bbox "$1" - | python3 -c '
import re, sys
margin = 24
page = None
problems = []
for line in sys.stdin:
    m = re.search(r"<page width=\"([\d.]+)\" height=\"([\d.]+)\"", line)
    if m:
        page = [float(m.group(1)), float(m.group(2)), None]
        continue
    m = re.search(r"<word xMin=\"([\d.-]+)\" yMin=\"([\d.-]+)\" xMax=\"([\d.-]+)\" yMax=\"([\d.-]+)\">(.*)</word>", line)
    if m and page:
        x0, y0, x1, y1 = map(float, m.groups()[:4])
        if x0 < margin or y0 < margin or x1 > page[0] - margin or y1 > page[1] - margin:
            problems.append("%s at (%.0f, %.0f)-(%.0f, %.0f) on a %.0fx%.0f page" % (m.group(5), x0, y0, x1, y1, page[0], page[1]))
if problems:
    print("; ".join(problems[:5]))
    sys.exit(1)
'
}

# Several samples, A4 and letter: the page size, the report's texts, its last section and every
# finding with its media check, and the margins of every page.
for name in multitrack.aaf MC_Fades.aaf PT_Fades.aaf; do
    file=$(find "$samples" -name "$name" -print -quit)
    if [ -z "$file" ]; then
        fail "the sample $name is not in $samples"
        continue
    fi
    mapfile -t names < <(expected_texts "$file")
    [ "${#names[@]}" -ge 2 ] || fail "velloc-report gave no file and composition names for $name"
    mapfile -t findings < <(expected_findings "$file")
    for case in "a4 A4" "letter letter"; do
        read -r paper size <<<"$case"
        pdf=$HOME/out/${name%.aaf}-$paper.pdf
        export_pdf "$pdf" "$paper" "$file" "$work/${name%.aaf}-$paper.log"
        if [ ! -s "$pdf" ]; then
            fail "no PDF for $name ($paper)"
            continue
        fi
        pdfinfo "$pdf" | grep -q "^Page size:.*($size)" ||
            fail "$name $paper: page size is $(pdfinfo "$pdf" | grep '^Page size')"
        for text in "${names[@]}" "Findings" "${findings[@]}"; do
            pdf_holds "$pdf" "$text" || fail "$name $paper: the PDF lacks \"$text\""
        done
        problem=$(pdf_margins "$pdf") || fail "$name $paper: text in the margin: $problem"
    done
done
# The texts of multitrack.aaf, for the cases below.
mapfile -t texts < <(expected_texts "$sample")

# An export whose folder does not exist fails, says so, and writes nothing.
missing=$HOME/out/missing-folder/report.pdf
status=0
timeout 120 "$velloc" -VellocExportPDFTo "$missing" -VellocPaperSize a4 "$sample" >"$work/missing.log" 2>&1 ||
    status=$?
[ "$status" != 124 ] || fail "an export into a missing folder did not end by itself"
[ "$status" = 2 ] || fail "an export into a missing folder ended with status $status, not 2"
grep -qF "the folder $HOME/out/missing-folder does not exist" "$work/missing.log" ||
    fail "an export into a missing folder did not say so (log: $(tail -3 "$work/missing.log"))"
[ ! -e "$missing" ] || fail "a PDF appeared in a folder that did not exist"

# A damaged sample: a truncated copy gives the Recovery Report.
mkdir -p "$work/damaged"
head -c 30000 "$sample" >"$work/damaged/damaged.aaf"
pdf=$HOME/out/damaged.pdf
export_pdf "$pdf" a4 "$work/damaged/damaged.aaf" "$work/damaged.log"
if [ -s "$pdf" ]; then
    pdf_holds "$pdf" "Recovery Report" || fail "the damaged sample's PDF is not a Recovery Report"
    pdf_holds "$pdf" "damaged.aaf" || fail "the damaged sample's PDF lacks its file name"
else
    fail "no PDF for the damaged sample"
fi

# A second velloc hands its file to the one running and ends; the running one shows it.
if start_velloc_and_wait_for "$work/first.log" "perf report-visible multitrack.aaf" "$sample"; then
    timeout 60 "$velloc" "$work/damaged/damaged.aaf" >"$work/second.log" 2>&1 ||
        fail "the second velloc ended with status $? (log: $(tail -5 "$work/second.log"))"
    for _ in $(seq 1 240); do
        if grep -qF "perf report-visible damaged.aaf" "$work/first.log"; then break; fi
        sleep 0.25
    done
    grep -qF "perf report-visible damaged.aaf" "$work/first.log" ||
        fail "the running velloc never showed the file the second one handed over"
    stop_running_velloc
fi

# With a window open, a second velloc asked to export exports in a process of its own and
# answers with the result: status 0 with the PDF at the path, a relative path read in the folder
# it was started in; status 2 with nothing written for a folder that does not exist. No file is
# left anywhere else (no stray output.pdf in the home folder, no file beside the target), and the
# open window keeps its report. The headless run reads a relative path the same way (its export
# is the page's snapshot, not a PDF).
stray_files() { # FOLDER...: what an export may have left besides its own file
    find "$@" -maxdepth 1 \( -name 'output*.pdf' -o -name '.velloc-export-*' \) 2>/dev/null
}
if start_velloc_and_wait_for "$work/open.log" "perf report-visible multitrack.aaf" "$sample"; then
    mkdir -p "$HOME/out/relative"
    # Run from other folders below: the program by its full path.
    velloc_path=$(realpath "$velloc")
    # FOLDER (in the home folder) the export starts in, TARGET as given, STATUS wanted, and how.
    for case in "out $HOME/out/open-absolute.pdf 0 window" \
        "out/relative rel.pdf 0 window" \
        "out/relative ./sub/../rel-dots.pdf 0 window" \
        "out/relative missing/rel.pdf 2 window" \
        "out/relative rel-headless.pdf 0 --headless" \
        "out/relative missing/rel-headless.pdf 2 --headless"; do
        read -r folder target status_wanted how <<<"$case"
        mkdir -p "$HOME/out/relative/sub"
        mode=()
        [ "$how" = window ] || mode=("$how")
        status=0
        (cd "$HOME/$folder" &&
            timeout 120 "$velloc_path" "${mode[@]}" -VellocExportPDFTo "$target" -VellocPaperSize a4 \
                "$work/damaged/damaged.aaf") >"$work/second-export.log" 2>&1 || status=$?
        case $target in /*) written=$target ;; *) written=$HOME/$folder/$target ;; esac
        [ "$status" = "$status_wanted" ] ||
            fail "$how: exporting to $target with a window open ended with status $status, not $status_wanted (log: $(tail -3 "$work/second-export.log"))"
        if [ "$status_wanted" != 0 ]; then
            [ ! -e "$written" ] || fail "$how: a failed export to $target left a file at $written"
        elif [ "$how" = window ]; then
            [ -s "$written" ] && pdf_holds "$written" "damaged.aaf" ||
                fail "exporting to $target with a window open left no PDF of damaged.aaf at $written"
        else
            [ -s "$written" ] || fail "$how: exporting to $target left no file at $written"
        fi
        stray=$(stray_files "$HOME" "$HOME/out" "$HOME/out/relative" "$HOME/out/relative/sub")
        [ -z "$stray" ] || fail "$how: exporting to $target also left $stray"
        rm -f "$written"
        find "$HOME" -maxdepth 3 \( -name 'output*.pdf' -o -name '.velloc-export-*' \) -delete 2>/dev/null || true
    done
    grep -qF "perf report-visible damaged.aaf" "$work/open.log" &&
        fail "the open window showed the file that a second velloc exported"
    stop_running_velloc
fi

# A path outside the home folder is refused at once, with status 2 (open-errors.sh checks the
# message).
outside=$work/outside.pdf
status=0
timeout 120 "$velloc" -VellocExportPDFTo "$outside" -VellocPaperSize a4 "$sample" >"$work/outside.log" 2>&1 ||
    status=$?
[ "$status" = 2 ] ||
    fail "an export outside the home folder ended with status $status (log: $(tail -5 "$work/outside.log"))"
[ ! -e "$outside" ] || fail "a PDF was written outside the home folder"

# A forced display failure is logged, writes no PDF and leaves velloc running.
pdf=$HOME/out/failure.pdf
if start_velloc_and_wait_for "$work/failure.log" "renderReport reported a display failure" \
    -VellocForceDisplayFailure YES -VellocExportPDFTo "$pdf" "$sample"; then
    sleep 1
    stop_running_velloc
fi
[ ! -e "$pdf" ] || fail "a PDF was written although the report could not be shown"

# The branding: a logo imported with velloc-settings and a company name in the settings are in
# the exported PDF, the logo as an image of its own size. A configuration folder of its own keeps
# the cases above unbranded.
branded=$HOME/.config-branded
brand_name="Tidewater Post Ltd"
python3 "$(dirname "$0")/helpers/write-png.py" "$work/logo.png" 312 104
if XDG_CONFIG_HOME=$branded "$settings_tool" brand-import "$work/logo.png" >"$work/brand.json" 2>&1; then
    python3 - "$branded/velloc/settings.json" "$brand_name" <<'EOF'
import json, sys
with open(sys.argv[1]) as f:
    settings = json.load(f)
settings["brandName"] = sys.argv[2]
with open(sys.argv[1], "w") as f:
    json.dump(settings, f)
EOF
    pdf=$HOME/out/branded.pdf
    XDG_CONFIG_HOME=$branded export_pdf "$pdf" a4 "$sample" "$work/branded.log"
    if [ -s "$pdf" ]; then
        pdfimages -list "$pdf" | awk '$3 == "image" && $4 == 312 && $5 == 104 { found = 1 } END { exit !found }' ||
            fail "the branded PDF holds no 312x104 image: $(pdfimages -list "$pdf" | tail -n +3)"
        pdf_holds "$pdf" "$brand_name" || fail "the branded PDF lacks \"$brand_name\""
    else
        fail "no branded PDF"
    fi
else
    fail "velloc-settings brand-import refused the logo: $(cat "$work/brand.json")"
fi

# A logo imported with velloc-settings while a window is open reaches the open report, as a logo
# chosen in Settings does: the window comes to show the logo's colour. A configuration folder of
# its own starts it without a logo.
logo_pixels() { # WINDOW: how many of its pixels are the logo's colour (e61ea0)
    xwd -silent -id "$1" >"$work/logo-shot.xwd"
    python3 "$(dirname "$0")/helpers/colour-pixels.py" "$work/logo-shot.xwd" e61ea0
}
if ! command -v xdotool >/dev/null || ! command -v xwd >/dev/null; then
    echo "pdf-export: xdotool or xwd (x11-apps) not installed; the logo imported into an open window is not checked"
else
    python3 "$(dirname "$0")/helpers/write-png.py" "$work/solid-logo.png" 300 100 e61ea0
    live=$HOME/.config-live
    if XDG_CONFIG_HOME=$live start_velloc_and_wait_for "$work/live.log" "perf report-visible multitrack.aaf" \
        "$sample"; then
        window=$(xdotool search --onlyvisible --name '^multitrack\.aaf$' 2>/dev/null | head -1 || true)
        if [ -z "$window" ]; then
            fail "no window titled multitrack.aaf"
        else
            sleep 1
            before=$(logo_pixels "$window")
            XDG_CONFIG_HOME=$live "$settings_tool" brand-import "$work/solid-logo.png" >"$work/live-brand.json" 2>&1 ||
                fail "velloc-settings brand-import refused the logo: $(cat "$work/live-brand.json")"
            after=$before
            for _ in $(seq 1 40); do
                after=$(logo_pixels "$window")
                [ "$after" -ge $((before + 500)) ] && break
                sleep 0.25
            done
            [ "$after" -ge $((before + 500)) ] ||
                fail "the open report never showed the imported logo ($before pixels of its colour before, $after after)"
        fi
        stop_running_velloc
    fi
fi

# Settings… in the application menu opens the Settings window; asking again brings the same one
# forward; About Velloc opens the about window. The menu's actions are reached over the session bus, where the application exports
# them.
settings_windows() {
    xwininfo -root -tree | grep -c '"Velloc Settings"' || true
}
activate_settings() {
    gdbus call --session --dest com.kestrine.velloc --object-path /com/kestrine/velloc \
        --method org.gtk.Actions.Activate preferences '[]' '{}' >/dev/null
}
if ! command -v gdbus >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "pdf-export: gdbus or xwininfo (x11-utils) not installed; the Settings window is not checked"
elif start_velloc_and_wait_for "$work/settings.log" "perf report-visible multitrack.aaf" "$sample"; then
    activate_settings || fail "the application's preferences action could not be activated"
    for _ in $(seq 1 40); do
        [ "$(settings_windows)" = 0 ] || break
        sleep 0.25
    done
    activate_settings || fail "the preferences action could not be activated a second time"
    sleep 1
    count=$(settings_windows)
    [ "$count" = 1 ] || fail "$count Settings windows after asking twice; one is expected"
    # "About Velloc" is enabled and opens the about window.
    gdbus call --session --dest com.kestrine.velloc --object-path /com/kestrine/velloc \
        --method org.gtk.Actions.Describe about 2>/dev/null | grep -q '^((true,' ||
        fail "the about action is disabled"
    gdbus call --session --dest com.kestrine.velloc --object-path /com/kestrine/velloc \
        --method org.gtk.Actions.Activate about '[]' '{}' >/dev/null ||
        fail "the about action could not be activated"
    for _ in $(seq 1 40); do
        if xwininfo -root -tree | grep -q '"About Velloc"'; then break; fi
        sleep 0.25
    done
    xwininfo -root -tree | grep -q '"About Velloc"' || fail "no About Velloc window opened"
    stop_running_velloc
fi

e2e_finish
