#include "velto/cloud/http_session.h"

#include "base/text_decoding.h"
#include "velto/cloud/service_origin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velto {
namespace {

constexpr qsizetype excerptBytes = 300;

// Failures below the HTTP exchange: the connection, the proxy, the time-out. Every other error Qt reports
// comes with an HTTP status (a 401, a 500) and is an answer of the service.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QNetworkReply* sendWith(QNetworkAccessManager& manager, const HttpRequest& request) {
    QNetworkRequest prepared(request.url);
    for (const HttpHeader& header : request.headers)
        prepared.setRawHeader(header.name, header.value);
    prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::UserVerifiedRedirectPolicy);
    if (request.method == "HEAD")
        return manager.head(prepared);
    if (request.method == "GET")
        return manager.get(prepared);
    if (request.method == "POST")
        return manager.post(prepared, request.body);
    return manager.sendCustomRequest(prepared, request.method, request.body);
}

} // namespace

QString bodyExcerpt(const QByteArray& body) {
    return decodeUtf8Replacing(QByteArrayView(body).first(qMin(body.size(), excerptBytes)));
}

struct HttpSession::Call {
    Call(Scheduler& scheduler, Scheduler::Duration timeout)
        : scheduler(scheduler)
        , timeout(timeout)
        , idleTimer(scheduler)
        , lastProgress(scheduler.clock().now()) {}

    // Deleted later: a reply may not be destroyed inside one of its own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply{nullptr, [](QNetworkReply* reply) {
                                                                        if (reply)
                                                                            reply->deleteLater();
                                                                    }};
    Completion done;
    Scheduler& scheduler;
    const Scheduler::Duration timeout;
    // One timer for the whole call: progress only notes its time, and the timer, when it fires early, waits
    // for the rest of the idle time that is left.
    WorkItem idleTimer;
    Clock::TimePoint lastProgress;
    bool timedOut = false;
    bool redirectRefused = false;

    void waitForProgress(Scheduler::Duration delay) {
        idleTimer.schedule(delay, [this] {
            const auto idle =
                std::chrono::duration_cast<Scheduler::Duration>(scheduler.clock().now() - lastProgress);
            if (idle < timeout) {
                waitForProgress(timeout - idle);
                return;
            }
            timedOut = true;
            reply->abort();
        });
    }

    HttpOutcome outcome() const {
        if (timedOut)
            return TransportError{TransportError::Kind::timedOut};
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // A redirect that was not followed ends the call before its body is read.
        if (redirectRefused)
            return HttpReply{status.toInt(), {}};
        if (status.isValid() && !isTransportFailure(error))
            return HttpReply{status.toInt(), reply->readAll()};
        return TransportError::fromReplyError(isTransportFailure(error) ? error
                                                                         : QNetworkReply::UnknownNetworkError);
    }
};

HttpSession::HttpSession(Scheduler& scheduler)
    : scheduler_(&scheduler)
    , manager_(std::make_unique<QNetworkAccessManager>()) {}

HttpSession::~HttpSession() {
    const auto calls = std::exchange(calls_, {});
    for (const auto& [id, call] : calls) {
        call->done = nullptr;
        call->reply->abort();
    }
}

CallHandle HttpSession::send(HttpRequest request, Completion done) {
    const std::weak_ptr<Call> started = start(std::move(request), std::move(done));
    return CallHandle([started] {
        if (const std::shared_ptr<Call> call = started.lock()) {
            call->done = nullptr;
            call->reply->abort();
        }
    });
}

void HttpSession::sendAndForget(HttpRequest request) {
    start(std::move(request), nullptr);
}

std::shared_ptr<HttpSession::Call> HttpSession::start(HttpRequest request, Completion done) {
    const std::uint64_t id = nextId_++;
    auto call = std::make_shared<Call>(*scheduler_, request.timeout);
    call->done = std::move(done);
    call->reply.reset(sendWith(*manager_, request));
    calls_.emplace(id, call);

    QNetworkReply* reply = call->reply.get();
    Call* raw = call.get();
    const auto noteProgress = [raw] { raw->lastProgress = raw->scheduler.clock().now(); };
    raw->waitForProgress(request.timeout);
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, noteProgress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, noteProgress);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [raw, reply, origin = request.url](const QUrl& to) {
        if (sameOrigin(to, origin)) {
            emit reply->redirectAllowed();
            return;
        }
        raw->redirectRefused = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, id] { finish(id); });
    return call;
}

void HttpSession::finish(std::uint64_t id) {
    const auto found = calls_.find(id);
    if (found == calls_.end())
        return;
    const std::shared_ptr<Call> call = found->second;
    calls_.erase(found);
    call->idleTimer.cancel();
    if (const Completion done = std::exchange(call->done, nullptr))
        done(call->outcome());
}

} // namespace velto
