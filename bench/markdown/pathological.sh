#!/usr/bin/env bash
# The Markdown documents that were slow, each rendered by `velto preview --html` against ordinary prose of the
# same size (at most the 4 MiB that velto renders) in the same run, and against Node.js running the same five
# scripts on the same input. Targets: no document over 5 times the time of its prose, no peak memory over 3
# times Node's.
# Usage: bench/markdown/pathological.sh [build folder, default build/bench] [runs, default 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=${1:-build/bench}
runs=${2:-3}
velto=$(realpath "$build/velto")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Runs a command `runs` times and prints its median wall time in milliseconds and its median peak resident
# set in MB.
measure() {
    local times=() peaks=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1
        end=$(date +%s%N)
        times+=($(((end - start) / 1000000)))
        peaks+=($(($(tail -n 1 "$work/peak") / 1024)))
    done
    local middle=$(((runs + 1) / 2))
    echo "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "${middle}p") $(printf '%s\n' "${peaks[@]}" | sort -n | sed -n "${middle}p")"
}

printf '%-10s %9s  %9s %9s %6s  %9s %9s %6s\n' document bytes "velto ms" "prose ms" ratio "velto MB" "node MB" ratio
for shape in references footnotes unclosed brackets images table lists quotes; do
    node bench/markdown/make_document.mjs "$shape" >"$work/$shape.md"
    bytes=$(stat -c %s "$work/$shape.md")
    # What velto renders of it: at most its first 4 MiB (every document here is ASCII).
    head -c 4194304 "$work/$shape.md" >"$work/rendered.md"
    node bench/markdown/make_document.mjs prose "$(stat -c %s "$work/rendered.md")" >"$work/prose.md"
    read -r velto_ms velto_mb < <(measure "$velto" preview --html "$work/$shape.md")
    read -r prose_ms _ < <(measure "$velto" preview --html "$work/prose.md")
    read -r _ node_mb < <(measure node bench/markdown/render.mjs "$build/markdown" "$work/rendered.md")
    printf '%-10s %9d  %9d %9d %6s  %9d %9d %6s\n' "$shape" "$bytes" "$velto_ms" "$prose_ms" \
        "$(ratio "$velto_ms" "$prose_ms")" "$velto_mb" "$node_mb" "$(ratio "$velto_mb" "$node_mb")"
    figure "markdown slow document: $shape" "wall / prose" "$(ratio "$velto_ms" "$prose_ms")" at_most 5
    figure "markdown slow document: $shape" "peak memory / node" "$(ratio "$velto_mb" "$node_mb")" at_most 3
done
