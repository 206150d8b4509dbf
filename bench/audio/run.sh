#!/usr/bin/env bash
# The audio work of the voice features beside sox doing the same, in one run, with the ratios:
#   1. a 10-minute 48 kHz stereo WAV to 16 kHz PCM: `audio_bench convert` against
#      `sox in.wav -r 16000 -c 1 -b 16 -t raw out.raw`, alternating; median wall and CPU times, and the peak
#      memory above the same program converting a tenth of a second (the result alone is 19.2 MB);
#   2. the deep disguise of 60 s of speech: `audio_bench deep` against
#      `sox in.wav out.wav pitch -400 tempo 1.05`, alternating;
#   3. a 30 s recording from a 48 kHz stereo source of a private PulseAudio server (a null sink's monitor, fed
#      by paplay in real time): `record_bench` against `parec | sox` making the same 16 kHz PCM, both
#      recording at once; their CPU times.
# Usage: bench/audio/run.sh [build folder, default build/bench] [runs, default 7]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/bench}")
runs=${2:-7}
bench=$build/bench/audio_bench
record=$build/bench/record_bench

work=$(mktemp -d)
cleanup() {
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Runs a command and prints "wall cpu maxrss": seconds, user plus system seconds of it and its children,
# kilobytes.
measure() {
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.$BASHPID" "$@" >/dev/null 2>"$work/err.$BASHPID" ||
        { cat "$work/err.$BASHPID" >&2; exit 1; }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time.$BASHPID"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column() { awk -v c="$1" '{ print $c }' "$2" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Times `ours` against `theirs`, alternating, and prints their medians and the ratios.
compare() {
    local title=$1 ours=$2 theirs=$3
    : >"$work/ours" && : >"$work/theirs"
    for ((i = 0; i < runs; i++)); do
        measure $ours >>"$work/ours"
        measure $theirs >>"$work/theirs"
    done
    local ow oc tw tc
    ow=$(column 1 "$work/ours") oc=$(column 2 "$work/ours") tw=$(column 1 "$work/theirs") tc=$(column 2 "$work/theirs")
    echo "$title"
    printf '  velto  median wall %5.2f s  cpu %5.2f s\n' "$ow" "$oc"
    printf '  sox    median wall %5.2f s  cpu %5.2f s\n' "$tw" "$tc"
    printf '  ratio  wall %s  cpu %s\n' "$(ratio "$ow" "$tw")" "$(ratio "$oc" "$tc")"
}

echo "Making the inputs..."
sox -n -r 48000 -c 2 -b 16 "$work/long.wav" synth 600 pinknoise vol 0.3
sox -n -r 48000 -c 2 -b 16 "$work/short.wav" synth 0.1 pinknoise vol 0.3
espeak-ng -w "$work/sentence.wav" "The quick brown fox jumps over the lazy dog while the voice disguise runs its \
benchmark on a minute of synthetic speech, and the recorder listens to the same voice at forty-eight kilohertz."
sox "$work/sentence.wav" -r 16000 -c 1 -b 16 "$work/speech60.wav" repeat 12 trim 0 60
sox "$work/sentence.wav" -r 48000 -c 2 -b 16 "$work/speech30.wav" repeat 6 trim 0 30

compare "1. A 10-minute 48 kHz stereo WAV to 16 kHz PCM ($runs runs each)" \
    "$bench convert $work/long.wav $work/long.raw" \
    "sox $work/long.wav -r 16000 -c 1 -b 16 -t raw $work/sox.raw"
peak=$(column 3 "$work/ours")
baseline=$(measure "$bench" convert "$work/short.wav" "$work/short.raw" | awk '{ print $3 }')
printf '  peak memory %d KB, %d KB above the same program on 0.1 s (limit: 19200 KB result + 16384 KB)\n' \
    "$peak" "$((peak - baseline))"
printf '  output %d bytes (sox %d bytes)\n' "$(stat -c %s "$work/long.raw")" "$(stat -c %s "$work/sox.raw")"

compare "2. The deep disguise of 60 s of speech ($runs runs each)" \
    "$bench deep $work/speech60.wav $work/deep.wav" \
    "sox $work/speech60.wav $work/sox-deep.wav pitch -400 tempo 1.05"

echo "3. A 30 s recording from a 48 kHz stereo source, both recorders at once"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    --log-level=error -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse-native" \
    -L "module-null-sink sink_name=room format=s16le rate=48000 channels=2" 2>/dev/null &
server=$!
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse-native
for ((i = 0; i < 100; i++)); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-source room.monitor
measure "$record" 31 "$work/recorded.raw" >"$work/record-ours" &
ours=$!
measure bash -c "timeout 31 parec --format=s16le --rate=48000 --channels=2 | \
    sox -t raw -r 48000 -c 2 -b 16 -e signed-integer - -r 16000 -c 1 -b 16 -t raw $work/parec.raw" \
    >"$work/record-theirs" &
theirs=$!
sleep 0.5
paplay "$work/speech30.wav"
wait "$ours" "$theirs"
oc=$(awk '{ print $2 }' "$work/record-ours") tc=$(awk '{ print $2 }' "$work/record-theirs")
printf '  velto        cpu %5.2f s  %d bytes\n' "$oc" "$(stat -c %s "$work/recorded.raw")"
printf '  parec | sox  cpu %5.2f s  %d bytes\n' "$tc" "$(stat -c %s "$work/parec.raw")"
printf '  ratio        cpu %s\n' "$(ratio "$oc" "$tc")"
