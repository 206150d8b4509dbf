#!/usr/bin/env bash
# The preview window against headless Chromium on the same pages, and the browser host against jq on the same
# configuration file.
#  - Pages: a 250 KB and a 1 MB JSON document and the 110 KB Markdown document, each rendered once with
#    `velto preview --html`; then, alternating, `preview_page_load` (a preview window that ends when its page
#    has loaded, offscreen) and `chromium --headless --dump-dom` on the same page. Median wall time, and the
#    largest peak resident set of any one process of each (GNU time's figure, which covers waited-for
#    children). Target: the window within 1.2 times Chromium, in time and in memory.
#  - Settings: a getConfig message through a fresh `velto-browser-host` against `jq -c .safariPiP` on the
#    same file, each run as a new process. Target: the host no slower than jq.
# Usage: bench/previews/run.sh [bench build folder, default build/bench] [velto, default the bench build's] [runs]
# The bench build needs only: cmake --build --preset bench --target preview_page_load velto-browser-host
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=$(realpath "${1:-build/bench}")
velto=$(realpath "${2:-$build/velto}")
runs=${3:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs a command; prints its wall time in milliseconds and its peak resident set in kB.
measure() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(tail -n 1 "$work/rss")"
}

compare() {
    local name=$1 page=$2 window=() chromium=() wrss=() crss=()
    for ((i = 0; i < runs; i++)); do
        read -r ms kb < <(QT_QPA_PLATFORM=offscreen measure "$build/preview_page_load" "$page")
        window+=("$ms") wrss+=("$kb")
        read -r ms kb < <(measure chromium --headless --no-sandbox --disable-gpu --no-first-run \
            --user-data-dir="$work/profile" --dump-dom "file://$page")
        chromium+=("$ms") crss+=("$kb")
    done
    local wm cm wk ck
    wm=$(printf '%s\n' "${window[@]}" | median) cm=$(printf '%s\n' "${chromium[@]}" | median)
    wk=$(printf '%s\n' "${wrss[@]}" | sort -n | tail -1) ck=$(printf '%s\n' "${crss[@]}" | sort -n | tail -1)
    printf '%-16s window %5d ms %6.1f MB   chromium %5d ms %6.1f MB   time %.2fx  memory %.2fx\n' "$name" \
        "$wm" "$(echo "$wk / 1024" | bc -l)" "$cm" "$(echo "$ck / 1024" | bc -l)" \
        "$(echo "$wm / $cm" | bc -l)" "$(echo "$wk / $ck" | bc -l)"
    figure "preview window: $name" "wall / chromium" "$(ratio "$wm" "$cm")" at_most 1.2
    figure "preview window: $name" "peak memory / chromium" "$(ratio "$wk" "$ck")" at_most 1.2
}

node bench/json/make_document.mjs records 256000 >"$work/250k.json"
node bench/json/make_document.mjs records 1048576 >"$work/1m.json"
node bench/markdown/make_document.mjs sections >"$work/document.md"
for document in 250k.json 1m.json document.md; do
    "$velto" preview --html "$work/$document" >"$work/$document.html" 2>/dev/null
done
compare "JSON 250 KB" "$work/250k.json.html"
compare "JSON 1 MB" "$work/1m.json.html"
compare "Markdown 110 KB" "$work/document.md.html"

# The settings: one getConfig frame, answered by a fresh host each time, against jq on the same file.
mkdir -p "$HOME/.config/velto"
printf '{"safariPiP": {"enabled": true, "sites": ["video.example", "news.example"], "listMode": "whitelist"}}' \
    >"$HOME/.config/velto/config.json"
printf '\x17\x00\x00\x00{"command":"getConfig"}' >"$work/frame"
batch=200
host_total() {
    local start end
    start=$(date +%s%N)
    for ((n = 0; n < batch; n++)); do "$build/velto-browser-host" <"$work/frame" >/dev/null; done
    end=$(date +%s%N)
    echo $(((end - start) / batch / 1000))
}
jq_total() {
    local start end
    start=$(date +%s%N)
    for ((n = 0; n < batch; n++)); do jq -c .safariPiP "$HOME/.config/velto/config.json" >/dev/null; done
    end=$(date +%s%N)
    echo $(((end - start) / batch / 1000))
}
host=() jq=()
for ((i = 0; i < 5; i++)); do host+=("$(host_total)") jq+=("$(jq_total)"); done
hm=$(printf '%s\n' "${host[@]}" | median) jm=$(printf '%s\n' "${jq[@]}" | median)
printf 'getConfig        host %5d us   jq %5d us   %.2fx\n' "$hm" "$jm" "$(echo "$hm / $jm" | bc -l)"
figure "browser host getConfig" "time / jq" "$(ratio "$hm" "$jm")" at_most 1
