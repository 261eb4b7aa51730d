#!/usr/bin/env bash
# The desktop application end to end: velloc exports the report of a sample as a PDF through
# the real web engine and GTK's print-to-file, and the PDF is read back with poppler's tools.
#
#   tests/e2e/pdf-export.sh BUILD_DIR [SAMPLES_DIR]
#
# A second velloc started while one runs is checked too, as it hands its file over, and so are
# the report's branding (a logo imported with velloc-settings and a company name) and the
# Settings window that the application menu opens.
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
[ -n "${DISPLAY:-}" ] || skip "no display (run under xvfb-run)"
[ -n "$samples" ] && [ -d "$samples" ] || skip "no samples (set VELLOC_SAMPLES)"
sample=$(find "$samples" -name multitrack.aaf -print -quit)
[ -n "$sample" ] || skip "the sample multitrack.aaf is not in $samples"

# The export must stay inside the private home, and the settings come from it.
e2e_workspace velloc-e2e
mkdir -p "$HOME/out"

# The texts the report of a sample must show, from velloc-report's JSON: the file name, the
# composition name, a track name and a clip's source name.
expected_texts() {
    "$report" "$1" | python3 -c '
import json, sys
r = json.loads(sys.stdin.readline())
print(r["input"]["basename"])
print(r["composition"]["name"])
print(next(t["name"] for t in r["tracks"] if t.get("name")))
print(next(c["source_basename"] for c in r["clips"] if c.get("source_basename")))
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
start_and_wait_for() {
    local log=$1 line=$2
    shift 2
    "$velloc" "$@" >"$log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 240); do
        if grep -qF "$line" "$log"; then return 0; fi
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.25
    done
    fail "velloc $* never logged: $line (log: $(tail -5 "$log"))"
    return 1
}

stop_last() {
    local pid=${pids[-1]}
    kill -0 "$pid" 2>/dev/null || fail "velloc stopped by itself; it should keep running"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

mapfile -t texts < <(expected_texts "$sample")
[ "${#texts[@]}" = 4 ] || fail "velloc-report gave no file, composition, track and source names for $sample"

# A4 and letter: the page size and the report's texts.
for case in "a4 A4" "letter letter"; do
    read -r paper size <<<"$case"
    pdf=$HOME/out/report-$paper.pdf
    export_pdf "$pdf" "$paper" "$sample" "$work/$paper.log"
    if [ ! -s "$pdf" ]; then
        fail "no PDF for $paper"
        continue
    fi
    pdfinfo "$pdf" | grep -q "^Page size:.*($size)" || fail "$paper: page size is $(pdfinfo "$pdf" | grep '^Page size')"
    for text in "${texts[@]}"; do
        pdf_holds "$pdf" "$text" || fail "$paper: the PDF lacks \"$text\""
    done
done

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
if start_and_wait_for "$work/first.log" "perf report-visible multitrack.aaf" "$sample"; then
    timeout 60 "$velloc" "$work/damaged/damaged.aaf" >"$work/second.log" 2>&1 ||
        fail "the second velloc ended with status $? (log: $(tail -5 "$work/second.log"))"
    for _ in $(seq 1 240); do
        if grep -qF "perf report-visible damaged.aaf" "$work/first.log"; then break; fi
        sleep 0.25
    done
    grep -qF "perf report-visible damaged.aaf" "$work/first.log" ||
        fail "the running velloc never showed the file the second one handed over"
    stop_last
fi

# A path outside the home folder is refused, and velloc keeps running.
outside=$work/outside.pdf
if start_and_wait_for "$work/outside.log" "acceptance: refusing to export outside the app container" \
    -VellocExportPDFTo "$outside" -VellocPaperSize a4 "$sample"; then
    stop_last
fi
[ ! -e "$outside" ] || fail "a PDF was written outside the home folder"

# A forced display failure is logged, writes no PDF and leaves velloc running.
pdf=$HOME/out/failure.pdf
if start_and_wait_for "$work/failure.log" "renderReport reported a display failure" \
    -VellocForceDisplayFailure YES -VellocExportPDFTo "$pdf" "$sample"; then
    sleep 1
    stop_last
fi
[ ! -e "$pdf" ] || fail "a PDF was written although the report could not be shown"

# The branding: a logo imported with velloc-settings and a company name in the settings are in
# the exported PDF, the logo as an image of its own size. A configuration folder of its own keeps
# the cases above unbranded.
branded=$HOME/.config-branded
brand_name="Tidewater Post Ltd"
python3 - "$work/logo.png" <<'EOF'
import struct, sys, zlib
w, h = 312, 104
rows = b"".join(b"\0" + b"".join(bytes((x * 255 // w, y * 255 // h, 160, 255)) for x in range(w))
                for y in range(h))
chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                            struct.pack(">I", zlib.crc32(kind + data)))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
EOF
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

# Settings… in the application menu opens the Settings window; asking again brings the same one
# forward. The menu's actions are reached over the session bus, where the application exports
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
elif start_and_wait_for "$work/settings.log" "perf report-visible multitrack.aaf" "$sample"; then
    activate_settings || fail "the application's preferences action could not be activated"
    for _ in $(seq 1 40); do
        [ "$(settings_windows)" = 0 ] || break
        sleep 0.25
    done
    activate_settings || fail "the preferences action could not be activated a second time"
    sleep 1
    count=$(settings_windows)
    [ "$count" = 1 ] || fail "$count Settings windows after asking twice; one is expected"
    stop_last
fi

e2e_finish
