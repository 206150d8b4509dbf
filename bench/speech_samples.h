#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <functional>
#include <numbers>

namespace velto::bench {

// Bytes of 16 kHz mono 16-bit PCM per second.
inline constexpr int bytesPerSecond = 32000;

// Speech-like audio in 16 kHz PCM: a tone with a slow swell, never silent.
inline QByteArray syntheticPcm(int seconds) {
    QByteArray pcm(qsizetype(seconds) * bytesPerSecond, Qt::Uninitialized);
    auto* samples = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype index = 0; index < pcm.size() / 2; ++index) {
        const double t = static_cast<double>(index) / 16000.0;
        samples[index] = static_cast<qint16>(8000.0 * std::sin(2 * std::numbers::pi * 220 * t) *
                                             (0.6 + 0.4 * std::sin(t)));
    }
    return pcm;
}

// Runs the event loop until `condition` holds or the time is up; gives the condition.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    QElapsedTimer limit;
    limit.start();
    while (!condition() && limit.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return condition();
}

inline double secondsOf(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace velto::bench
