#!/usr/bin/env python3
"""Fails when a source file includes a header from a floor above its own.

The floors, lowest first; a folder may include from its own floor and those below:
  storage, base < walk < parser < mxf < report, media < session, settings, app, close protocol < programs
The base (random ids, base64) sits on the lowest floor beside the container, below the report and the close
protocol, and the parsing library and the base include nothing of each other.
The platform layer sits beside the libraries: only the app floor and above use it, and it
includes nothing of the application's or the preview's own folders. On the app floor, the
session (what the report run, the pages and the media check share) includes nothing of the
settings or the application, which both use it. Tests and benchmarks may include anything.
"""
import pathlib
import re
import sys

FLOORS = [
    ("Corvane/storage/", 0),
    ("Velloc/base/", 0),
    ("Corvane/walk/", 1),
    ("Corvane/parser/", 2),
    ("Corvane/mxf/", 3),
    ("Velloc/report/", 4),
    ("Velloc/media/", 4),
    ("Velloc/session/", 5),
    ("Velloc/settings/", 5),
    ("Velloc/app/", 5),
    ("Velloc/VellocVersion.h", 5),  # generated; programs pass the version on
    ("quicklook-close/", 5),
    ("tools/", 6),
    ("quicklook-preview/", 6),
    ("quicklook-helper/", 6),
]
PLATFORM = "platform/"
PLATFORM_USERS_FROM = 5
# Folders of one floor that must not include another of it, as (folder, folder it must not include).
APART = [
    ("Velloc/base/", "Corvane/"),
    ("Corvane/", "Velloc/base/"),
    ("Velloc/session/", "Velloc/settings/"),
    ("Velloc/session/", "Velloc/app/"),
]
UNCHECKED = ("tests/", "bench/", "build")
# Includes that break the floors and are still to be moved, as (file, included) pairs; none
# today. Any other crossing fails the check.
KNOWN = set()
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def floor_of(path):
    for prefix, floor in FLOORS:
        if path.startswith(prefix):
            return floor
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = []
    for file in sorted(root.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".hpp", ".cc", ".in") or not file.is_file():
            continue
        rel = file.relative_to(root).as_posix()
        if rel.startswith(UNCHECKED):
            continue
        own = floor_of(rel)
        in_platform = rel.startswith(PLATFORM)
        if own is None and not in_platform:
            continue
        for included in INCLUDE.findall(file.read_text(errors="replace")):
            if (rel, included) in KNOWN:
                continue
            if not (root / included).exists() and not included.endswith("VellocVersion.h"):
                continue  # a header of the same folder or of a dependency
            if included.startswith(PLATFORM):
                if in_platform:
                    continue
                if own < PLATFORM_USERS_FROM:
                    problems.append(f"{rel}: includes {included}, but only the app floor and above use the platform layer")
                continue
            theirs = floor_of(included)
            if theirs is None:
                continue
            if any(rel.startswith(folder) and included.startswith(other) for folder, other in APART):
                problems.append(f"{rel}: includes {included}, which uses its folder")
                continue
            if in_platform:
                if theirs >= PLATFORM_USERS_FROM:
                    problems.append(f"{rel}: the platform layer includes {included}, a folder that uses it")
                continue
            if theirs > own:
                problems.append(f"{rel}: includes {included} from a higher floor")
    for problem in problems:
        print(f"check-layers: {problem}")
    if problems:
        return 1
    if KNOWN:
        print(f"check-layers: every include keeps to its floor, but for {len(KNOWN)} known crossing(s) still to move")
    else:
        print("check-layers: every include keeps to its floor")
    return 0


if __name__ == "__main__":
    sys.exit(main())
