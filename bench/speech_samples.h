#pragma once

#include "velto/cloud/http_session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>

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

// Runs the event loop until `condition` holds or the time is up; gives the condition's last answer. It is
// asked once a round and never again after it held: a condition may use up what it saw (a key event read).
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000) {
    QElapsedTimer limit;
    limit.start();
    for (;;) {
        if (condition())
            return true;
        if (limit.elapsed() >= milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

inline double secondsOf(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// A client's upload sent as a plain POST of the same request: the baseline of the upload benchmarks.
class BareUpload final {
public:
    explicit BareUpload(const HttpRequest& request)
        : request_(request.url)
        , body_(request.body) {
        for (const HttpHeader& header : request.headers)
            request_.setRawHeader(header.name, header.value);
    }

    // The seconds from sending to a full reply; nothing when no reply or an empty one came.
    std::optional<double> seconds() {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<QNetworkReply> reply(manager_.post(request_, body_));
        if (!waitFor([&] { return reply->isFinished(); }) || reply->readAll().isEmpty())
            return std::nullopt;
        return secondsOf(timer);
    }

private:
    QNetworkAccessManager manager_;
    QNetworkRequest request_;
    QByteArray body_;
};

} // namespace velto::bench
