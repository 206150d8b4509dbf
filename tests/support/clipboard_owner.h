#pragma once

#include <QProcess>
#include <QStringList>

namespace velto::test {

// Another application that owns the desktop's clipboard with the given targets ("TARGET=TEXT"), run as
// x11_clipboard_owner on the test's display. It ends when another client takes the clipboard, or, with
// `serve` at 0 or more, after serving that many targets' data; the destructor ends it otherwise. It tells
// what its readers do, and may answer badly.
class ClipboardOwner final {
public:
    enum class Answers {
        asked,
        // Nothing, as a hung application.
        never,
        // Everything, each answer 6 s late.
        late,
        // The list of its targets, but no target's data.
        listOnly,
        // The list of its targets, and a refusal for each target's data.
        refused,
        // Each target's data announced in increments of 1 GiB, none of which come.
        huge,
        // Each target's data as 50 MB in increments of 64 KiB, one every 100 ms: a large copy still on its
        // way.
        trickling,
    };

    explicit ClipboardOwner(const QStringList& targets, int serve = -1, Answers answers = Answers::asked);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // True once it owns the clipboard.
    bool owns() const { return owns_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    // Waits until it has ended; false when it still runs after `ms`.
    bool waitForEnd(int ms);
    // What it printed after "owned": "asked" for each request, "abandoned" for each window that asked and is
    // gone (its reader is done or gave up).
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
