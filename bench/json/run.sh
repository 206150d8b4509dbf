#!/usr/bin/env bash
# The JSON preview against baselines measured in the same run, on the documents of the performance suite
# (bench/json/make_document.mjs):
#   - the page of every shape is at most 3 times the document;
#   - `velto preview --html` takes at most half the wall time of `jq .` writing the same document (shown with
#     the processor times as well, which a busy machine disturbs less);
#   - the 4 MiB records page loads in headless Chromium (load event and two painted frames) in at most 1.5 times
#     the time of a plain <pre> page of the same pretty text, with a peak renderer memory of at most 1.5 times.
# Usage: bench/json/run.sh [build folder, default build/bench] [runs, default 7] [browser runs, default 3]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=${1:-build/bench}
runs=${2:-7}
browser_runs=${3:-3}
velto=$(realpath "$build/velto")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Default preview settings: a home without a configuration file.
export HOME="$work/home"
mkdir -p "$HOME"

# Adds to cpu_ms the milliseconds of a time as the shell's `times` gives it (1m2.345s).
add_ms() {
    local minutes=${1%%m*} seconds=${1#*m}
    seconds=${seconds%s}
    cpu_ms=$((cpu_ms + 10#$minutes * 60000 + 10#${seconds%.*} * 1000 + 10#${seconds#*.}))
}

# Sets cpu_ms to the processor time (user and system) that the finished children of this shell have taken, in
# milliseconds. It starts no process, which would count, and is called directly, since a command substitution
# would be a shell of its own, without those children.
children_cpu_ms() {
    times >"$work/times"
    local user system
    { read -r _ && read -r user system; } <"$work/times"
    cpu_ms=0
    add_ms "$user"
    add_ms "$system"
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# The median wall time and the median processor time in milliseconds of a command over the runs, its output
# thrown away. On a busy machine the wall time holds the waits for a processor; the processor time does not.
median_ms() {
    local walls=() cpus=()
    for _ in $(seq "$runs"); do
        local start end cpu_start
        start=$(date +%s%N)
        children_cpu_ms
        cpu_start=$cpu_ms
        "$@" >/dev/null 2>&1
        children_cpu_ms
        end=$(date +%s%N)
        walls+=($(((end - start) / 1000000)))
        cpus+=($((cpu_ms - cpu_start)))
    done
    echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median)"
}

# Wall times depend on what else the machine runs: the load goes with the figures.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %6s   %9s %9s %6s   %9s %9s %6s\n' shape document page ratio "velto ms" "jq ms" ratio \
    "velto cpu" "jq cpu" ratio
for shape in records numbers strings deep key; do
    node bench/json/make_document.mjs "$shape" >"$work/$shape.json"
    "$velto" preview --html "$work/$shape.json" >"$work/$shape.html" 2>/dev/null
    document=$(stat -c %s "$work/$shape.json")
    page=$(stat -c %s "$work/$shape.html")
    read -r page_ms page_cpu < <(median_ms "$velto" preview --html "$work/$shape.json")
    # jq stops at its own nesting limit on some shapes: a time for a refusal is no baseline.
    if jq . "$work/$shape.json" >/dev/null 2>&1; then
        read -r jq_ms jq_cpu < <(median_ms jq . "$work/$shape.json")
        jq_ratio=$(ratio "$page_ms" "$jq_ms") jq_cpu_ratio=$(ratio "$page_cpu" "$jq_cpu")
    else
        jq_ms=refuses jq_ratio=- jq_cpu=refuses jq_cpu_ratio=-
    fi
    printf '%-8s %10d %10d %6s   %9d %9s %6s   %9d %9s %6s\n' "$shape" "$document" "$page" \
        "$(ratio "$page" "$document")" "$page_ms" "$jq_ms" "$jq_ratio" "$page_cpu" "$jq_cpu" "$jq_cpu_ratio"
    figure "json page: $shape" "page / document size" "$(ratio "$page" "$document")" at_most 3
    [ "$jq_ratio" = - ] || figure "json page: $shape" "wall / jq ." "$jq_ratio" at_most 0.5
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

node bench/json/pre_page.mjs "$work/records.html" >"$work/baseline.html"
echo
echo "Headless Chromium, median of $browser_runs runs (ms to load and paint, peak renderer MB):"
node bench/json/page_load.mjs "$browser_runs" "$work/records.html" "$work/baseline.html" | tee "$work/load" |
    sed "s|$work/||"
read -r _ page_ms page_mb < <(sed -n 1p "$work/load")
read -r _ pre_ms pre_mb < <(sed -n 2p "$work/load")
echo "records page / <pre> page: $(ratio "$page_ms" "$pre_ms") of the time, $(ratio "$page_mb" "$pre_mb") of the memory"
figure "json page in Chromium" "load / <pre> page" "$(ratio "$page_ms" "$pre_ms")" at_most 1.5
figure "json page in Chromium" "peak memory / <pre> page" "$(ratio "$page_mb" "$pre_mb")" at_most 1.5
