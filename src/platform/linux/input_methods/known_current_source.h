#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace velto {

class UnansweredCallGate;

// What a framework's current source is known to be, for a question that must be answered at once: set from
// the answers and notices the backend gets anyway, and read again in the background with a deadline. While
// nothing is known (before the first answer, after a change, or while the framework does not answer), the
// source counts as one that composes: text then goes in as a paste, which passes any input method by.
class KnownCurrentSource final {
public:
    // The id in a reply to `query`, the call that reads the current source; nothing when there is none.
    using IdInReply = std::function<std::optional<QString>(const QDBusMessage& reply)>;

    // The framework's keyboard layouts are the sources whose ids begin with `layoutPrefix`; a reply to the
    // query is read only where its type is `signature`.
    KnownCurrentSource(UnansweredCallGate& calls, QDBusMessage query, QString signature, IdInReply idInReply,
                       QString layoutPrefix);

    // Whether the current source composes, as far as it is known; the source is read again for the next
    // question, as a change the framework does not announce is learnt of no other way.
    bool composes();
    // Reads the source afresh and tells `answer` whether it composes; without a reading, where the framework
    // does not answer now, or on an error, it counts as one that composes.
    void readComposes(std::function<void(bool composes)> answer);
    // The current source as a reply to the query gave it; an error reply, or one of another type, leaves it
    // unknown.
    void answered(const QDBusMessage& reply);
    void set(std::optional<QString> id);
    // Forgets the source, which changed in a way no answer told, and reads it again.
    void changed();
    // Reads the source again unless a reading sent since the last change is on its way.
    void readAgain();

private:
    void forget();
    bool composes(const std::optional<QString>& id) const;
    // Whether `reply` is an answer to the query of its type.
    bool isReadable(const QDBusMessage& reply) const;

    UnansweredCallGate& calls_;
    QDBusMessage query_;
    QString signature_;
    IdInReply idInReply_;
    QString layoutPrefix_;
    // Nothing while unknown; else the current id, nothing in it when there is no current source.
    std::optional<std::optional<QString>> known_;
    // Counts the changes, so that the answer to a reading sent before one is dropped.
    std::uint64_t changes_ = 0;
    bool reading_ = false;
    // Receives the readings' answers; they go with it.
    QObject answers_;
};

} // namespace velto
