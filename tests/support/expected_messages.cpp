/*
 * Keeps two pieces of process-wide state for Qt messages: the fragments that tests currently
 * expect, and one fragment being counted. ExpectMessages objects add to and remove from the list
 * that isExpectedMessage() searches.
 */
#include "support/expected_messages.h"

namespace velto::test {
namespace {

QStringList& expectedFragments() {
    static QStringList fragments;
    return fragments;
}

struct Counted {
    QString fragment;
    int count = 0;
    QtMessageHandler previous = nullptr;
};

Counted& counted() {
    static Counted state;
    return state;
}

} // namespace

bool isExpectedMessage(const QString& message) {
    for (const QString& fragment : expectedFragments()) {
        if (message.contains(fragment))
            return true;
    }
    return false;
}

ExpectMessages::ExpectMessages(QStringList fragments)
    : fragments_(std::move(fragments)) {
    expectedFragments().append(fragments_);
}

ExpectMessages::~ExpectMessages() {
    // Removes one entry per fragment, so when two living objects expect the same text, the other's
    // entry stays.
    for (const QString& fragment : fragments_)
        expectedFragments().removeOne(fragment);
}

MessageCount::MessageCount(QString fragment) {
    counted() = Counted{std::move(fragment), 0, nullptr};
    // Qt takes a plain function pointer, so the lambda can't capture and finds its fragment, count
    // and previous handler through counted().
    previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(counted().fragment))
            ++counted().count;
        counted().previous(type, context, message);
    });
    counted().previous = previous_;
}

MessageCount::~MessageCount() {
    qInstallMessageHandler(previous_);
}

int MessageCount::count() const {
    return counted().count;
}

} // namespace velto::test
