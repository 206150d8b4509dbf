#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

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

// While alive, counts the Qt messages that contain a fragment, passing every message on. One at a time.
class MessageCount final {
public:
    explicit MessageCount(QString fragment);
    ~MessageCount();
    MessageCount(const MessageCount&) = delete;
    MessageCount& operator=(const MessageCount&) = delete;

    int count() const;

private:
    QtMessageHandler previous_ = nullptr;
};

} // namespace velto::test
