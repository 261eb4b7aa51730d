#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed application from
# there: it must find its report page in the installed tree (not the headless stand-in)
# and show a report. Also checks the desktop files' places and that the file type
# compiles into a MIME database.
#
#   installed-layout.sh CMAKE BUILD_DIR BINDIR DATADIR VERSION PROGRAM
#
# PROGRAM is empty when the build has no application to install; the test is then
# skipped. VELLOC_SAMPLES, when set, gives a real sample to open; without it an empty
# .aaf file is opened, which gets a Recovery Report.
set -uo pipefail
cmake=$1 build=$2 bindir=$3 datadir=$4 version=$5 program=${6:-}

if [ -z "$program" ]; then
    echo "desktop-install skipped: this build has no application to install"
    exit 0
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

for file in "$bindir/velloc" "$datadir/applications/velloc.desktop" "$datadir/mime/packages/velloc.xml" \
    "$datadir/icons/hicolor/scalable/apps/velloc.svg"; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done

# The application, the preview and the close helper find each other only side by side: each
# starts or trusts the others from its own folder (links resolved).
app=$(readlink -f "$prefix/$bindir/velloc")
folder=$(dirname "$app")
for program in velloc velloc-preview velloc-quicklook-helper; do
    [ -x "$folder/$program" ] && [ ! -L "$folder/$program" ] || fail "$program is not installed beside velloc in $folder"
done
[ "$(readlink -f "$prefix/$bindir/velloc-preview")" = "$folder/velloc-preview" ] ||
    fail "the velloc-preview on the PATH is not the one beside velloc"

# The MIME database compiler rejects a malformed type; the compiled globs and magic
# must name the AAF type.
if command -v update-mime-database >/dev/null; then
    update-mime-database "$prefix/$datadir/mime" >"$scratch/mime.log" 2>&1 || fail "update-mime-database failed"
    grep -q 'application/x-aaf:\*\.aaf' "$prefix/$datadir/mime/globs2" || fail "no *.aaf glob in the MIME database"
    grep -aq 'application/x-aaf' "$prefix/$datadir/mime/magic" || fail "no AAF magic in the MIME database"
fi

# What the desktop makes of files by their bytes alone (no .aaf name): a compound-file
# header carrying the SMPTE-prefixed class id AAF writers stamp is an AAF file; one with
# the zero class id other compound files have is not.
if command -v gio >/dev/null; then
    header() { printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1%b' "$1"; head -c 496 /dev/zero; }
    header '\x01\x02\x01\x0d\x00\x02\x00\x00\x06\x0e\x2b\x34\x03\x02\x01\x01' >"$scratch/stamped"
    header '\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$scratch/plain"
    typeOf() { XDG_DATA_DIRS="$prefix/$datadir:/usr/share" gio info -a standard::content-type "$1" | sed -n 's/.*content-type: //p'; }
    [ "$(typeOf "$scratch/stamped")" = application/x-aaf ] || fail "a stamped compound file is not application/x-aaf"
    [ "$(typeOf "$scratch/plain")" != application/x-aaf ] || fail "a plain compound file is taken for AAF"
fi

sample=""
if [ -n "${VELLOC_SAMPLES:-}" ]; then
    sample=$(find "$VELLOC_SAMPLES" -name MC_Fades.aaf -print -quit 2>/dev/null)
fi
if [ -z "$sample" ]; then
    sample=$scratch/empty.aaf
    : >"$sample"
fi

# Run from elsewhere, through the link on the PATH, with a home and settings of its own.
mkdir -p "$scratch/home" "$scratch/run"
(cd "$scratch/run" && HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config PATH="$prefix/$bindir:$PATH" \
    velloc --headless --script-log - "$sample") >"$scratch/script.log" 2>"$scratch/stderr.log"
status=$?
cat "$scratch/stderr.log" >&2
[ "$status" = 0 ] || fail "the installed velloc exited with status $status"
if grep -q 'no WebUI/index.html' "$scratch/stderr.log"; then
    fail "the installed velloc did not find its report page"
fi
name=$(basename "$sample")
grep -qF "window.showLoading(\"$name\");" "$scratch/script.log" || fail "no loading call for $name"
grep -qF "window.Velloc.version = \"$version\";" "$scratch/script.log" || fail "the page was not given version $version"
grep -qF 'window.renderReport(' "$scratch/script.log" || fail "no report was rendered"
echo "installed velloc showed the report of $name"
