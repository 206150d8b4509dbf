#pragma once

#include <QProcess>
#include <QStringList>

namespace velto::test {

// Another application that owns the desktop's clipboard with the given targets ("TARGET=TEXT"), run as
// x11_clipboard_owner on the test's display. It ends when another client takes the clipboard, or, with
// `serve` at 0 or more, after serving that many targets' data; the destructor ends it otherwise.
class ClipboardOwner final {
public:
    explicit ClipboardOwner(const QStringList& targets, int serve = -1);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // True once it owns the clipboard.
    bool owns() const { return owns_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Waits until it has ended; false when it still runs after `ms`.
    bool waitForEnd(int ms);

private:
    QProcess process_;
    bool owns_ = false;
};

} // namespace velto::test
