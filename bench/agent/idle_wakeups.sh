#!/usr/bin/env bash
# Whether the idle agent wakes by itself: starts `velto run` with a private home on a private Xvfb display
# (layouts us and de) and a private session bus, served in turn by the XKB groups, by fcitx5 and by IBus (each
# on that bus or its own, with two keyboard input methods), lets it settle, then counts over a quiet period
# the voluntary context switches of all its threads (each is a wait that ended: a timer, a poll, a message)
# and its processor time. Nothing happens on the desktop meanwhile, so every wake-up is the agent's own: the
# target is none, and no processor time.
# Run by hand: bench/agent/idle_wakeups.sh [build folder, default build/release] [seconds, default 30]
set -euo pipefail
cd "$(dirname "$0")/../.."
source bench/figures.sh
build=$(realpath "${1:-build/release}")
seconds=${2:-30}

work=$(mktemp -d)
pids=()
stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}
cleanup() {
    stop_all
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_RUNTIME_DIR=$work/run TMPDIR=$work
export PATH="$build:$PATH"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/velto" && chmod 700 "$XDG_RUNTIME_DIR"
echo '{"defaultInputSource": "xkb:us"}' >"$XDG_CONFIG_HOME/velto/config.json"

exec 3< <(Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x800x24 2>/dev/null)
xvfb=$!
read -r display <&3
export DISPLAY=:$display
setxkbmap -layout us,de

# Waits up to 20 s for a command to succeed.
wait_for() {
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The voluntary context switches of all the agent's threads, and its processor time in clock ticks.
switches() { cat /proc/"$agent"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
ticks() { awk '{print $14 + $15}' "/proc/$agent/stat"; }

# Runs the agent with the framework set up by "$@" and gives its figures under the name $served.
measure() {
    served=$1
    shift
    # A bus of its own that starts no service on demand: a framework runs only as started here.
    printf '%s\n' '<busconfig><type>session</type>' "<listen>unix:path=$work/bus</listen>" \
        '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>' \
        '<allow own="*"/></policy></busconfig>' >"$work/bus.conf"
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus
    wait_for test -S "$work/bus"
    "$@"
    "$build/velto" run >"$work/agent-$served.out" 2>&1 &
    agent=$!
    pids+=("$agent")
    wait_for grep -q "Velto daemon started." "$work/agent-$served.out"
    echo "$served: the current source is $(velto current 2>&1)"
    # Start-up work ends, and the thread pool's threads that ran it end after their 30 s of idleness.
    sleep "${VELTO_IDLE_SETTLE:-35}"
    local hz before_switches before_ticks after_switches after_ticks
    hz=$(getconf CLK_TCK)
    before_switches=$(switches)
    before_ticks=$(ticks)
    sleep "$seconds"
    after_switches=$(switches)
    after_ticks=$(ticks)
    echo "$served: the agent's log"
    cat "$work/agent-$served.out"
    figure agent/idle_wakeups.sh "wakeups_${seconds}s_$served" $((after_switches - before_switches)) at_most 0
    figure agent/idle_wakeups.sh "cpu_ms_${seconds}s_$served" $(((after_ticks - before_ticks) * 1000 / hz)) \
        at_most 0
    stop_all
    rm -rf "$work/bus" "$XDG_CONFIG_HOME/fcitx5" "$XDG_CONFIG_HOME/ibus"
}

no_framework() { :; }

fcitx5_framework() {
    mkdir -p "$XDG_CONFIG_HOME/fcitx5"
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=keyboard-us' '' \
        '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' '[Groups/0/Items/1]' 'Name=keyboard-de' \
        'Layout=' '' '[GroupOrder]' '0=Default' >"$XDG_CONFIG_HOME/fcitx5/profile"
    fcitx5 --disable=all --enable=dbus,dbusfrontend,keyboard >"$work/fcitx5.out" 2>&1 &
    pids+=($!)
    wait_for fcitx5-remote -n
}

ibus_framework() {
    ibus-daemon --panel=disable --emoji-extension=disable --config=/usr/libexec/ibus-memconf \
        >"$work/ibus.out" 2>&1 &
    pids+=($!)
    wait_for ibus engine xkb:us::eng
}

measure xkb no_framework
measure fcitx5 fcitx5_framework
measure ibus ibus_framework
