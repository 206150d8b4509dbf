#!/usr/bin/env bash
# The agent's memory while another application offers a huge copy: `velto run` with clipboard history on, a
# private home on a private Xvfb display, and xclip offering 400 MB of text, twenty times what the history
# keeps of a text. The agent looks at it and keeps nothing; its peak resident memory over its whole run shows
# what the look cost. It should refuse the copy once the transfer passes the 20 MiB it keeps (xclip announces
# no size) and stay under 100 MB.
# Run by hand: bench/agent/huge_selection.sh [build folder, default build/release] [megabytes, default 400]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=$(realpath "${1:-build/release}")
megabytes=${2:-400}

work=$(mktemp -d)
cleanup() {
    [ -n "${xclip:-}" ] && kill "$xclip" 2>/dev/null || true
    [ -n "${agent:-}" ] && kill "$agent" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x800x24 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display

mkdir -p "$XDG_CONFIG_HOME/velto"
echo '{"clipboard": {"enabled": true}}' > "$XDG_CONFIG_HOME/velto/config.json"
defaults=$XDG_CONFIG_HOME/com.korvane.velto/defaults.ini

# Waits up to 60 s for a command to succeed.
wait_for() {
    for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
    echo "gave up waiting for: $*" >&2
    return 1
}
saved_count() { sed -n 's/^clipboardChangeCount=//p' "$defaults" 2>/dev/null; }
count_saved() { [ -n "$(saved_count)" ]; }
count_moved() { [ "$(saved_count)" != "$before" ]; }

"$build/velto" run > "$work/agent.out" 2>&1 &
agent=$!
wait_for grep -q "Velto daemon started." "$work/agent.out"
# The agent's first look, at the empty clipboard, is saved before the copy comes.
wait_for count_saved
before=$(saved_count)
echo "resident before the copy: $(awk '/^VmRSS/ {print $2}' "/proc/$agent/status") kB"

head -c "${megabytes}M" /dev/zero | tr '\0' 'a' | xclip -quiet -selection clipboard -t UTF8_STRING > /dev/null 2>&1 &
xclip=$!
# The agent saves the change count it saw once it has looked at the copy.
wait_for count_moved
grep -E '^(VmRSS|VmHWM)' "/proc/$agent/status"
peak_kb=$(awk '/^VmHWM/ {print $2}' "/proc/$agent/status")
kill -0 "$agent"
figure agent/huge_selection.sh peak_MB "$(awk -v kb="$peak_kb" 'BEGIN { printf "%.1f", kb / 1024 }')" at_most 100
