#pragma once

#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_preview.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace velto {

// Decides, for each image source of one rendered document, what the page carries: a "cid:" reference to
// an attachment, an absolute file URL, or the source as written. Only regular image files of at most
// `sizeLimit` bytes are used; anything else leaves the source unchanged.
class ImageResolver final {
public:
    static constexpr qint64 sizeLimit = 10485760;

    // `base` is the folder of the document; "~/" sources start at `home`.
    ImageResolver(QString base, MarkdownPreview::Images mode, QString home = VeltoPaths::home());

    // The source to write into the page; each distinct source is resolved once.
    QString resolve(const QString& source);

    // The local file that a source names; nothing for an empty source, an anchor or a URL of another
    // scheme than "file:".
    std::optional<QUrl> localURL(const QString& source) const;

    const std::map<QString, MarkdownPreview::Attachment>& attachments() const { return attachments_; }

private:
    QString answerFor(const QString& source);

    QString base_;
    MarkdownPreview::Images mode_;
    QString home_;
    std::map<QString, MarkdownPreview::Attachment> attachments_;
    QHash<QString, QString> resolved_;
};

} // namespace velto
