#!/usr/bin/env bash
# The exported PDF read as its reader reads it: velloc exports the reports of samples on A4 and
# letter through the real web engine, and each PDF's words are read back with their places
# (pdftotext -bbox-layout). Every word must lie inside the text area; no number with its unit,
# timecode, rate, size, status word or column heading may break inside itself; every page that
# holds rows of a table holds that table's column headings and starts with a whole row; no
# section heading ends a page without its content; a path holding a right-to-left name reads in
# its own order. The checks are in
# tests/e2e/helpers/pdf-layout-check.py.
#
#   tests/e2e/pdf-print-layout.sh BUILD_DIR [SAMPLES_DIR]
#
# It needs a display and a session bus: run it under `xvfb-run -a dbus-run-session` (the ctest
# does). It prints "pdf-print-layout skipped: ..." and succeeds when a tool or the samples are
# missing. Setting VELLOC_KEEP_PDFS to a folder keeps the PDFs there, to look at.
set -euo pipefail

source "$(dirname "$0")/lib.sh"
e2e_start pdf-print-layout
build=${1:?usage: pdf-print-layout.sh BUILD_DIR [SAMPLES_DIR]}
e2e_samples "${2:-}"
e2e_need_tools "poppler-utils, python3, coreutils" pdftotext python3 timeout
velloc=$build/tools/velloc
report=$build/tools/velloc-report
check=$(dirname "$0")/helpers/pdf-layout-check.py
[ -x "$velloc" ] && [ -x "$report" ] || skip "velloc or velloc-report not built in $build"
[ -n "${DISPLAY:-}" ] || skip "no display (run under xvfb-run)"
[ -n "$samples" ] && [ -d "$samples" ] || skip "no samples (set VELLOC_SAMPLES)"

# The export must stay inside the private home, and the settings come from it: every section
# shown, Clip Events too (hidden by default), so that every table reaches paper.
e2e_workspace velloc-print
mkdir -p "$HOME/out" "$work/damaged" "$XDG_CONFIG_HOME/velloc"
cat >"$XDG_CONFIG_HOME/velloc/settings.json" <<'EOF'
{"sectionOrder": ["overview", "tracks", "source-files", "clip-events", "linked-media", "markers", "warnings"],
 "hiddenSections": []}
EOF

# Samples that each show a way the print went wrong: long source tables with long recorded
# locations and many rates (Resolve), a finding at a page's foot and an availability beside the
# edge (MC_Fades), the linked media heading at a page's foot (LogicPro and multitrack, whose
# availabilities ran past the edge too); a path with a right-to-left folder name, found by name
# and recorded (PT_UTF8_EssencePath); and the Recovery Report.
cases=(
    "MC_Fades.aaf a4" "MC_Fades.aaf letter"
    "PT_UTF8_EssencePath.aaf a4"
    "Resolve 18.5.aaf a4" "Resolve 18.5.aaf letter"
    "LogicPro 10.7.4.5614.AAF a4" "LogicPro 10.7.4.5614.AAF letter"
    "multitrack.aaf a4"
    "damaged.aaf a4" "damaged.aaf letter"
)

# The Recovery Report: a truncated copy of a sample.
source_of_damaged=$(find "$samples" -name multitrack.aaf -print -quit)
[ -n "$source_of_damaged" ] || skip "the sample multitrack.aaf is not in $samples"
head -c 30000 "$source_of_damaged" >"$work/damaged/damaged.aaf"

for case in "${cases[@]}"; do
    name=${case% *}
    paper=${case##* }
    if [ "$name" = damaged.aaf ]; then
        file=$work/damaged/damaged.aaf
    else
        file=$(find "$samples" -name "$name" -print -quit)
    fi
    if [ -z "$file" ]; then
        fail "the sample $name is not in $samples"
        continue
    fi
    stem=${name%.*}
    stem=${stem// /_}-$paper
    json=$work/$stem.json
    "$report" --media-check "$file" >"$json" 2>"$work/$stem.report.log" || true
    [ -s "$json" ] || { fail "velloc-report gave nothing for $name"; continue; }
    pdf=$HOME/out/$stem.pdf
    timeout 120 "$velloc" -VellocExportPDFTo "$pdf" -VellocPaperSize "$paper" "$file" >"$work/$stem.log" 2>&1 ||
        fail "velloc exporting $name ($paper) ended with status $? (log: $(tail -5 "$work/$stem.log"))"
    if [ ! -s "$pdf" ]; then
        fail "no PDF for $name ($paper)"
        continue
    fi
    if [ -n "${VELLOC_KEEP_PDFS:-}" ]; then cp "$pdf" "$VELLOC_KEEP_PDFS/"; fi
    problems=$(python3 "$check" "$pdf" "$json") || fail "$name ($paper): $(head -12 <<<"$problems")"
done

e2e_finish
