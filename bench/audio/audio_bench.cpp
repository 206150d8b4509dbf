// The file work of the voice features as a whole program, for bench/audio/run.sh to time beside sox:
//   audio_bench convert IN OUT   IN (any sound file) as 16 kHz PCM, written raw to OUT
//   audio_bench deep IN OUT      the deep disguise of IN (16 kHz mono) as a WAV file OUT
#include "bench/audio/bench_output.h"
#include "velto/voice/pcm_converter.h"
#include "velto/voice/voiceprint_shield.h"

#include <QFile>

int main(int argc, char** argv) {
    using namespace velto;
    const QByteArray mode = argc == 4 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "convert" || mode == "deep") {
        const AudioResult pcm = PCMConverter::convertFile(QFile::decodeName(argv[2]));
        if (!pcm)
            return bench::fail(pcm.failure().message);
        if (mode == "convert")
            return bench::write(QFile::decodeName(argv[3]), pcm.value());
        const QByteArray deep =
            VoiceprintShield::apply(pcm.value(), VoiceprintShield::Disguise::deep, 0, 50, 5);
        return bench::write(QFile::decodeName(argv[3]),
                            VoiceprintShield::makeWAV(deep, 16000, 1, 16).value());
    }
    return bench::fail(QStringLiteral("Usage: audio_bench convert IN OUT | deep IN OUT"));
}
