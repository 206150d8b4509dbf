#!/usr/bin/env bash
# Builds the Debian package of the build with CPack and checks what it installs, what it depends on, that
# lintian finds no error or warning in it and, for an optimised build, that every program has Debian's
# hardening.
# Usage: debian_package_test.sh BUILD_DIR PRIVATE_LIBDIR CONFIG
set -euo pipefail
build=$(realpath "$1")
libdir=$2
config=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
package=$(find "$work" -maxdepth 1 -name 'velto_*.deb' | head -n 1)
[ -n "$package" ] || { echo "no package made"; cat "$work/cpack.log"; exit 1; }

contents=$(dpkg-deb --contents "$package")
for installed in ./usr/bin/velto ./usr/bin/velto-notify ./usr/share/velto/markdown/render.js \
    ./usr/share/velto/json/viewer.js ./usr/share/velto/hooks/velto.tmux "./usr/$libdir/libvelto_html_preview.so" \
    "./usr/$libdir/libvelto_desktop_commands.so" "./usr/$libdir/libvelto_audio.so" \
    "./usr/$libdir/libvelto_markdown_page.so" ./usr/share/doc/velto/copyright \
    ./usr/share/doc/velto/changelog.gz ./usr/share/man/man1/velto.1.gz; do
    grep -q " $installed\$" <<<"$contents" || { echo "not in the package: $installed"; exit 1; }
done
depends=$(dpkg-deb --field "$package" Depends)
for dependency in libqt6core6 libqt6widgets6 libjavascriptcoregtk-4.1-0 libx11-6 libxtst6 qt6-qpa-plugins; do
    grep -q "\b$dependency\b" <<<"$depends" || { echo "missing dependency $dependency in: $depends"; exit 1; }
done

# Errors and warnings only; lintian's informational notes stay out.
findings=$(lintian --fail-on none "$package" 2>&1 |
    grep -E '^[EW]: ' || true)
[ -z "$findings" ] || { echo "lintian finds:"; echo "$findings"; exit 1; }

if [ "$config" != Debug ]; then
    mkdir "$work/unpacked"
    dpkg-deb --extract "$package" "$work/unpacked"
    # hardening-check sees control-flow protection in the IBT and SHSTK marks of a program's GNU property note.
    # The linker marks a program only when every object it links is marked, the C library's start files
    # included, and Debian 12 builds its C library without them: there no program can be marked, and each of
    # our own objects must carry the marks instead.
    marked() { readelf --notes "$1" 2>/dev/null | grep 'x86 feature: IBT, SHSTK' >/dev/null; }
    cfprotection=""
    for startfile in Scrt1.o crti.o crtn.o; do
        path=$(g++ -print-file-name="$startfile")
        marked "$path" || cfprotection=--nocfprotection
    done
    if [ -n "$cfprotection" ]; then
        unmarked=$(find "$build/src" -name '*.o' -print0 | while IFS= read -r -d '' object; do
            marked "$object" || echo "${object#"$build/"}"
        done)
        [ -z "$unmarked" ] || { echo "without control-flow protection:"; echo "$unmarked"; exit 1; }
    fi
    for program in $(find "$work/unpacked/usr/bin" "$work/unpacked/usr/libexec" -type f); do
        hardening-check --quiet $cfprotection "$program" || { echo "not hardened: ${program#"$work/unpacked"}"; exit 1; }
    done
fi
echo "package $(basename "$package") depends on: $depends"
