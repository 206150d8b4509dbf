#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace velto::test {

// The built velto-fake-cloud, started with `arguments` for one test or benchmark and terminated with this
// object, for clients in other processes or clients that must not share a thread with the server.
class FakeCloudProgram final {
public:
    explicit FakeCloudProgram(const QStringList& arguments);
    ~FakeCloudProgram();
    FakeCloudProgram(const FakeCloudProgram&) = delete;
    FakeCloudProgram& operator=(const FakeCloudProgram&) = delete;

    // "http://127.0.0.1:<port>"; empty when the program did not start.
    QUrl origin() const { return origin_; }
    // The same port as a WebSocket origin.
    QUrl webSocketOrigin() const;

private:
    QProcess process_;
    QUrl origin_;
};

} // namespace velto::test
