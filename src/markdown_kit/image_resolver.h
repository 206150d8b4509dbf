#pragma once

#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_preview.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace velto {

// Decides, for each image source of one rendered document, what the page carries: a "cid:" reference to
// an attachment, an absolute file URL, or the source as written. Only regular image files of at most
// `sizeLimit` bytes are used; anything else leaves the source unchanged. An attachment or an inline "data:"
// picture with more than `pixelLimit` pixels, its frames' together, is left out too, and a notice says so:
// the page's viewer would decode it whole.
class ImageResolver final {
public:
    static constexpr qint64 sizeLimit = 10485760;
    static constexpr qint64 pixelLimit = 100'000'000;

    // `base` is the folder of the document; "~/" sources start at `home`. `pixelSize` reads a picture's size
    // from its header without decoding it (MarkdownPreview::PixelSize); without it, attachments are not
    // measured.
    ImageResolver(QString base, MarkdownPreview::Images mode, QString home = VeltoPaths::home(),
                  MarkdownPreview::PixelSize pixelSize = {});

    // The source to write into the page; each distinct source is resolved once.
    QString resolve(const QString& source);

    // The local file that a source names; nothing for an empty source, an anchor or a URL of another
    // scheme than "file:".
    std::optional<QUrl> localURL(const QString& source) const;

    const std::map<QString, MarkdownPreview::Attachment>& attachments() const { return attachments_; }
    // One line for each picture left out for its pixels, in the order they were met.
    const QStringList& notices() const { return notices_; }

private:
    QString answerFor(const QString& source);
    // Whether the picture has more pixels than the page takes; a notice naming it as `name` says so then.
    bool leftOutForPixels(const QByteArray& picture, const QString& name);

    QString base_;
    MarkdownPreview::Images mode_;
    QString home_;
    MarkdownPreview::PixelSize pixelSize_;
    std::map<QString, MarkdownPreview::Attachment> attachments_;
    QStringList notices_;
    QHash<QString, QString> resolved_;
};

} // namespace velto
