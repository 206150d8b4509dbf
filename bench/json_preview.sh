#!/usr/bin/env bash
# Times `velto preview --html` on a generated 4 MiB JSON document against `jq .` on the same file, with the
# peak memory of each. Run by hand on an optimised build:
#     cmake --preset release && cmake --build --preset release && bench/json_preview.sh
# Target: the page in at most half of jq's wall time, with a peak below 150 MB.
set -euo pipefail
cd "$(dirname "$0")/.."

velto=$(realpath "${1:-build/release/velto}")
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Default preview settings: a home without a configuration file.
export HOME="$work/home"
mkdir -p "$HOME"

node bench/generate_json.mjs > "$work/doc.json"

# Prints the median wall time and the median processor time (user and system) in milliseconds, and the
# largest peak resident set in MB, over the runs. Processor time varies less on a busy machine.
measure() {
    local walls=() cpus=() peak=0
    for _ in $(seq "$runs"); do
        local start end rss user system
        start=$(date +%s%N)
        /usr/bin/time -f '%M %U %S' -o "$work/usage" "$@" > /dev/null 2> /dev/null
        end=$(date +%s%N)
        walls+=($(((end - start) / 1000000)))
        read -r rss user system < <(tail -n 1 "$work/usage")
        cpus+=("$(echo "($user + $system) * 1000" | bc -l)")
        ((rss > peak)) && peak=$rss
    done
    printf '%6.0f ms wall  %6.0f ms processor  peak %6.1f MB\n' "$(median "${walls[@]}")" "$(median "${cpus[@]}")" \
        "$(echo "$peak / 1024" | bc -l)"
}

median() {
    printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"
}

page=$(measure "$velto" preview --html "$work/doc.json")
jq=$(measure jq . "$work/doc.json")
echo "velto preview --html: $page"
echo "jq .                : $jq"
printf 'page / jq           : %.2f of the wall time\n' "$(echo "${page%% ms wall*} / ${jq%% ms wall*}" | bc -l)"
