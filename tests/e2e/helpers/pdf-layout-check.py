#!/usr/bin/env python3
"""Reads an exported report PDF back as its reader sees it and says what is wrong with its pages.

    pdf-layout-check.py PDF REPORT_JSON

PDF is the export, read with `pdftotext -bbox-layout`; REPORT_JSON is what `velloc-report
--media-check` wrote for the same file, from which the texts to look for come. Prints
one line per problem and exits 1 when there is any:

- a blank page, or a word outside the text area (the paper less its print margins of 36 points
  on every side);
- a number with its unit, a timecode, a rate, a size, a status word, a column heading or a short
  part of a name broken inside itself (its pieces on two lines or two pages);
- a page that holds rows of a table without that table's column headings, or that goes on
  with a table from the page before in the middle of a row;
- a section heading with none of its content after it on its page;
- a path holding a right-to-left name that does not read in its own order (its first name on
  the left, each name read in its own direction);
- a label of a label-value list (the overview's facts, the linked-media check's box, a
  finding's facts) without its own value beginning on its line, however either wraps.
"""
import bisect
import json
import os
import re
import subprocess
import sys
import unicodedata
import urllib.parse
import xml.etree.ElementTree as ET

MARGIN = 36.0
# Glyph boxes may stand a little outside the line they belong to.
TOLERANCE = 1.0

STANDARD_SECTIONS = ["Overview", "Tracks", "Source files", "Clip Events", "Linked picture & media",
                     "Markers", "Findings"]
RECOVERY_SECTIONS = ["Outcome", "Next step", "What happened", "What was recovered",
                     "What could not be verified", "Findings", "Technical facts"]

# The words a reader must find whole. Availability states as the page writes them.
STATUS_WORDS = ["Not found", "Found by name", "Not checked", "Unreadable", "Several matches",
                "Can\u2019t be checked"]
# Column headings of the page's tables that must never break (the short ones cannot be told
# apart from other words, and are left out).
COLUMN_HEADINGS = ["Availability", "Recorded location", "In timeline", "Duration", "Channels",
                   "Rendered", "Position", "Expected at", "Found at", "Format", "Stored"]

# The sections whose body is one table when the report has rows for it: the report's rows, the
# label of a row's first cell, and a column heading every page holding any of the section's body
# must also hold.
TABLES = [
    ("Tracks", "tracks", "#", "Kind"),
    ("Source files", "source_mobs", "Name", "Rate"),
    ("Clip Events", "clips", "Track", "Duration"),
    ("Markers", "markers", "Position", "Position"),
]


def rate_text(rate):
    return "%s Hz" % fmt_number(rate) if isinstance(rate, (int, float)) else None


def fmt_number(n):
    return str(int(n)) if float(n).is_integer() else str(n)


def format_bytes(n):
    """The size as the page prints it: whole bytes with thousands separators, and above 1 KB
    the size in its unit first."""
    if not isinstance(n, (int, float)):
        return []
    whole = "{:,}".format(int(round(n)))
    if n < 1024:
        return [whole + " bytes"]
    v, unit = float(n), -1
    units = ["KB", "MB", "GB", "TB"]
    while v >= 1024 and unit < len(units) - 1:
        v /= 1024
        unit += 1
    shown = ("%.1f" % v) if v < 10 else ("%.0f" % v)
    return [shown + " " + units[unit], whole + " bytes"]


def squeeze(s):
    return "".join(s.split())


def read_pages(pdf):
    xml = subprocess.run(["pdftotext", "-bbox-layout", pdf, "-"], check=True, capture_output=True).stdout
    # pdftotext writes XHTML; its namespace is dropped so that the names read plainly.
    xml = re.sub(rb'xmlns="[^"]*"', b"", xml, count=1)
    root = ET.fromstring(xml)
    pages = []
    for page in root.iter("page"):
        flow = [[word(w) for w in line.iter("word")] for line in page.iter("line")]
        flow = [line for line in flow if line]
        pages.append({"width": float(page.get("width")), "height": float(page.get("height")),
                      "flow": flow, "lines": visual_lines([w for line in flow for w in line])})
    return pages


def word(w):
    return (float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")), float(w.get("yMax")),
            w.text or "")


def visual_lines(words):
    """The page's words as a reader sees its lines, top to bottom and each left to right: words
    whose bottoms lie within a little of each other share a line, whichever block the reading
    order put them in (a table record's cells come as blocks of their own)."""
    lines = []
    for w in sorted(words, key=lambda w: (w[3], w[0])):
        if lines and abs(lines[-1][-1][3] - w[3]) <= 2.0:
            lines[-1].append(w)
        else:
            lines.append([w])
    return [sorted(line, key=lambda w: w[0]) for line in lines]


def line_text(words):
    return " ".join(w[4] for w in words)


def read_report(path):
    """The report, the first of velloc-report's lines."""
    with open(path, encoding="utf-8") as f:
        return json.loads(f.readline())


def read_payload(path):
    """The media check's payload, velloc-report's second line; {} when there is none."""
    with open(path, encoding="utf-8") as f:
        f.readline()
        line = f.readline()
    return json.loads(line) if line.strip() else {}


def is_rtl(name):
    return any(unicodedata.bidirectional(c) in ("R", "AL") for c in name)


def as_printed(name):
    """A name as pdftotext reads it from the page: its characters in the order they stand on the
    line, so a right-to-left name comes reversed (in its plain letters, NFKC)."""
    plain = unicodedata.normalize("NFKC", name)
    return plain[::-1] if is_rtl(name) else plain


def rtl_paths(report, payload):
    """The paths the page shows that hold a right-to-left name, each as the words the page puts
    before it and its names in path order: every recorded location, and where a file was found by
    name (from the AAF's folder when it is in it, as the page shows it)."""
    split = lambda p: [n for n in re.split(r"[/\\]+", p) if n]
    paths = []
    for m in report.get("source_mobs", []) or []:
        for p in m.get("linked_locations", []) or []:
            paths.append(("", split(p)))
    # The page shows a found file from the AAF's folder without the path's "." and ".." steps.
    aaf = os.path.normpath(report.get("input", {}).get("path") or "/")
    folder = split(aaf)[:-1]
    for p in (payload.get("found_at") or {}).values():
        names = split(p)
        if folder and names[:len(folder)] == folder:
            paths.append(("folder:", names[len(folder):]))
        else:
            paths.append(("at/" if p.startswith("/") else "at", names))
    return [(before, names) for before, names in paths
            if len(names) >= 2 and any(is_rtl(n) for n in names)]


def whole_texts(report):
    """Texts that must stay on one line wherever they are printed."""
    texts = set(STATUS_WORDS) | set(COLUMN_HEADINGS)
    for rate in report.get("source_properties", {}).get("audio_sample_rates", []) or []:
        texts.add("%s Hz" % fmt_number(rate))
    for m in report.get("source_mobs", []) or []:
        if rate_text(m.get("sample_rate")):
            texts.add(rate_text(m.get("sample_rate")))
        texts.update(format_bytes(m.get("data_size_bytes")))
        if isinstance(m.get("format_summary"), str):
            texts.add(m["format_summary"])
    for group in ("clips", "tracks", "markers"):
        for row in report.get(group, []) or []:
            for key, value in row.items():
                if key.endswith("_timecode") and isinstance(value, str):
                    texts.add(value)
    for key in ("start_timecode",):
        if isinstance(report.get("source_properties", {}).get(key), str):
            texts.add(report["source_properties"][key])
    # A name or path breaks between its parts (at a space or a separator), never inside a part
    # short enough to fit a line of its own; a recorded location's parts are its decoded words,
    # whichever form the page shows.
    names = [m.get("name") for m in report.get("source_mobs", []) or []]
    names += [p for m in report.get("source_mobs", []) or [] for p in m.get("linked_paths", []) or []]
    names += [c.get("source_file_name") or c.get("source_basename") for c in report.get("clips", []) or []]
    for name in names:
        if isinstance(name, str):
            parts = re.split(r"[\s/\\_\-.:]+", urllib.parse.unquote(name))
            texts.update(p for p in parts if 5 <= len(p) <= 24)
    return {t for t in texts if t and len(squeeze(t)) >= 4}


AVAILABILITY_TEXT = {"readable": "Found", "filename_match": "Found by name", "not_found": "Not found",
                     "unreadable": "Unreadable", "ambiguous": "Several matches",
                     "uncheckable": "Can\u2019t be checked"}


def expected_facts(report, payload):
    """The label-value pairs the page prints for this report, as (label, value): the value is
    what must begin on the label's first line, right of it."""
    pairs = []
    if report.get("report_kind") != "recovery":
        sp, comp, inp = (report.get(k) or {} for k in ("source_properties", "composition", "input"))
        pairs += [("Composition", sp.get("name") or comp.get("name")), ("File", inp.get("basename")),
                  ("File type", sp.get("file_type")), ("Start timecode", sp.get("start_timecode")),
                  ("Length", comp.get("length_timecode")), ("Created by", sp.get("created_by")),
                  ("Created", sp.get("created_at"))]
        for f in report.get("findings", []) or []:
            pairs.append(("What to do", f.get("action")))
    if payload.get("state") not in (None, "checking", "not_checked"):
        counts = payload.get("counts") or {}
        parts = ["{:,} {}".format(counts[k], AVAILABILITY_TEXT[k].lower()) for k in AVAILABILITY_TEXT
                 if isinstance(counts.get(k), int) and counts[k]]
        scope = [s for s in payload.get("scope") or [] if isinstance(s, str) and s]
        pairs += [("Clips\u2019 source files", ", ".join(parts)), ("Searched", scope[0] if scope else None),
                  ("Checked at", payload.get("checked_at"))]
        if payload.get("limit_reached") is True:
            pairs.append(("Limits", "The check reached its search limits."))
    return [(label, value) for label, value in pairs if isinstance(value, str) and value.strip()]


def facts_beside_values(pages, pairs):
    """Each label must stand at the start of a line with its own value beginning on that line,
    right of it: a label that wraps carries its other words on the lines below, and its value
    still starts beside its first line. Problems for the labels with no such line."""
    norm = lambda s: squeeze(unicodedata.normalize("NFKC", s))
    lines = [(n, words, page["lines"][i + 1] if i + 1 < len(page["lines"]) else [])
             for n, page in enumerate(pages, 1) for i, words in enumerate(page["lines"])]
    problems = []
    for label, value in pairs:
        want, seen = label.split(), []
        for n, words, below in lines:
            texts = [unicodedata.normalize("NFKC", w[4]) for w in words]
            k = 0
            while k < len(want) and k < len(texts) and texts[k] == unicodedata.normalize("NFKC", want[k]):
                k += 1
            if k == 0:
                continue
            # The label's other words wrapped onto the line below, at its start.
            if k < len(want) and not (below and unicodedata.normalize("NFKC", below[0][4]) ==
                                      unicodedata.normalize("NFKC", want[k])):
                continue
            beside = norm(line_text(words[k:]))
            if beside and (norm(value).startswith(beside) or beside.startswith(norm(value))):
                break
            seen.append("page %d: \"%s\"" % (n, line_text(words)))
        else:
            problems.append("the label \"%s\" is not beside its value \"%s\"%s" %
                            (label, value[:60], " (its lines: " + "; ".join(seen[:3]) + ")" if seen else
                             " (the label is not at the start of any line)"))
    return problems


def check(pdf, report_json):
    report = read_report(report_json)
    pages = read_pages(pdf)
    problems = []

    # Every word inside the text area, and no page left blank.
    for n, page in enumerate(pages, 1):
        if not page["lines"]:
            problems.append("page %d of %d is blank" % (n, len(pages)))
        left, top = MARGIN - TOLERANCE, MARGIN - TOLERANCE
        right, bottom = page["width"] - MARGIN + TOLERANCE, page["height"] - MARGIN + TOLERANCE
        for words in page["lines"]:
            for x0, y0, x1, y1, t in words:
                if x0 < left or y0 < top or x1 > right or y1 > bottom:
                    problems.append("page %d: \"%s\" at (%.0f, %.0f)-(%.0f, %.0f) is outside the text "
                                    "area of a %.0fx%.0f page" % (n, t, x0, y0, x1, y1, page["width"],
                                                                  page["height"]))

    # Nothing that must stay whole is broken: no such text runs from the end of one line (in
    # reading order, where a table cell's lines follow each other) into the next.
    flow = [line_text(words) for page in pages for words in page["flow"]]
    squeezed, ends = "", []
    for l in flow:
        squeezed += squeeze(l)
        ends.append(len(squeezed))
    for t in sorted(whole_texts(report)):
        needle = squeeze(t)
        broken = []
        for m in re.finditer("(?=" + re.escape(needle) + ")", squeezed):
            start, end = m.start(), m.start() + len(needle)
            k = bisect.bisect_right(ends, start)
            if k < len(ends) and ends[k] < end:
                broken.append("%s / %s" % (flow[k], flow[k + 1]))
        if broken:
            problems.append("\"%s\" is broken across lines %d times (e.g. %s)" %
                            (t, len(broken), broken[0]))

    # A path reads from its first name to its last, left to right, whatever script a name is in.
    printed = unicodedata.normalize("NFKC", squeezed)
    for before, names in rtl_paths(report, read_payload(report_json)):
        want = before + squeeze("/".join(as_printed(n) for n in names))
        if want not in printed:
            problems.append("the path \"%s\" does not read in its own order (wanted \"%s\")" %
                            ("/".join(names), want))

    # Every label of a label-value list beside its own value.
    problems += facts_beside_values(pages, expected_facts(report, read_payload(report_json)))

    # Section headings. A heading's count is set in smaller type than its title, which tells
    # "Tracks 26" the heading from "Tracks 26" the fact in the overview.
    sections = RECOVERY_SECTIONS if report.get("report_kind") == "recovery" else STANDARD_SECTIONS

    def section_of(words):
        t = line_text(words)
        for title in sections:
            if t == title:
                return title
            if re.fullmatch(re.escape(title) + r" [\d,]+( listed)?", t):
                size = lambda w: w[3] - w[1]
                if size(words[-1]) < 0.85 * size(words[0]):
                    return title
        return None

    # Walk the pages in order, knowing which section each line belongs to.
    current = None
    page_sections = []
    for n, page in enumerate(pages, 1):
        held = {}
        continued = current
        lines = page["lines"]
        for i, words in enumerate(lines):
            title = section_of(words)
            if title:
                current = title
                if i == len(lines) - 1:
                    problems.append("page %d: the heading \"%s\" ends the page; its content starts on "
                                    "the next" % (n, title))
                held.setdefault(title, [])
                continue
            if current:
                held.setdefault(current, []).append(line_text(words))
        page_sections.append((held, continued))

    for section, key, first, heading in TABLES:
        if not report.get(key):
            continue
        for n, (held, continued) in enumerate(page_sections, 1):
            lines = held.get(section, [])
            # Each page that holds rows of a table holds its column headings too.
            if lines and not any(re.search(r"(^| )" + re.escape(heading) + r"( |$)", l) for l in lines):
                problems.append("page %d: rows of %s without its column headings (no \"%s\")" %
                                (n, section, heading))
            # A table that goes on from the page before starts with a whole row.
            if lines and continued == section and lines[0].split()[0] != first:
                problems.append("page %d: %s goes on with part of a row: \"%s\"" % (n, section, lines[0]))
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pdf-layout-check.py PDF REPORT_JSON")
    problems = check(sys.argv[1], sys.argv[2])
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
