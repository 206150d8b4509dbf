#include "velto/voice/voiceprint_shield.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <SoundTouch.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

namespace velto::VoiceprintShield {
namespace {

constexpr double sampleRate = 16000;
// The frames handed to the time-pitch library and taken from it at a time.
constexpr unsigned renderBlock = 4096;
// The dither generator's starting state, the same for every call.
constexpr quint32 ditherSeed = 0x9E3779B9u;

// One period of the clean-up pass's time warp, sin(2π i / 160), computed once.
constexpr std::size_t warpSteps = 160;
const std::array<double, warpSteps> warpPeriod = [] {
    std::array<double, warpSteps> period{};
    for (std::size_t i = 0; i < warpSteps; ++i)
        period[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / warpSteps);
    return period;
}();

qint16 sampleAt(const QByteArray& pcm, std::size_t index) {
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * index);
}

// `limit` applied to a value that may not be a number: NaN takes the lower bound.
float limited(float value, float lowest, float highest) {
    return value >= highest ? highest : value >= lowest ? value : lowest;
}

} // namespace

QByteArray apply(const QByteArray& pcm, Disguise mode, float basePitch, float pitchJitter,
                 float tempoJitter) {
    if (pcm.size() < 4)
        return pcm;
    float centre = 0;
    switch (mode) {
    case Disguise::off:
        return pcm;
    case Disguise::subtle:
        return sanitize(pcm, cleanUpIntensity);
    case Disguise::deep:
        centre = -400;
        break;
    case Disguise::high:
        centre = 400;
        break;
    case Disguise::custom:
        centre = basePitch;
        break;
    }
    const float pitchSpread = std::fabs(pitchJitter);
    const float cents = randomBetween(centre - pitchSpread, centre + pitchSpread);
    const float tempoSpread = std::fabs(tempoJitter) / 100;
    const float rate = randomBetween(1 - tempoSpread, 1 + tempoSpread);
    return sanitize(pitchAndStretch(pcm, cents, rate), cleanUpIntensity);
}

QByteArray pitchAndStretch(const QByteArray& pcm, float cents, float rate) {
    if (pcm.size() < 4 || (cents == 0 && rate == 1))
        return pcm;
    // The limits of the time-pitch effect this disguise was tuned with. A hand-edited tempo jitter of 100 %
    // or more draws rates of 0 or less, which would have no length at all.
    const float playbackRate = limited(rate, 0.5f, 2.0f);
    const float shift = limited(cents, -2400, 2400);
    const auto count = static_cast<std::size_t>(pcm.size() / 2);
    const auto frames = static_cast<std::size_t>(static_cast<double>(count) / playbackRate);

    // The result is filled as the library renders, in blocks: its buffers move their whole content whenever
    // they grow, so one large input would cost quadratic time, and whole copies of the input and the output
    // as floats would cost as much memory again.
    QByteArray result(static_cast<qsizetype>(frames * 2), Qt::Uninitialized);
    std::size_t rendered = 0;
    std::vector<float> block(renderBlock);
    try {
        soundtouch::SoundTouch stretcher;
        stretcher.setSampleRate(static_cast<unsigned>(sampleRate));
        stretcher.setChannels(1);
        stretcher.setTempo(playbackRate);
        stretcher.setPitchSemiTones(shift / 100.0);
        const auto takeRendered = [&] {
            while (const unsigned received = stretcher.receiveSamples(block.data(), renderBlock)) {
                // Input samples were scaled by 1/32768; output samples are scaled by 32767 and truncated.
                for (unsigned i = 0; i < received && rendered < frames; ++i, ++rendered) {
                    const float value = block[i];
                    const float scaled = value >= 1 ? 32767.0f : std::fmax(value, -1.0f) * 32767.0f;
                    qToLittleEndian(static_cast<qint16>(scaled), result.data() + 2 * rendered);
                }
            }
        };
        for (std::size_t offset = 0; offset < count; offset += renderBlock) {
            const std::size_t size = std::min<std::size_t>(renderBlock, count - offset);
            for (std::size_t i = 0; i < size; ++i)
                block[i] = static_cast<float>(sampleAt(pcm, offset + i)) / 32768.0f;
            stretcher.putSamples(block.data(), static_cast<unsigned>(size));
            takeRendered();
        }
        stretcher.flush();
        takeRendered();
    } catch (const std::exception&) {
        return pcm;
    }
    // The length is the one the rate promises: the flush pads the end with more than that, and should the
    // library give fewer frames, silence makes up the rest.
    std::fill(result.begin() + static_cast<qsizetype>(rendered * 2), result.end(), '\0');
    return result;
}

QByteArray sanitize(const QByteArray& pcm, float intensity) {
    if (pcm.size() < 4)
        return pcm;
    const auto count = static_cast<std::size_t>(pcm.size() / 2);

    // DC-blocking filter: y[i] = 0.968 (y[i-1] + x[i] - x[i-1]).
    std::vector<float> filtered(count);
    float previousInput = 0;
    float previousOutput = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto input = static_cast<float>(sampleAt(pcm, i));
        previousOutput = 0.968f * (previousOutput + input - previousInput);
        previousInput = input;
        filtered[i] = previousOutput;
    }

    QByteArray result(static_cast<qsizetype>(count * 2), Qt::Uninitialized);
    const auto last = static_cast<double>(count - 2);
    // Dither from a linear congruential generator whose low 16 bits give a value from -7.5 to +7.5.
    quint32 state = ditherSeed;
    for (std::size_t i = 0; i < count; ++i) {
        // A sine time warp with a period of 160 samples, read between neighbouring samples.
        const double position = std::max(
            0.0, std::min(static_cast<double>(i) + static_cast<double>(intensity) * warpPeriod[i % warpSteps],
                          last));
        const auto k = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(k));
        float sample = (1 - fraction) * filtered[k] + fraction * filtered[k + 1];
        state = state * 1664525u + 1013904223u;
        sample += (static_cast<float>(state % 65536) / 32768.0f - 1.0f) * 7.5f;
        qToLittleEndian(static_cast<qint16>(std::fmin(std::fmax(sample, -32767.0f), 32767.0f)),
                        result.data() + 2 * i);
    }
    return result;
}

float randomBetween(float lower, float upper) {
    constexpr quint32 steps = 1u << 24;
    const quint32 step = QRandomGenerator::system()->bounded(0u, steps + 1);
    if (step == steps)
        return upper;
    return lower + (upper - lower) * static_cast<float>(step) / static_cast<float>(steps);
}

} // namespace velto::VoiceprintShield
