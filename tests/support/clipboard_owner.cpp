/*
 * Runs helper programs that own a selection for a test: the one named by VELTO_CLIPBOARD_OWNER,
 * whose way of answering is set by options, and xclip. The first prints "owned" once it holds the
 * clipboard and then its events line by line, which events() gathers and waitForEvent() counts.
 * Both are killed with their objects.
 */
#include "support/clipboard_owner.h"

#include <QTest>

namespace velto::test {

ClipboardOwner::ClipboardOwner(const QStringList& targets, int serve, Answers answers) {
    QStringList arguments;
    // A negative number leaves the option out; 0 is passed on.
    if (serve >= 0)
        arguments << QStringLiteral("--serve") << QString::number(serve);
    switch (answers) {
    case Answers::asked:
        break;
    case Answers::never:
        arguments << QStringLiteral("--never-answer");
        break;
    case Answers::late:
        arguments << QStringLiteral("--answer-after") << QStringLiteral("6000");
        break;
    case Answers::listOnly:
        arguments << QStringLiteral("--list-only");
        break;
    case Answers::refused:
        arguments << QStringLiteral("--refuse");
        break;
    case Answers::huge:
        arguments << QStringLiteral("--announce-size") << QString::number(1LL << 30);
        break;
    case Answers::trickling:
        arguments << QStringLiteral("--announce-size") << QString::number(50'000'000)
                  << QStringLiteral("--piece-every") << QStringLiteral("100");
        break;
    }
    process_.start(QStringLiteral(VELTO_CLIPBOARD_OWNER), arguments + targets);
    // A program that ends early leaves no such line, and owns_ stays false. The line is consumed
    // here, so events() does not list it.
    owns_ = QTest::qWaitFor([&] { return process_.canReadLine() || !isRunning(); }, 10000) &&
            process_.readLine() == "owned\n";
}

ClipboardOwner::~ClipboardOwner() {
    if (isRunning()) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool ClipboardOwner::waitForEnd(int ms) {
    return QTest::qWaitFor([&] { return !isRunning(); }, ms);
}

QList<QByteArray> ClipboardOwner::events() {
    // An unfinished line stays buffered until its line break has come.
    while (process_.canReadLine())
        events_.append(process_.readLine().trimmed());
    return events_;
}

bool ClipboardOwner::waitForEvent(const QByteArray& event, int count, int ms) {
    // Events from before the call count too: with one already gathered and a count of 2, one more
    // ends the wait.
    return QTest::qWaitFor([&] { return events().count(event) >= count; }, ms);
}

XclipCopy::XclipCopy(const QString& target, const QByteArray& data, Selection selection) {
    process_.start(
        QStringLiteral("xclip"),
        {"-quiet", "-selection", selection == Selection::primary ? "primary" : "clipboard", "-t", target});
    process_.write(data);
    // The channel closes once the data is written; xclip reads to the end of its input before it
    // offers anything.
    process_.closeWriteChannel();
}

XclipCopy::~XclipCopy() {
    process_.kill();
    process_.waitForFinished(10000);
}

} // namespace velto::test
