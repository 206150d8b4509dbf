// A recording of the default microphone as a whole program, for bench/audio/run.sh to measure beside
// `parec | sox`:   record_bench SECONDS OUT   records for SECONDS and writes the 16 kHz PCM raw to OUT.
#include "bench/audio/bench_output.h"
#include "platform/linux/pulse/pulse_audio_devices.h"
#include "velto/voice/audio_recorder.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    using namespace velto;
    if (argc != 3)
        return bench::fail(QStringLiteral("Usage: record_bench SECONDS OUT"));
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    if (const std::optional<Failure<AudioFailure>> failure = recorder.start())
        return bench::fail(failure->message);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[1])));
    return bench::write(QFile::decodeName(argv[2]), recorder.stop());
}
