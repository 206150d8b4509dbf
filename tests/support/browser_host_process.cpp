/*
 * Talks to a host process over its standard input and output. send() writes the bytes as given, so
 * the caller frames them, while readMessage() takes off a four-byte length and returns the text
 * after it. endsCleanly() closes the input, so it comes last.
 */
#include "support/browser_host_process.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>

namespace velto::test {
namespace {

constexpr int waitMs = 10000;

} // namespace

BrowserHostProcess::BrowserHostProcess(const QString& executable) {
    process.start(executable, {QStringLiteral("chrome-extension://kjpnhccjlcpinhknefgfeldnblnijcgk/")});
    EXPECT_TRUE(process.waitForStarted(waitMs));
}

BrowserHostProcess::~BrowserHostProcess() {
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(waitMs);
    }
}

void BrowserHostProcess::send(const std::string& bytes) {
    process.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // A failed wait records a fatal failure but returns from send() only; the calling test goes
    // on.
    while (process.bytesToWrite() > 0)
        ASSERT_TRUE(process.waitForBytesWritten(waitMs));
}

std::optional<std::string> BrowserHostProcess::readMessage(int ms) {
    if (!waitForBytes(4, ms))
        return std::nullopt;
    std::uint32_t length = 0;
    // The length is in the machine's own byte order: on a little-endian one, 05 00 00 00 announces
    // five bytes.
    process.read(reinterpret_cast<char*>(&length), sizeof length);
    if (!waitForBytes(length, waitMs))
        return std::nullopt;
    return process.read(length).toStdString();
}

bool BrowserHostProcess::endsCleanly() {
    process.closeWriteChannel();
    return process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

long BrowserHostProcess::peakMemoryKb() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QString BrowserHostProcess::socketPath(const QString& runtimeDirectory) const {
    return runtimeDirectory + QStringLiteral("/velto/browser-hosts/") + QString::number(process.processId());
}

bool BrowserHostProcess::waitForBytes(qint64 count, int ms) {
    // Each wait gets the full time again, so bytes that trickle in may take longer than `ms`
    // altogether.
    while (process.bytesAvailable() < count)
        if (!process.waitForReadyRead(ms))
            return false;
    return true;
}

} // namespace velto::test
