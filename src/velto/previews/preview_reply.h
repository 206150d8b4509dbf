#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <map>
#include <optional>

namespace velto {

// What a previewer shows for one file: the page, the window's title and size, and the files the page refers
// to as "cid:<content id>".
struct PreviewReply {
    struct Attachment {
        QByteArray data;
        // The MIME type it is served with.
        QString contentType;
    };

    // The page, UTF-8.
    QByteArray html;
    QString title;
    // The size the page asks for; the window keeps to the screen.
    QSize contentSize;
    // By content id.
    std::map<QString, Attachment> attachments;
};

// What a previewer made of one file: a reply, or none when it failed; the line it logs either way (at the
// info level with a reply, at the error level without).
struct PreviewOutcome {
    std::optional<PreviewReply> reply;
    QString logLine;
};

} // namespace velto
