/*
 * Makes, measures and pads 16-bit samples held in byte arrays, and runs outside tools for the
 * tests. tone() and frequencyOf() share one layout, two little-endian bytes a sample, so the
 * second can measure what the first made.
 */
#include "support/audio_samples.h"

#include "base/child_process.h"

#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace velto::test {
namespace {

constexpr std::chrono::seconds toolLimit{30};

double sampleAt(const QByteArray& pcm, qsizetype index) {
    return qFromLittleEndian<qint16>(pcm.constData() + 2 * index);
}

} // namespace

QByteArray tone(double hertz, double seconds, int rate, double amplitude) {
    // Half a second at 16000 Hz gives 8000 samples in 16000 bytes. The loop writes each of them,
    // so the array needs no clearing.
    const auto count = static_cast<qsizetype>(std::llround(seconds * rate));
    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        // An amplitude of 1 peaks at 32767, the largest 16-bit sample; a larger one would not fit.
        const double value =
            amplitude * 32767 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / rate);
        qToLittleEndian(static_cast<qint16>(std::lround(value)), pcm.data() + 2 * i);
    }
    return pcm;
}

double frequencyOf(const QByteArray& pcm, int rate) {
    std::optional<double> first;
    double last = 0;
    int crossings = 0;
    for (qsizetype i = 1; i < pcm.size() / 2; ++i) {
        const double before = sampleAt(pcm, i - 1);
        const double after = sampleAt(pcm, i);
        if (before < 0 && after >= 0) {
            // From -100 to 300 the line crosses zero 100 / 400 = 0.25 of a sample after the
            // earlier one.
            const double at = static_cast<double>(i - 1) + before / (before - after);
            if (!first)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // Crossings enclose one period fewer than their number: 11 of them over 400 samples at 16000
    // Hz give 10 * 16000 / 400 = 400 Hz.
    return (crossings - 1) * rate / (last - *first);
}

QByteArray paddedToWholeBlocks(QByteArray frames, int channels, int framesPerBlock) {
    const qsizetype blockBytes = static_cast<qsizetype>(framesPerBlock) * channels * 2;
    // With 2 channels and 1024 frames a block has 4096 bytes, so 5000 bytes leave 904 over and get
    // 3192 zeros.
    const qsizetype rest = frames.size() % blockBytes;
    if (rest != 0)
        frames.append(QByteArray(blockBytes - rest, '\0'));
    return frames;
}

std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments) {
    const ChildResult result = runChild(
        {.program = QStandardPaths::findExecutable(program), .arguments = arguments, .limit = toolLimit});
    if (!result) {
        ADD_FAILURE() << program.toStdString() << ": " << result.failure().message.toStdString();
        return std::nullopt;
    }
    return result.value();
}

} // namespace velto::test
