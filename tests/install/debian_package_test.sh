#!/usr/bin/env bash
# Builds the Debian package of the build with CPack and checks what it installs and what it depends on.
# Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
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
    ./usr/share/velto/json/viewer.js ./usr/share/velto/hooks/velto.tmux ./usr/lib/velto/libvelto_html_preview.so \
    ./usr/lib/velto/libvelto_desktop_commands.so; do
    grep -q " $installed\$" <<<"$contents" || { echo "not in the package: $installed"; exit 1; }
done
depends=$(dpkg-deb --field "$package" Depends)
for dependency in libqt6core6 libqt6widgets6 libjavascriptcoregtk-4.1-0 libx11-6 libxtst6 qt6-qpa-plugins; do
    grep -q "\b$dependency\b" <<<"$depends" || { echo "missing dependency $dependency in: $depends"; exit 1; }
done
echo "package $(basename "$package") depends on: $depends"
