#!/usr/bin/env bash
# `velto preview --html` against Node.js running the same five scripts (bench/markdown/render.mjs) on generated
# documents of 10 KB, 110 KB and 1 MB (make_document.mjs sections), the two alternating run by run: the median
# wall time and the median peak resident memory of each, and whether both bodies agree. Targets: at most the
# wall time and at most the peak memory of Node.js at every size.
# Usage: bench/markdown/run.sh [build folder, default build/bench] [runs, default 9; 1 MB gets half as many]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=${1:-build/bench}
runs=${2:-9}
velto=$(realpath "$build/velto")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Runs a command with its output in $work/out and $work/err; prints its wall time in milliseconds and its peak
# resident memory in MB.
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/peak" "$@" >"$work/out" 2>"$work/err"
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(($(tail -n 1 "$work/peak") / 1024))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-7s %9s  %9s %9s %6s  %9s %9s %6s  %s\n' size bytes "velto ms" "node ms" ratio "velto MB" "node MB" ratio bodies
for size in "10 KB:36" "110 KB:400" "1 MB:3650"; do
    label=${size%:*}
    node bench/markdown/make_document.mjs sections "${size#*:}" >"$work/document.md"
    count=$runs
    [ "$label" = "1 MB" ] && count=$(((runs + 1) / 2))
    velto_ms=() velto_mb=() node_ms=() node_mb=() bodies=identical
    for ((i = 0; i < count; i++)); do
        read -r ms mb < <(measure "$velto" preview --html "$work/document.md")
        velto_ms+=("$ms") velto_mb+=("$mb")
        sed -e '1,/^<article class="markdown-body">$/d' -e '/^<\/article>$/,$d' "$work/out" >"$work/velto-body"
        read -r ms mb < <(measure node bench/markdown/render.mjs "$build/markdown" "$work/document.md")
        node_ms+=("$ms") node_mb+=("$mb")
        # The page puts a line feed before and after the body.
        cmp -s <(sed '1d' "$work/velto-body") <(cat "$work/out"; echo) || bodies=DIFFERENT
    done
    vm=$(printf '%s\n' "${velto_ms[@]}" | median) nm=$(printf '%s\n' "${node_ms[@]}" | median)
    vb=$(printf '%s\n' "${velto_mb[@]}" | median) nb=$(printf '%s\n' "${node_mb[@]}" | median)
    printf '%-7s %9d  %9d %9d %6s  %9d %9d %6s  %s\n' "$label" "$(stat -c %s "$work/document.md")" "$vm" "$nm" \
        "$(ratio "$vm" "$nm")" "$vb" "$nb" "$(ratio "$vb" "$nb")" "$bodies"
    echo "  velto ms: ${velto_ms[*]}; node ms: ${node_ms[*]}"
    if [ "$bodies" = identical ]; then
        figure "markdown page $label" "wall / node" "$(ratio "$vm" "$nm")" at_most 1.0
        figure "markdown page $label" "peak memory / node" "$(ratio "$vb" "$nb")" at_most 1.0
    else
        figure "markdown page $label" "body as node's" 0 at_least 1
    fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
