#include "ql_markdown/markdown_preview_provider.h"

#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_preview.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>

namespace velto {

Q_LOGGING_CATEGORY(lcMarkdownPreview, "com.korvane.velto.markdown.preview", QtInfoMsg)

namespace {

// Two things a viewer of animations takes that the image decoders do not tell: a GIF's frames are drawn on a
// canvas of the size its header gives (the decoders give the first frame's), and an animated PNG counts its
// frames in a chunk before its image data (the decoders see one picture).
void addAnimationExtent(const QByteArray& picture, QSize& size, qint64& frames) {
    const auto bytes = reinterpret_cast<const uchar*>(picture.constData());
    if ((picture.startsWith("GIF87a") || picture.startsWith("GIF89a")) && picture.size() >= 10)
        size = size.expandedTo(
            QSize(qFromLittleEndian<quint16>(bytes + 6), qFromLittleEndian<quint16>(bytes + 8)));
    if (!picture.startsWith("\x89PNG\r\n\x1a\n"))
        return;
    const qsizetype imageData = picture.indexOf("IDAT");
    const qsizetype animation = picture.indexOf("acTL");
    if (animation > 0 && (imageData < 0 || animation < imageData) && picture.size() >= animation + 8)
        frames = std::max<qint64>(frames, qFromBigEndian<quint32>(bytes + animation + 4));
}

// The width and height in the header of a picture's bytes, and its number of frames, as the image decoders
// read them without decoding the picture; nothing when they cannot tell.
std::optional<MarkdownPreview::PictureExtent> pictureSizeFromHeader(const QByteArray& picture) {
    QBuffer buffer;
    buffer.setData(picture);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size as the header gives it, and the frames as the decoder counts them by walking the file's
    // blocks; nothing is decoded. A decoder that cannot count says 0: one frame, as far as it knows.
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    qint64 frames = std::max(reader.imageCount(), 1);
    addAnimationExtent(picture, size, frames);
    return MarkdownPreview::PictureExtent{size, frames};
}

} // namespace

namespace MarkdownPreviewProvider {

PreviewOutcome providePreview(const QString& path, const std::optional<MarkdownAssets>& assets,
                              const QString& home) {
    QElapsedTimer started;
    started.start();
    const QString name = QFileInfo(path).fileName();
    const MarkdownConfig config = MarkdownConfig::load(home);
    const MarkdownResult<MarkdownPreview> rendered =
        assets ? MarkdownPreview::render(path, config, *assets, MarkdownPreview::Images::attachments,
                                         pictureSizeFromHeader)
               : MarkdownResult<MarkdownPreview>(MarkdownError::missingAsset(QStringLiteral("Markdown")));
    if (const auto* error = std::get_if<MarkdownError>(&rendered))
        return {std::nullopt, QStringLiteral("%1: %2").arg(name, error->description())};

    const MarkdownPreview& preview = std::get<MarkdownPreview>(rendered);
    PreviewReply reply{preview.html, name, contentSize(config), {}};
    for (const auto& [id, attachment] : preview.attachments)
        reply.attachments.emplace(id, PreviewReply::Attachment{attachment.data, attachment.contentType});
    const QString line = QStringLiteral("%1: %2 bytes, %3 images, %4 ms")
                             .arg(name)
                             .arg(reply.html.size())
                             .arg(reply.attachments.size())
                             .arg(started.elapsed());
    return {std::move(reply), line};
}

QSize contentSize(const MarkdownConfig& config) {
    // Any stored width: the window keeps to the screen anyway, and the sum must not overflow.
    const qint64 width = config.width >= 1 ? std::min<qint64>(config.width, 1 << 20) + 80 : 1100;
    return {static_cast<int>(width), 900};
}

} // namespace MarkdownPreviewProvider

} // namespace velto
