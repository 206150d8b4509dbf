#pragma once

#include <QProcess>
#include <QStringList>

namespace velto::test {

// Another application that owns the desktop's clipboard with the given targets ("TARGET=TEXT"), run as
// x11_clipboard_owner on the test's display. It ends when another client takes the clipboard, or, with
// `serve` at 0 or more, after serving that many targets' data; the destructor ends it otherwise. A hung
// one answers nothing and tells what its readers do.
class ClipboardOwner final {
public:
    enum class Answers { asked, never };

    explicit ClipboardOwner(const QStringList& targets, int serve = -1, Answers answers = Answers::asked);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // True once it owns the clipboard.
    bool owns() const { return owns_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Waits until it has ended; false when it still runs after `ms`.
    bool waitForEnd(int ms);
    // What a hung owner printed after "owned": "asked" for each request, "abandoned" for each reader that
    // gave up on its request.
    QList<QByteArray> events();
    // Waits until it has printed `event` `count` times in all.
    bool waitForEvent(const QByteArray& event, int count, int ms);

private:
    QProcess process_;
    bool owns_ = false;
    QList<QByteArray> events_;
};

// xclip owning the clipboard, or the primary selection, with one target until another client takes it or the
// object goes. It claims at the server's time of its request, so it takes the selection from any earlier
// owner.
class XclipCopy final {
public:
    enum class Selection { clipboard, primary };

    XclipCopy(const QString& target, const QByteArray& data, Selection selection = Selection::clipboard);
    ~XclipCopy();
    XclipCopy(const XclipCopy&) = delete;
    XclipCopy& operator=(const XclipCopy&) = delete;

private:
    QProcess process_;
};

} // namespace velto::test
