#include "velto/voice/voiceprint_shield.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <SoundTouch.h>

#include <cmath>
#include <exception>
#include <numbers>
#include <vector>

namespace velto::VoiceprintShield {
namespace {

constexpr double sampleRate = 16000;
// The dither generator's starting state, the same for every call.
constexpr quint32 ditherSeed = 0x9E3779B9u;

std::vector<float> samplesOf(const QByteArray& pcm) {
    std::vector<float> samples(static_cast<std::size_t>(pcm.size() / 2));
    const char* next = pcm.constData();
    for (float& sample : samples) {
        sample = qFromLittleEndian<qint16>(next);
        next += 2;
    }
    return samples;
}

// `limit` applied to a value that may not be a number: NaN takes the lower bound.
float limited(float value, float lowest, float highest) {
    return value >= highest ? highest : value >= lowest ? value : lowest;
}

} // namespace

QByteArray apply(const QByteArray& pcm, Disguise mode, float basePitch, float pitchJitter, float tempoJitter) {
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
    std::vector<float> samples = samplesOf(pcm);
    const auto frames = static_cast<std::size_t>(static_cast<double>(samples.size()) / playbackRate);
    for (float& sample : samples)
        sample /= 32768.0f;

    std::vector<float> rendered;
    rendered.reserve(frames);
    try {
        soundtouch::SoundTouch stretcher;
        stretcher.setSampleRate(static_cast<unsigned>(sampleRate));
        stretcher.setChannels(1);
        stretcher.setTempo(playbackRate);
        stretcher.setPitchSemiTones(shift / 100.0);
        stretcher.putSamples(samples.data(), static_cast<unsigned>(samples.size()));
        stretcher.flush();
        std::vector<float> block(4096);
        while (rendered.size() < frames) {
            const unsigned received = stretcher.receiveSamples(block.data(), static_cast<unsigned>(block.size()));
            if (received == 0)
                break;
            rendered.insert(rendered.end(), block.begin(), block.begin() + received);
        }
    } catch (const std::exception&) {
        return pcm;
    }
    // The flush pads the end with the library's own silence; the length is the one the rate promises.
    rendered.resize(frames, 0.0f);

    QByteArray result(static_cast<qsizetype>(frames * 2), Qt::Uninitialized);
    char* next = result.data();
    for (const float value : rendered) {
        const float scaled = value >= 1 ? 32767.0f : std::fmax(value, -1.0f) * 32767.0f;
        qToLittleEndian(static_cast<qint16>(scaled), next);
        next += 2;
    }
    return result;
}

QByteArray sanitize(const QByteArray& pcm, float intensity) {
    if (pcm.size() < 4)
        return pcm;
    std::vector<float> filtered = samplesOf(pcm);
    const std::size_t count = filtered.size();

    // DC-blocking filter: y[i] = 0.968 (y[i-1] + x[i] - x[i-1]).
    float previousInput = 0;
    float previousOutput = 0;
    for (float& sample : filtered) {
        const float input = sample;
        previousOutput = 0.968f * (previousOutput + input - previousInput);
        previousInput = input;
        sample = previousOutput;
    }

    // A sine time warp with a period of 160 samples, read between neighbouring samples.
    std::vector<float> warped(count);
    const auto last = static_cast<double>(count - 2);
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / 160;
        const double position =
            std::max(0.0, std::min(static_cast<double>(i) + static_cast<double>(intensity) * std::sin(phase), last));
        const auto k = static_cast<std::size_t>(position);
        const auto fraction = static_cast<float>(position - static_cast<double>(k));
        warped[i] = (1 - fraction) * filtered[k] + fraction * filtered[k + 1];
    }

    // Dither from a linear congruential generator whose low 16 bits give a value from -7.5 to +7.5.
    quint32 state = ditherSeed;
    for (float& sample : warped) {
        state = state * 1664525u + 1013904223u;
        sample += (static_cast<float>(state % 65536) / 32768.0f - 1.0f) * 7.5f;
    }

    QByteArray result(static_cast<qsizetype>(count * 2), Qt::Uninitialized);
    char* next = result.data();
    for (const float sample : warped) {
        qToLittleEndian(static_cast<qint16>(std::fmin(std::fmax(sample, -32767.0f), 32767.0f)), next);
        next += 2;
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
