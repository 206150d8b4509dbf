#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed `velto preview --html` on a Markdown and
# a JSON file, through a symbolic link in another folder (as ~/.local/bin/velto would be), in a private mount
# namespace where empty folders cover the build and source trees: the program has only its installed files.
# Usage: installed_prefix_test.sh BUILD_DIR SOURCE_DIR PRIVATE_LIBDIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# As the README installs it: stripped, as the package is.
cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
for installed in bin/velto bin/velto-notify share/velto/markdown/render.js share/velto/json/viewer.js \
    share/velto/hooks/velto.tmux share/velto/hooks/velto.zsh "$libdir/libvelto_html_preview.so" \
    "$libdir/libvelto_desktop_commands.so" "$libdir/libvelto_audio.so" \
    "$libdir/libvelto_markdown_page.so" share/doc/velto/copyright share/doc/velto/changelog.gz \
    share/man/man1/velto.1.gz share/man/man1/velto-notify.1.gz; do
    [ -e "$work/prefix/$installed" ] || { echo "not installed: $installed"; exit 1; }
done

# No program or library carries debug information (the desktop commands' library alone had a hundred megabytes).
while IFS= read -r -d '' file; do
    sections=$(readelf -S "$file" 2>/dev/null || true)
    if [[ $sections == *.debug_info* ]]; then
        echo "installed with debug information: ${file#"$work/prefix/"}"
        exit 1
    fi
done < <(find "$work/prefix" -type f -print0)

mkdir -p "$work/home/.local/bin" "$work/files"
ln -s "$work/prefix/bin/velto" "$work/home/.local/bin/velto"
printf '# Installed heading\n\nSome *text*.\n' >"$work/files/notes.md"
printf '{"installed": [1, 2, 3]}\n' >"$work/files/data.json"

# A mount namespace made directly where the test may (root with the capability), else through a user namespace.
namespace=(unshare --mount)
"${namespace[@]}" true 2>/dev/null || namespace+=(--map-root-user)
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "skipped: this machine lets the test make no mount namespace to hide the trees in"
    exit 77
fi
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
# The sanitizer build's suppression files are in the source tree, which the namespace hides: copies stand in.
for options in LSAN_OPTIONS UBSAN_OPTIONS; do
    suppressions=$(sed -nE 's/^(.*:)?suppressions=([^:]*).*/\2/p' <<<"${!options-}")
    [ -n "$suppressions" ] || continue
    cp "$suppressions" "$work/$options.supp"
    export "$options=${!options//"$suppressions"/"$work/$options.supp"}"
done
"${namespace[@]}" bash -euo pipefail -c '
    mount -t tmpfs hidden "$1"
    case "$2" in "$1" | "$1"/*) ;; *) mount -t tmpfs hidden "$2" ;; esac
    velto="$3/home/.local/bin/velto"
    "$velto" preview --html "$3/files/notes.md" >"$3/notes.html" 2>"$3/notes.err"
    "$velto" preview --html "$3/files/data.json" >"$3/data.html" 2>"$3/data.err"
' hide "$source" "$build" "$work"

grep -q '<h1[^>]*>Installed heading</h1>' "$work/notes.html" || { echo "no rendered Markdown"; exit 1; }
grep -q '<em>text</em>' "$work/notes.html" || { echo "no rendered Markdown emphasis"; exit 1; }
viewer=$(head -n 1 "$source/resources/json/viewer.js")
grep -qF "$viewer" "$work/data.html" || { echo "the JSON page lacks the installed viewer script"; exit 1; }
grep -q 'id="velto-raw-data">{' "$work/data.html" || { echo "no JSON document for the tree"; exit 1; }
# The licences of the bundled script libraries go with them.
for bundled in markdown-it markdown-it-footnote markdown-it-task-lists highlight.min.js; do
    grep -q "usr/share/velto/markdown/$bundled" "$work/prefix/share/doc/velto/copyright" ||
        { echo "no licence for $bundled"; exit 1; }
done
echo "installed prefix works without the build tree"
