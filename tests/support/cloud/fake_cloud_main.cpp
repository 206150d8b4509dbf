// The fake cloud service as a program of its own, for tests and benchmarks that run the built programs or
// need the server in another process: HTTP and WebSocket upgrades on one loopback port.
//
//   velto-fake-cloud [--status N] [--body TEXT] [--header "Name: value"]... [--delay-ms N] [--record DIR]
//                    [--reply-to TRIGGER MESSAGE]... [--reply-delay-ms N]
//
// Every HTTP request gets the one scripted answer (200 with an empty body by default). With --record, each
// request is written byte for byte to DIR/<n>.http (n counting from 1), and a line "<n> <connection>
// <method> <target>" is appended to DIR/requests.log, where <connection> counts the connections from 0. A
// WebSocket client gets MESSAGE whenever it sends a text message containing TRIGGER, N ms later with
// --reply-delay-ms. The program prints its origin ("http://127.0.0.1:<port>") on a line of its own and runs
// until it is terminated.
#include "support/cloud/fake_http_server.h"
#include "support/cloud/fake_web_socket_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using velto::test::FakeHttpServer;
using velto::test::FakeWebSocketServer;
using velto::test::RecordedRequest;
using velto::test::ScriptedReply;

namespace {

void record(const QString& folder, const RecordedRequest& request, int number) {
    QFile raw(QDir(folder).filePath(QStringLiteral("%1.http").arg(number)));
    if (raw.open(QIODevice::WriteOnly))
        raw.write(request.raw);
    QFile log(QDir(folder).filePath(QStringLiteral("requests.log")));
    if (log.open(QIODevice::Append))
        log.write(QByteArray::number(number) + ' ' + QByteArray::number(request.connection) + ' ' +
                  request.method + ' ' + request.target + '\n');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();

    FakeHttpServer http;
    FakeWebSocketServer webSockets;
    ScriptedReply reply;
    QString recordFolder;
    for (qsizetype index = 1; index + 1 < arguments.size(); ++index) {
        const QString& option = arguments[index];
        const QString value = arguments[index + 1];
        if (option == QLatin1String("--status")) {
            reply.status = value.toInt();
        } else if (option == QLatin1String("--body")) {
            reply.body = value.toUtf8();
        } else if (option == QLatin1String("--header")) {
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            reply.headers.emplace_back(value.left(colon).toUtf8(), value.mid(colon + 1).trimmed().toUtf8());
        } else if (option == QLatin1String("--delay-ms")) {
            reply.delay = std::chrono::milliseconds(value.toInt());
        } else if (option == QLatin1String("--record")) {
            recordFolder = value;
        } else if (option == QLatin1String("--reply-delay-ms")) {
            webSockets.delayReplies(std::chrono::milliseconds(value.toInt()));
        } else if (option == QLatin1String("--reply-to") && index + 2 < arguments.size()) {
            webSockets.replyTo(value.toUtf8(), arguments[++index + 1].toUtf8());
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
        ++index;
    }
    http.setReply(reply);
    http.setRecording(false);
    webSockets.setRecording(false);
    http.onUpgrade([&webSockets](QTcpSocket* socket, const QByteArray& received) {
        webSockets.adopt(socket, received);
    });
    if (!recordFolder.isEmpty()) {
        QDir().mkpath(recordFolder);
        http.onRequest([recordFolder, count = 0](const RecordedRequest& request) mutable {
            record(recordFolder, request, ++count);
        });
    }
    std::printf("%s\n", qPrintable(http.origin().toString()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
