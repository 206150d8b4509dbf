#include "velto/cloud/http_session.h"

#include "base/text_decoding.h"
#include "velto/cloud/service_origin.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace velto {
namespace {

constexpr qsizetype excerptBytes = 300;
constexpr qint64 readAheadBytes = 256 * 1024;

// Failures below the HTTP exchange: the connection, the proxy, the time-out. Every other error Qt reports
// comes with an HTTP status (a 401, a 500) and is an answer of the service.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Keeps Qt's network thread from reading the answer further ahead than this while the body waits to be taken.
// The network thread takes a limit only once its request has started there, which happens after the reply is
// made, in a call queued then: a limit set at once is lost, and the thread read an endless answer as fast as
// a server sent it, hundreds of megabytes before the client had seen its first four. So the limit is set from
// a call queued behind the start, and again once the answer's head has come.
void limitReadAhead(QNetworkReply& reply) {
    reply.setReadBufferSize(readAheadBytes);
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

HttpRequest warmUpRequest(const QUrl& url, Scheduler::Duration timeout) {
    HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.timeout = timeout;
    return request;
}

struct HttpSession::Call {
    Call(Scheduler& scheduler, const HttpRequest& request)
        : scheduler(scheduler)
        , timeout(request.timeout)
        , maxAnswerBytes(request.maxAnswerBytes)
        , headOnly(request.method == "HEAD")
        , idleTimer(scheduler)
        , deadlineTimer(scheduler)
        , lastProgress(scheduler.clock().now()) {}

    // Deleted later: a reply may not be destroyed inside one of its own signals. Deleting a reply that still
    // runs stops its request.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply{nullptr, [](QNetworkReply* reply) {
                                                                       if (reply)
                                                                           reply->deleteLater();
                                                                   }};
    // The context of every connection to the reply, also deleted later: the call may end inside one of them.
    std::unique_ptr<QObject, void (*)(QObject*)> listener{new QObject,
                                                          [](QObject* listener) { listener->deleteLater(); }};
    Completion done;
    // Ends the call before its reply has finished (a time-out, an answer too large); the call may be gone
    // when it returns.
    std::function<void()> end;
    Scheduler& scheduler;
    const Scheduler::Duration timeout;
    const qint64 maxAnswerBytes;
    // The answer to a HEAD request announces the size of a body it does not have.
    const bool headOnly;
    // One timer for the whole call: progress only notes its time, and the timer, when it fires early, waits
    // for the rest of the idle time that is left.
    WorkItem idleTimer;
    WorkItem deadlineTimer;
    Clock::TimePoint lastProgress;
    // The answer's body so far, taken from the reply as it arrives, so that its size is known at every step.
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    bool redirectRefused = false;

    void noteProgress() { lastProgress = scheduler.clock().now(); }

    void waitForProgress(Scheduler::Duration delay) {
        idleTimer.schedule(delay, [this] {
            const auto idle =
                std::chrono::duration_cast<Scheduler::Duration>(scheduler.clock().now() - lastProgress);
            if (idle < timeout) {
                waitForProgress(timeout - idle);
                return;
            }
            timedOut = true;
            end();
        });
    }

    // Whether the answer announces more than the client takes.
    bool announcesTooMuch() const {
        if (headOnly)
            return false;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() && length.toLongLong() > maxAnswerBytes;
    }

    // Takes what the reply holds, never more than one byte past the largest answer, which tells a body that
    // does not fit from one that just fits; false once the body does not fit.
    bool takeArrived() {
        while (!tooLarge && reply->bytesAvailable() > 0) {
            // What is there, not the whole room left: a read sized to the room allocates all of it each time.
            body.append(reply->read(std::min(reply->bytesAvailable(), maxAnswerBytes - body.size() + 1)));
            if (body.size() > maxAnswerBytes) {
                tooLarge = true;
                body.clear();
            }
        }
        return !tooLarge;
    }

    HttpOutcome outcome() {
        if (timedOut)
            return TransportError{TransportError::Kind::timedOut};
        if (tooLarge)
            return TransportError{TransportError::Kind::tooLarge};
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // A redirect that was not followed ends the call before its body is read.
        if (redirectRefused)
            return HttpReply{status.toInt(), {}};
        if (status.isValid() && !isTransportFailure(error)) {
            if (!takeArrived())
                return TransportError{TransportError::Kind::tooLarge};
            return HttpReply{status.toInt(), std::move(body)};
        }
        return TransportError::fromReplyError(isTransportFailure(error) ? error
                                                                        : QNetworkReply::UnknownNetworkError);
    }
};

HttpSession::HttpSession(Scheduler& scheduler)
    : scheduler_(&scheduler) {
}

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
    auto call = std::make_shared<Call>(*scheduler_, request);
    call->done = std::move(done);
    // The network's manager is made for the first request: an agent that sends none never starts it.
    if (!manager_)
        manager_ = std::make_unique<QNetworkAccessManager>();
    call->reply.reset(sendWith(*manager_, request));
    calls_.emplace(id, call);

    QNetworkReply* reply = call->reply.get();
    Call* raw = call.get();
    // The reply is the call's receiver: a reply deleted first (its call ended) takes the call with it.
    QMetaObject::invokeMethod(
        reply, [reply] { limitReadAhead(*reply); }, Qt::QueuedConnection);
    raw->end = [this, id] { finish(id); };
    const auto noteProgress = [raw] { raw->noteProgress(); };
    raw->waitForProgress(request.timeout);
    raw->deadlineTimer.schedule(request.deadline, [raw] {
        raw->timedOut = true;
        raw->end();
    });
    QObject* listener = raw->listener.get();
    QObject::connect(reply, &QNetworkReply::uploadProgress, listener, noteProgress);
    QObject::connect(reply, &QNetworkReply::downloadProgress, listener, noteProgress);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, listener, [raw] {
        limitReadAhead(*raw->reply);
        if (raw->announcesTooMuch()) {
            raw->tooLarge = true;
            raw->end();
        }
    });
    // Qt reports download progress at most a few times a second; each arrival is progress all the same.
    QObject::connect(reply, &QNetworkReply::readyRead, listener, [raw] {
        raw->noteProgress();
        if (!raw->takeArrived())
            raw->end();
    });
    QObject::connect(reply, &QNetworkReply::redirected, listener,
                     [raw, reply, origin = request.url](const QUrl& to) {
                         if (sameOrigin(to, origin)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         raw->redirectRefused = true;
                         reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, listener, [this, id] { finish(id); });
    return call;
}

void HttpSession::finish(std::uint64_t id) {
    const auto found = calls_.find(id);
    if (found == calls_.end())
        return;
    const std::shared_ptr<Call> call = found->second;
    calls_.erase(found);
    // A reply still running (the call ended early) says nothing more; deleting it stops its request
    // without reporting an error of its own.
    QObject::disconnect(call->reply.get(), nullptr, call->listener.get(), nullptr);
    call->idleTimer.cancel();
    call->deadlineTimer.cancel();
    if (const Completion done = std::exchange(call->done, nullptr))
        done(call->outcome());
}

} // namespace velto
