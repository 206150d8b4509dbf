#pragma once

#include <QProcess>
#include <QString>

#include <optional>
#include <string>

namespace velto::test {

// The built browser host started as a browser starts it: with the extension's origin as its argument and
// pipes for its input and output, which the test reads and writes as frames. Killed when the object goes.
class BrowserHostProcess final {
public:
    explicit BrowserHostProcess(const QString& executable);
    ~BrowserHostProcess();
    BrowserHostProcess(const BrowserHostProcess&) = delete;
    BrowserHostProcess& operator=(const BrowserHostProcess&) = delete;

    // Writes bytes to the host's input, waiting until they are taken.
    void send(const std::string& bytes);
    // The next message the host writes; nothing when none comes within `ms`.
    std::optional<std::string> readMessage(int ms = 10000);
    // Ends the input; true when the host then exits by itself with status 0.
    bool endsCleanly();
    // The most memory the host has held, in kB; -1 when unknown.
    long peakMemoryKb() const;
    // "<runtime directory>/velto/browser-hosts/<process id>": where the host receives the agent's pushes.
    QString socketPath(const QString& runtimeDirectory) const;

    QProcess process;

private:
    bool waitForBytes(qint64 count, int ms);
};

} // namespace velto::test
