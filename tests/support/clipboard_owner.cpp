#include "support/clipboard_owner.h"

#include <QTest>

namespace velto::test {

ClipboardOwner::ClipboardOwner(const QStringList& targets, int serve) {
    QStringList arguments;
    if (serve >= 0)
        arguments << QStringLiteral("--serve") << QString::number(serve);
    process_.start(QStringLiteral(VELTO_CLIPBOARD_OWNER), arguments + targets);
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

} // namespace velto::test
