#include "support/expected_messages.h"

namespace velto::test {
namespace {

QStringList& expectedFragments() {
    static QStringList fragments;
    return fragments;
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
    for (const QString& fragment : fragments_)
        expectedFragments().removeOne(fragment);
}

} // namespace velto::test
