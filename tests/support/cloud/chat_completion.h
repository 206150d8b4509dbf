#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace velto::test {

// A chat-completions service's reply body with one choice whose message says `content`: what the fake
// service is given to answer with.
inline QByteArray chatCompletion(const QString& content) {
    const QJsonObject message{{"role", "assistant"}, {"content", content}};
    const QJsonObject choice{{"message", message}};
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{choice}}}).toJson(QJsonDocument::Compact);
}

// The text of the user's message in a chat-completions request as it came over HTTP, headers and all: the
// second of its two messages, after the system prompt; empty when it has not two.
inline QString chatUserMessage(const QByteArray& request) {
    const QJsonArray messages =
        QJsonDocument::fromJson(request.mid(request.indexOf("\r\n\r\n") + 4)).object().value("messages").toArray();
    return messages.size() == 2 ? messages.at(1).toObject().value("content").toString() : QString();
}

} // namespace velto::test
