#include "ql_markdown/markdown_preview_provider.h"

#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_preview.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace velto {

Q_LOGGING_CATEGORY(lcMarkdownPreview, "com.korvane.velto.markdown.preview", QtInfoMsg)

namespace {

// The width and height in the header of a picture's bytes, as the image decoders read them without decoding
// the picture; nothing when they cannot tell.
std::optional<QSize> pictureSizeFromHeader(const QByteArray& picture) {
    QBuffer buffer;
    buffer.setData(picture);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size as the header gives it; nothing is decoded.
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() ? std::optional(size) : std::nullopt;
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
