/*
 * Runs the fake cloud server as a child process, takes the first line it prints as its origin and
 * ends it on destruction.
 */
#include "support/cloud/fake_cloud_program.h"

#include "support/child_process.h"

namespace velto::test {

FakeCloudProgram::FakeCloudProgram(const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTheTest(process_);
    process_.start(QStringLiteral(VELTO_FAKE_CLOUD), arguments);
    // The program prints its origin once it listens, so clients can connect straight away.
    if (process_.waitForReadyRead(10000))
        origin_ = QUrl(QString::fromUtf8(process_.readLine()).trimmed());
}

FakeCloudProgram::~FakeCloudProgram() {
    process_.terminate();
    process_.waitForFinished();
}

QUrl FakeCloudProgram::webSocketOrigin() const {
    QUrl url = origin_;
    url.setScheme(QStringLiteral("ws"));
    return url;
}

} // namespace velto::test
