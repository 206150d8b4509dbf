#!/usr/bin/env bash
# Renders a generated 110 KB Markdown document with `velto preview --html` and, alternating with it, with
# Node.js running the same five scripts; prints the median wall times, checks that both bodies agree, then
# runs the renderer benchmark (engine load with the five scripts, and the render alone).
# Usage: bench/markdown/run.sh [build folder, default build/bench] [runs, default 11]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

node bench/markdown/make_document.mjs sections >"$work/document.md"
echo "Document: $(wc -c <"$work/document.md") bytes"

# Runs a command with its output in $work/out and $work/err and prints its wall time in milliseconds.
wall_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >"$work/out" 2>"$work/err"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

velto=() node=() rendered=()
for ((i = 0; i < runs; i++)); do
    velto+=("$(HOME="$work/home" wall_ms "$build/velto" preview --html "$work/document.md")")
    rendered+=("$(sed -n 's/^Rendered in \([0-9]*\) ms$/\1/p' "$work/err")")
    sed -e '1,/^<article class="markdown-body">$/d' -e '/^<\/article>$/,$d' "$work/out" >"$work/velto-body"
    node+=("$(wall_ms node bench/markdown/render.mjs "$build/markdown" "$work/document.md")")
done
printf 'velto preview --html  median %5d ms  (its own timing line: median %d ms)\n' \
    "$(printf '%s\n' "${velto[@]}" | median)" "$(printf '%s\n' "${rendered[@]}" | median)"
printf 'node render.mjs       median %5d ms\n' "$(printf '%s\n' "${node[@]}" | median)"
echo "velto runs: ${velto[*]}"
echo "node runs:  ${node[*]}"
# The page puts a line feed before and after the body.
if cmp -s <(sed '1d' "$work/velto-body") <(cat "$work/out"; echo); then
    echo "Bodies: identical"
else
    echo "Bodies: DIFFERENT"
fi

VELTO_BENCH_DOCUMENT="$work/document.md" "$build/bench/markdown_bench"
