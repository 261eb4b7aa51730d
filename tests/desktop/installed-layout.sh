#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed programs from there: the
# application, the preview and velloc-report must find the report page and the engine revision
# in the installed data folder (not the headless stand-in, not the source tree) and show a
# report, and still do once the prefix is moved elsewhere. Also checks the desktop files'
# places, the AAF file type's icon, that the launchers name their programs by the prefix's own
# path (so they work with the prefix off the search path), that the install rebuilt the
# desktop's caches (a staged one with DESTDIR does not), that a double-click on an AAF file
# starts the application rather than the preview, and that no program keeps its debug info.
#
#   installed-layout.sh CMAKE BUILD_DIR BINDIR DATADIR VERSION APPDIR PAGEDIR
#
# APPDIR is the application's own folder and PAGEDIR the data folder that holds WebUI/, both
# relative to the prefix. VELLOC_SAMPLES, when set, gives a real sample to open; without it an
# empty .aaf file is opened, which gets a Recovery Report.
set -uo pipefail
cmake=$1 build=$2 bindir=$3 datadir=$4 version=$5 appdir=$6 pagedir=$7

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
    "$datadir/icons/hicolor/scalable/apps/velloc.svg" "$datadir/icons/hicolor/scalable/mimetypes/application-x-aaf.svg" \
    "$datadir/icons/hicolor/48x48/mimetypes/application-x-aaf.png"; do
    [ -e "$prefix/$file" ] || fail "$file is not installed"
done
# The file type's bitmap is a PNG of the size its folder names (width and height in its header).
png=$prefix/$datadir/icons/hicolor/48x48/mimetypes/application-x-aaf.png
[ "$(od -An -tx1 -j0 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the 48 px AAF icon is not a PNG"
[ "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ')" = " 48 48" ] ||
    fail "the 48 px AAF icon is $(od -An -tu4 --endian=big -j16 -N8 "$png") pixels"

# The launchers name their programs by their path in this prefix, not by a name the search path
# would have to find, and read as valid entries.
entry_key() { sed -n "s/^$2=//p" "$prefix/$datadir/applications/$1"; }
for case in "velloc.desktop velloc %U" "velloc-preview.desktop velloc-preview %f"; do
    read -r entry program code <<<"$case"
    [ "$(entry_key "$entry" Exec)" = "$prefix/$bindir/$program $code" ] ||
        fail "$entry runs $(entry_key "$entry" Exec), not $prefix/$bindir/$program $code"
    [ "$(entry_key "$entry" TryExec)" = "$prefix/$bindir/$program" ] ||
        fail "$entry tries $(entry_key "$entry" TryExec), not $prefix/$bindir/$program"
    [ -x "$prefix/$bindir/$program" ] || fail "$entry names $prefix/$bindir/$program, which is not there"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/$datadir"/applications/*.desktop || fail "an installed launcher is not valid"
fi

# The application, the preview and the close helper find each other only side by side: each
# starts or trusts the others from its own folder (links resolved).
app=$(readlink -f "$prefix/$bindir/velloc")
folder=$(dirname "$app")
[ "$folder" = "$(readlink -f "$prefix/$appdir")" ] || fail "velloc is installed in $folder, not in $appdir"
for program in velloc velloc-preview velloc-quicklook-helper velloc-logo-decode; do
    [ -x "$folder/$program" ] && [ ! -L "$folder/$program" ] || fail "$program is not installed beside velloc in $folder"
done
[ "$(readlink -f "$prefix/$bindir/velloc-preview")" = "$folder/velloc-preview" ] ||
    fail "the velloc-preview on the PATH is not the one beside velloc"

# The page and its resources are data: in the data folder, and nothing but programs beside them.
for file in index.html report.js report.css help.html corvane-revision.txt; do
    [ -f "$prefix/$pagedir/WebUI/$file" ] || fail "WebUI/$file is not installed in $pagedir"
done
others=$(find "$folder" -mindepth 1 ! -name 'velloc*' -printf '%P\n')
[ -z "$others" ] || fail "the programs' folder holds more than programs: $others"

# The install itself rebuilt the desktop's caches: the compiled globs and magic name the
# AAF type (the compiler rejects a malformed type), and the launcher cache has both entries.
have_mime_tools=0
if command -v update-mime-database >/dev/null && command -v update-desktop-database >/dev/null; then
    have_mime_tools=1
    grep -q 'application/x-aaf:\*\.aaf' "$prefix/$datadir/mime/globs2" 2>/dev/null ||
        fail "the install left no *.aaf glob in the MIME database"
    grep -aq 'application/x-aaf' "$prefix/$datadir/mime/magic" || fail "no AAF magic in the MIME database"
    cache=$prefix/$datadir/applications/mimeinfo.cache
    grep -q '^application/x-aaf=.*velloc\.desktop' "$cache" 2>/dev/null ||
        fail "the install left no launcher cache naming velloc.desktop for application/x-aaf"
    grep -q '^application/x-aaf=.*velloc-preview\.desktop' "$cache" ||
        fail "the preview is no longer among the applications for application/x-aaf"
else
    echo "the cache checks are skipped: update-mime-database or update-desktop-database is not installed"
fi

# What the desktop does on a double-click: the default for the type is the application, not
# the preview, which stays among the registered ones (Open With). Asked with a home and
# settings of its own, so that only the prefix's files and the system's decide, and without the
# prefix's programs on the PATH: the desktop passes over an entry whose program it cannot find.
desktop_env=(env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CONFIG_DIRS="$scratch/etc-xdg"
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_DATA_DIRS="$prefix/$datadir:/usr/share" XDG_CURRENT_DESKTOP=)
mkdir -p "$scratch/home"
if command -v gio >/dev/null && [ "$have_mime_tools" = 1 ]; then
    "${desktop_env[@]}" gio mime application/x-aaf >"$scratch/gio-mime.txt" 2>&1
    grep -q '^Default application for .*application/x-aaf.*: velloc\.desktop$' "$scratch/gio-mime.txt" ||
        fail "the default for application/x-aaf is not velloc.desktop: $(cat "$scratch/gio-mime.txt")"
    grep -q '^[[:space:]]*velloc-preview\.desktop$' "$scratch/gio-mime.txt" ||
        fail "the preview is not registered for application/x-aaf: $(cat "$scratch/gio-mime.txt")"
fi
if command -v xdg-mime >/dev/null; then
    default=$("${desktop_env[@]}" xdg-mime query default application/x-aaf 2>&1)
    [ "$default" = velloc.desktop ] || fail "xdg-mime names $default as the default for application/x-aaf"
fi

# A default someone already chose for the type is kept, and so is every other line of the
# data folder's mimeapps.list; a staged install (DESTDIR) writes the list but leaves the caches
# to the package's triggers.
stage_install() { # STAGE, with the list it starts from (or none)
    local stage=$1
    shift
    mkdir -p "$stage/usr/$datadir/applications"
    [ $# = 0 ] || printf '%b' "$1" >"$stage/usr/$datadir/applications/mimeapps.list"
    DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$stage.log" 2>&1 ||
        { cat "$stage.log" >&2; fail "the install into $stage failed"; }
}
stage_install "$scratch/stage-fresh"
[ ! -e "$scratch/stage-fresh/usr/$datadir/mime/mime.cache" ] && [ ! -e "$scratch/stage-fresh/usr/$datadir/applications/mimeinfo.cache" ] ||
    fail "a staged install rebuilt the desktop's caches"
grep -q 'DESTDIR is set' "$scratch/stage-fresh.log" || fail "a staged install does not say it left the caches"
[ "$(cat "$scratch/stage-fresh/usr/$datadir/applications/mimeapps.list")" = "$(printf '[Default Applications]\napplication/x-aaf=velloc.desktop;')" ] ||
    fail "a fresh mimeapps.list is not the application's default alone"
stage_install "$scratch/stage-other" '[Added Associations]\napplication/x-aaf=tool.desktop;\n[Default Applications]\ntext/plain=editor.desktop;\n'
[ "$(cat "$scratch/stage-other/usr/$datadir/applications/mimeapps.list")" = "$(printf '[Added Associations]\napplication/x-aaf=tool.desktop;\n[Default Applications]\napplication/x-aaf=velloc.desktop;\ntext/plain=editor.desktop;')" ] ||
    fail "the default was not added beside the list's own lines: $(cat "$scratch/stage-other/usr/$datadir/applications/mimeapps.list")"
chosen='[Default Applications]\napplication/x-aaf=other.desktop;\n'
stage_install "$scratch/stage-chosen" "$chosen"
[ "$(cat "$scratch/stage-chosen/usr/$datadir/applications/mimeapps.list")" = "$(printf '%b' "$chosen")" ] ||
    fail "a default already chosen for application/x-aaf was changed"
# A staged launcher names the program in the final prefix, not in the stage.
[ "$(sed -n 's/^Exec=//p' "$scratch/stage-chosen/usr/$datadir/applications/velloc.desktop")" = "/usr/$bindir/velloc %U" ] ||
    fail "a staged launcher runs $(sed -n 's/^Exec=//p' "$scratch/stage-chosen/usr/$datadir/applications/velloc.desktop")"
# A prefix whose path the launcher must quote: a space, and a "%" a field code would otherwise take.
odd="/opt/Velloc 100%"
mkdir -p "$scratch/stage-odd"
DESTDIR=$scratch/stage-odd "$cmake" --install "$build" --prefix "$odd" >"$scratch/stage-odd.log" 2>&1 ||
    { cat "$scratch/stage-odd.log" >&2; fail "the install into a prefix with a space failed"; }
odd_entry=$scratch/stage-odd$odd/$datadir/applications/velloc.desktop
[ "$(sed -n 's/^Exec=//p' "$odd_entry")" = "\"/opt/Velloc 100%%/$bindir/velloc\" %U" ] ||
    fail "the launcher in \"$odd\" runs $(sed -n 's/^Exec=//p' "$odd_entry")"
[ "$(sed -n 's/^TryExec=//p' "$odd_entry")" = "$odd/$bindir/velloc" ] ||
    fail "the launcher in \"$odd\" tries $(sed -n 's/^TryExec=//p' "$odd_entry")"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$odd_entry" || fail "the launcher in \"$odd\" is not valid"
fi

# An install carries no debug info unless the build asks for it (VELLOC_INSTALL_DEBUG_INFO).
if command -v readelf >/dev/null; then
    keeps=$(sed -n 's/^VELLOC_INSTALL_DEBUG_INFO:BOOL=//p' "$build/CMakeCache.txt")
    for file in "$folder"/velloc* "$prefix/$bindir"/velloc-report; do
        [ -L "$file" ] && continue
        if readelf -S "$file" | grep -q '\.debug_info'; then
            [ "$keeps" = ON ] || fail "$(basename "$file") was installed with its debug info"
        fi
    done
    echo "installed size: $(du -sh "$prefix" | cut -f1)"
fi

# What the desktop makes of files by their bytes alone (no .aaf name): a compound-file
# header carrying the SMPTE-prefixed class id AAF writers stamp is an AAF file; one with
# the zero class id other compound files have is not.
if command -v gio >/dev/null && [ "$have_mime_tools" = 1 ]; then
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

# Run from elsewhere, through the links on the PATH, with a home and settings of its own: each
# program states the engine revision of the installed data folder, and the preview shows its
# page, both marked here so that no other copy (the build's, the sources') could pass for them.
mkdir -p "$scratch/home" "$scratch/run"
name=$(basename "$sample")
run_installed() { # PREFIX, and where it is in the words of a failure
    local prefix=$1 where=$2 revision="installed-revision-$RANDOM" mark="installed-page-$RANDOM"
    printf '%s\n' "$revision" >"$prefix/$pagedir/WebUI/corvane-revision.txt"
    sed -i "0,/<body[^>]*>/s//&<p>$mark<\/p>/" "$prefix/$pagedir/WebUI/index.html"
    in_prefix() {
        (cd "$scratch/run" && HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config \
            PATH="$prefix/$bindir:$PATH" "$@")
    }
    in_prefix velloc --headless --script-log - "$sample" >"$scratch/script.log" 2>"$scratch/stderr.log"
    local status=$?
    cat "$scratch/stderr.log" >&2
    [ "$status" = 0 ] || fail "the installed velloc ($where) exited with status $status"
    if grep -q 'no WebUI/index.html' "$scratch/stderr.log"; then
        fail "the installed velloc ($where) did not find its report page"
    fi
    grep -qF "window.showLoading(\"$name\");" "$scratch/script.log" || fail "no loading call for $name ($where)"
    grep -qF "window.Velloc.version = \"$version\";" "$scratch/script.log" ||
        fail "the page was not given version $version ($where)"
    grep -qF 'window.renderReport(' "$scratch/script.log" || fail "no report was rendered ($where)"
    grep -qF "$revision" "$scratch/script.log" || fail "velloc ($where) did not read the installed engine revision"

    in_prefix velloc-preview --headless --dump "$sample" >"$scratch/preview.log" 2>&1
    grep -q '^page:' "$scratch/preview.log" || fail "the installed preview ($where) showed no page: $(head -5 "$scratch/preview.log")"
    grep -qF "$mark" "$scratch/preview.log" || fail "the installed preview ($where) did not show the installed page"

    in_prefix velloc-report "$sample" >"$scratch/report.json" 2>/dev/null
    grep -qF "$revision" "$scratch/report.json" || fail "velloc-report ($where) did not read the installed engine revision"

    # velloc-settings, in bin, imports a logo through the decode helper of its own tree.
    in_prefix velloc-settings brand-import "$prefix/$datadir/icons/hicolor/scalable/apps/velloc.svg" \
        >"$scratch/brand.json" 2>&1 || fail "velloc-settings ($where) could not import a logo: $(cat "$scratch/brand.json")"
    grep -qF '"logoDataURI": "data:image/png;base64,' "$scratch/brand.json" ||
        fail "velloc-settings ($where) stored no logo: $(cat "$scratch/brand.json")"
}
run_installed "$prefix" "installed"

# The whole tree moved to another prefix: the links are relative and every program finds the
# data folder from its own place.
moved=$scratch/elsewhere/moved-prefix
mkdir -p "$(dirname "$moved")"
mv "$prefix" "$moved"
run_installed "$moved" "moved to another prefix"
echo "installed velloc, velloc-preview and velloc-report showed the report of $name, also from a moved prefix"
