#!/usr/bin/env bash
# Makes the logo import's test images in OUT_DIR, one of each format the import reads plus
# the files that must not take long: a 5100x5100 PNG, and a small progressive JPEG with
# thousands of empty scans. Every image is a 2:1 drawing (red left half, blue right half).
#
#   make-logo-fixtures.sh OUT_DIR
#
# Uses rsvg-convert (librsvg2-bin), cjpeg (libjpeg-turbo-progs), ppm2tiff (libtiff-tools) and
# heif-enc (libheif-examples); a file whose tool is missing is simply not made.
set -euo pipefail
out=${1:?usage: make-logo-fixtures.sh OUT_DIR}
mkdir -p "$out"
cd "$out"
have() { command -v "$1" >/dev/null; }

cat >logo.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">
  <rect x="0" y="0" width="100" height="100" fill="#dc1414"/>
  <rect x="100" y="0" width="100" height="100" fill="#1414dc"/>
</svg>
SVG
# Sized by its view box alone.
sed 's/ width="200" height="100"//' logo.svg >viewbox.svg

# A binary PPM of W by H, red left half and blue right half.
ppm() {
    local w=$1 h=$2
    printf 'P6\n%d %d\n255\n' "$w" "$h"
    python3 -c "
import sys
w, h = $w, $h
row = b'\xdc\x14\x14' * (w // 2) + b'\x14\x14\xdc' * (w - w // 2)
sys.stdout.buffer.write(row * h)"
}
ppm 300 150 >logo.ppm

if have rsvg-convert; then
    rsvg-convert -f png -w 300 -h 150 logo.svg -o logo.png
    rsvg-convert -f png -w 5100 -h 5100 logo.svg -o big.png
    rsvg-convert -f pdf logo.svg -o logo.pdf
fi
if have cjpeg; then
    cjpeg -quality 90 logo.ppm >logo.jpg
    # A large black picture compresses to almost nothing; its scans are then repeated.
    { printf 'P6\n2048 2048\n255\n'; head -c $((2048 * 2048 * 3)) /dev/zero; } | cjpeg -progressive >dark.jpg
    python3 - dark.jpg scan-bomb.jpg 3000 <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
scans = int(sys.argv[3])
# The last scan: from its SOS marker to the end-of-image marker.
last = data.rfind(b'\xff\xda')
end = data.rfind(b'\xff\xd9')
if last < 0 or end < last:
    sys.exit('no scan found')
open(sys.argv[2], 'wb').write(data[:end] + data[last:end] * scans + data[end:])
PY
    rm dark.jpg
fi
have ppm2tiff && ppm2tiff logo.ppm logo.tif
if have heif-enc && [ -f logo.jpg ]; then
    heif-enc -q 90 -o logo.heic logo.jpg >/dev/null 2>&1 || rm -f logo.heic
fi
rm logo.ppm
