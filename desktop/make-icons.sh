#!/usr/bin/env bash
# Draws the bitmap sizes of the AAF file type's icon from its SVG, for desktops and file
# managers that want a bitmap of the size they show. The PNGs are committed beside the SVG, so
# a build needs no SVG renderer; run this again whenever the SVG changes.
#
#   desktop/make-icons.sh        (needs rsvg-convert, from librsvg2-bin)
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "make-icons: rsvg-convert (librsvg2-bin) is not installed" >&2; exit 1; }
for size in 48; do
    rsvg-convert --width "$size" --height "$size" application-x-aaf.svg --output "application-x-aaf-$size.png"
    echo "make-icons: application-x-aaf-$size.png"
done
