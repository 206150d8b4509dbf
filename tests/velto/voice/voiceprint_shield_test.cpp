/*
 * Checks the disguising of 16-bit little-endian PCM: the clean-up, the pitch and tempo shift, the
 * modes built on them, and the WAV wrapper. The inputs are synthetic, so results can be judged by
 * length, sample values or measured frequency. Repeatable steps are compared byte for byte, while
 * modes with random jitter are only held to bounds. The one-second tones take 32000 bytes at 16
 * kHz mono, and the expected sizes and frequencies are derived from that.
 */
#include "velto/voice/voiceprint_shield.h"

#include "support/audio_samples.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <set>

namespace velto {
namespace {

namespace Shield = VoiceprintShield;
using VoiceprintShield::Disguise;

// The i + 1 bound drops a trailing odd byte instead of reading past the end.
std::vector<qint16> samplesOf(const QByteArray& pcm) {
    std::vector<qint16> samples;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        samples.push_back(qFromLittleEndian<qint16>(pcm.constData() + i));
    return samples;
}

// The buffer can start uninitialized because the loop writes both bytes of every sample.
QByteArray pcmOf(const std::vector<qint16>& samples) {
    QByteArray pcm(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], pcm.data() + 2 * i);
    return pcm;
}

// The frequency of a rendered tone away from its ends, where the time-pitch filter starts and stops.
double middleFrequency(const QByteArray& pcm) {
    // Cuts 3200 bytes (0.1 s) from the front and 6400 from the back, so the input must be longer
    // than 9600 bytes. The shortest render measured here, 16000 bytes, leaves 6400.
    return test::frequencyOf(pcm.mid(3200, pcm.size() - 9600));
}

TEST(VoiceprintShield, LeavesInputsShorterThanTwoSamplesAlone) {
    for (const QByteArray& input :
         {QByteArray(), QByteArray("\x01"), QByteArray("\x01\x02"), QByteArray("\x01\x02\x03")}) {
        SCOPED_TRACE(input.size());
        for (const Disguise mode : allCases<Disguise>())
            EXPECT_EQ(Shield::apply(input, mode, 300, 50, 5), input);
        EXPECT_EQ(Shield::pitchAndStretch(input, -400, 1.05f), input);
        EXPECT_EQ(Shield::sanitize(input, Shield::cleanUpIntensity), input);
    }
}

TEST(VoiceprintShield, SubtleOnSilenceIsOnlyFaintNoise) {
    const QByteArray silence(32000, '\0');
    const QByteArray subtle = Shield::apply(silence, Disguise::subtle, 0, 0, 0);
    ASSERT_EQ(subtle.size(), silence.size());
    const std::vector<qint16> samples = samplesOf(subtle);
    // An empty result would pass this check, hence the size assertion before it; the next check
    // rules out silence returned unchanged.
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](qint16 s) { return s >= -7 && s <= 7; }));
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](qint16 s) { return s != 0; }));
}

TEST(VoiceprintShield, SanitizeIsRepeatableClampedAndRemovesAnOffset) {
    // A full-scale square wave riding on an offset, with an odd byte at the end.
    std::vector<qint16> square;
    for (int i = 0; i < 16000; ++i)
        square.push_back((i / 40) % 2 ? qint16(-32768) : qint16(32767));
    const QByteArray input = pcmOf(square) + "\x05";
    const QByteArray once = Shield::sanitize(input, Shield::cleanUpIntensity);
    EXPECT_EQ(once, Shield::sanitize(input, Shield::cleanUpIntensity));
    // Only whole samples come back: 32001 bytes in, 32000 out.
    EXPECT_EQ(once.size(), input.size() - 1);
    const std::vector<qint16> samples = samplesOf(once);
    // Half of the input samples are -32768, so this shows that the negative peak is limited to
    // -32767.
    EXPECT_EQ(std::count(samples.begin(), samples.end(), qint16(-32768)), 0);

    std::vector<qint16> offset;
    const std::vector<qint16> tone = samplesOf(test::tone(440, 1, 16000, 0.2));
    for (const qint16 s : tone)
        offset.push_back(static_cast<qint16>(s + 8000));
    const std::vector<qint16> cleaned = samplesOf(Shield::sanitize(pcmOf(offset), Shield::cleanUpIntensity));
    // After a settling time of a few hundred samples, the offset is gone.
    const double mean = std::accumulate(cleaned.begin() + 8000, cleaned.end(), 0.0) / 8000;
    // The last 8000 samples hold 220 whole cycles of 440 Hz, so the tone itself averages to zero
    // and any remaining mean is offset.
    EXPECT_NEAR(mean, 0, 20);
}

TEST(VoiceprintShield, PitchAndStretchShiftsThePitchAndKeepsTheLengthTheRatePromises) {
    struct Case {
        const char* name;
        float cents;
        float rate;
        qsizetype bytes;
        double hertz;
    };
    // Frequency is 1000 * 2^(cents / 1200), so -400 cents gives 793.7 Hz; length is 32000 / rate,
    // so 1.25 gives 25600 bytes. The last three cases pin the limits: rate stays within 0.5 to 2,
    // and 6000 cents act as 2400.
    const Case cases[] = {
        {"four semitones down", -400, 1, 32000, 793.7},
        {"an octave up", 1200, 1, 32000, 2000},
        {"faster", 0, 1.25f, 25600, 1000},
        {"slower", 0, 0.625f, 51200, 1000},
        {"rate 3 acts as 2", 0, 3, 16000, 1000},
        {"rate 0 acts as 0.5", 0, 0, 64000, 1000},
        {"five octaves act as two", 6000, 1, 32000, 4000},
    };
    const QByteArray tone = test::tone(1000, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray rendered = Shield::pitchAndStretch(tone, c.cents, c.rate);
        EXPECT_EQ(rendered.size(), c.bytes);
        EXPECT_NEAR(middleFrequency(rendered), c.hertz, c.hertz * 0.015);
    }
    // No shift at rate 1 must return the input exactly, which the custom mode without shift or
    // jitter relies on below.
    EXPECT_EQ(Shield::pitchAndStretch(tone, 0, 1), tone);
}

TEST(VoiceprintShield, DeepDrawsADifferentShiftWithinItsJitterEachTime) {
    const QByteArray tone = test::tone(1000, 1);
    std::set<QByteArray> outputs;
    for (int i = 0; i < 20; ++i) {
        // The arguments after the mode are the custom shift in cents, the pitch jitter in cents
        // and the tempo jitter in percent. Deep shifts by -400 cents give or take 50, hence 771 to
        // 817 Hz below.
        const QByteArray deep = Shield::apply(tone, Disguise::deep, 0, 50, 5);
        // The tempo moves the length by at most 5 %.
        EXPECT_GE(deep.size(), 32000 / 1.05 - 2);
        EXPECT_LE(deep.size(), 32000 / 0.95 + 2);
        const double hertz = middleFrequency(deep);
        EXPECT_GE(hertz, 771);
        EXPECT_LE(hertz, 817);
        outputs.insert(deep);
    }
    // The set merges equal renders, so more than one entry proves that the draws vary.
    EXPECT_GT(outputs.size(), 1u);
}

TEST(VoiceprintShield, DisguisesByMode) {
    const QByteArray tone = test::tone(1000, 1);
    const QByteArray cleaned = Shield::sanitize(tone, Shield::cleanUpIntensity);
    EXPECT_EQ(Shield::apply(tone, Disguise::off, 300, 50, 5), tone);
    // Subtle ignores the 300 cents and both jitters; its result is the clean-up alone.
    EXPECT_EQ(Shield::apply(tone, Disguise::subtle, 300, 50, 5), cleaned);
    EXPECT_EQ(Shield::apply(tone, Disguise::custom, 0, 0, 0), cleaned);
    EXPECT_NEAR(middleFrequency(Shield::apply(tone, Disguise::high, 0, 0, 0)), 1259.9, 19);
    EXPECT_NEAR(middleFrequency(Shield::apply(tone, Disguise::custom, -1200, 0, 0)), 500, 7.5);
    // A hand-edited tempo jitter beyond 100 % draws rates of 0 and below: they play at half speed at most.
    const QByteArray stretched = Shield::apply(tone, Disguise::custom, 0, 0, 400);
    // A jitter of 400 % spans rates from -3 to 5, which are limited to 0.5 to 2, so 32000 bytes
    // become 16000 to 64000.
    EXPECT_GE(stretched.size(), 16000);
    EXPECT_LE(stretched.size(), 64000);
}

TEST(VoiceprintShield, WrapsPcmInAWavHeader) {
    const QByteArray pcm(32000, '\x11');
    const QByteArray wav = Shield::makeWAV(pcm, 16000, 1, 16).value();
    // RIFF, size + 36, WAVE, "fmt ", 16, PCM, 1 channel, 16000 Hz, 32000 bytes a second, 2, 16 bits, data,
    // size.
    EXPECT_EQ(wav.left(44),
              QByteArray::fromHex("52494646 247d0000 57415645 666d7420 10000000 0100 0100 803e0000 "
                                  "007d0000 0200 1000 64617461 007d0000"));
    EXPECT_EQ(wav.mid(44), pcm);

    const QByteArray odd = Shield::makeWAV("\x01\x02\x03", 16000, 1, 16).value();
    // An odd payload gets no padding byte: 44 + 3 = 47, and the RIFF size is 36 + 3 = 39.
    EXPECT_EQ(odd.size(), 47);
    EXPECT_EQ(qFromLittleEndian<quint32>(odd.constData() + 4), 39u);
    EXPECT_EQ(qFromLittleEndian<quint32>(odd.constData() + 40), 3u);

    // The first case has a frame of 65534 bytes, more than a qint16 holds, though its byte rate
    // fits 32 bits. The second has a 4-byte frame but needs 8,000,000,000 bytes a second, beyond
    // 32 bits.
    for (const auto& [rate, channels, bits] :
         {std::tuple<qint32, qint16, qint16>{16000, 32767, 16}, {2'000'000'000, 2, 16}}) {
        SCOPED_TRACE(rate);
        const auto result = Shield::makeWAV(pcm, rate, channels, bits);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().kind, AudioFailure::tooLarge);
    }
}

} // namespace
} // namespace velto
