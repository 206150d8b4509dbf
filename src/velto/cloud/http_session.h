#pragma once

#include "base/scheduler.h"
#include "velto/cloud/call_handle.h"
#include "velto/cloud/transport_error.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

class QNetworkAccessManager;

namespace velto {

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// One request to a cloud service.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    // Sent in this order, after nothing but the headers that HTTP itself needs.
    std::vector<HttpHeader> headers;
    QByteArray body;
    // How long the request may go without any progress (nothing sent, nothing received) before it fails as
    // timed out.
    Scheduler::Duration timeout{30'000};
    // How long the whole request may take, sending and answer together, before it fails as timed out: a
    // server that keeps sending a byte now and then never ends it otherwise.
    Scheduler::Duration deadline{120'000};
    // The largest answer body taken; a larger one fails as too large as soon as it shows. The services'
    // answers (a transcript, a polished text) are far smaller.
    qint64 maxAnswerBytes = 4 * 1024 * 1024;
};

// The service's answer: any HTTP status, with the whole body (at most the request's maxAnswerBytes).
struct HttpReply {
    int status = 0;
    QByteArray body;
};

using HttpOutcome = std::variant<HttpReply, TransportError>;

// The first 300 bytes of a body as text, with one U+FFFD for each ill-formed part (a character cut at the
// end included): what an error message quotes of a service's answer.
QString bodyExcerpt(const QByteArray& body);

// A HEAD request of `url` that opens the connection to its host ahead of the requests that follow; sent and
// forgotten.
HttpRequest warmUpRequest(const QUrl& url, Scheduler::Duration timeout);

// The program's one HTTP client, shared by every cloud client, so that a connection opened ahead of time
// (a warm-up) serves the request that follows. Secure connections use the system's certificates, and a
// certificate error is never ignored. A request follows a redirect only within its own origin: it carries
// the user's key in its headers, which must not reach another host. Used on the thread that created it.
class HttpSession final {
public:
    using Completion = std::function<void(HttpOutcome outcome)>;

    // The request time-outs run on `scheduler`.
    explicit HttpSession(Scheduler& scheduler);
    // Ends every request in flight without calling back.
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Sends `request`; `done` runs once on this thread with the answer or the transport failure, unless the
    // handle is cancelled or destroyed first. A redirect to another origin is not followed: its answer is
    // the outcome.
    CallHandle send(HttpRequest request, Completion done);
    // Sends `request` and never looks at its outcome.
    void sendAndForget(HttpRequest request);

private:
    struct Call;

    std::shared_ptr<Call> start(HttpRequest request, Completion done);
    void finish(std::uint64_t id);

    Scheduler* scheduler_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::map<std::uint64_t, std::shared_ptr<Call>> calls_;
    std::uint64_t nextId_ = 1;
};

} // namespace velto
