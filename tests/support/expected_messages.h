#pragma once

#include <QString>
#include <QStringList>

namespace velto::test {

// True for Qt messages that a test declared it expects (see ExpectMessages) and for known platform noise.
bool isExpectedMessage(const QString& message);

// While alive, Qt warnings containing any of the given fragments do not fail the running test.
class ExpectMessages final {
public:
    explicit ExpectMessages(QStringList fragments);
    ~ExpectMessages();
    ExpectMessages(const ExpectMessages&) = delete;
    ExpectMessages& operator=(const ExpectMessages&) = delete;

private:
    QStringList fragments_;
};

} // namespace velto::test
