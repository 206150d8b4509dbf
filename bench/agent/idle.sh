#!/usr/bin/env bash
# The idle agent's cost: starts `velto run` with a private home on a private Xvfb display (layouts us and de)
# with a private tmux server whose hooks are sourced, lets it settle, then reads its CPU time and memory from
# /proc over a quiet period. An idle agent should use no CPU (it polls nothing) and stay at most 30 MB
# resident; the largest mappings show where its memory is.
# Run by hand: bench/agent/idle.sh [build folder, default build/release] [seconds, default 30]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=$(realpath "${1:-build/release}")
seconds=${2:-30}

work=$(mktemp -d)
cleanup() {
    [ -n "${agent:-}" ] && kill "$agent" 2>/dev/null || true
    tmux kill-server 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_RUNTIME_DIR=$work/run TMUX_TMPDIR=$work
export PATH="$build:$PATH"
unset TMUX
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x800x24 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
setxkbmap -layout us,de

mkdir -p "$XDG_CONFIG_HOME/velto"
echo '{"integrations": {"tmux": {"enabled": true}}, "commandRules": {"xterm": {"vim": "xkb:de"}}}' \
    > "$XDG_CONFIG_HOME/velto/config.json"
tmux -f /dev/null new-session -d -s idle
tmux source-file hooks/velto.tmux

"$build/velto" run > "$work/agent.out" 2>&1 &
agent=$!
sleep 3

ticks() { awk '{print $14 + $15}' "/proc/$agent/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
echo "idle CPU over ${seconds} s: $(( (after - before) * 1000 / hz )) ms"
grep -E '^(VmRSS|VmHWM|RssAnon|RssFile)' "/proc/$agent/status"
rss_kb=$(awk '/^VmRSS/ {print $2}' "/proc/$agent/status")
# The figure for bench/report.
figure agent/idle.sh resident_MB "$(awk -v kb="$rss_kb" 'BEGIN { printf "%.1f", kb / 1024 }')" at_most 30
echo "libraries mapped: $(awk '$6 ~ /\.so/ {print $6}' "/proc/$agent/maps" | sort -u | wc -l)"
# Where the resident memory is: the largest mappings by resident kilobytes, anonymous ones by their kind.
echo "largest resident mappings (kB, private dirty kB, mapping):"
awk '/^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6 ? $6 : "[anonymous]") }
     /^Rss:/ { rss[name] += $2 } /^Private_Dirty:/ { dirty[name] += $2 }
     END { for (n in rss) if (rss[n] > 0) printf "%8d %8d  %s\n", rss[n], dirty[n], n }' "/proc/$agent/smaps" |
    sort -rn | head -"${VELTO_IDLE_MAPPINGS:-25}"
