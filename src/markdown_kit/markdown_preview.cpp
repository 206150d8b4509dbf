#include "markdown_kit/markdown_preview.h"

#include "base/bounded_file.h"
#include "base/byte_count.h"
#include "base/text_decoding.h"
#include "markdown_kit/image_resolver.h"
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_config.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_style.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velto {
namespace {

QString escaped(QString text) {
    return text.replace('&', QStringLiteral("&amp;"))
        .replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;"))
        .replace('"', QStringLiteral("&quot;"));
}

// A user stylesheet cannot close its style element early: "</style" in any letter case becomes "<\/style".
QString guarded(QString stylesheet) {
    const QRegularExpression closingTag(QStringLiteral("<(?=/style)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return stylesheet.replace(closingTag, QStringLiteral("<\\"));
}

struct Document {
    QByteArray bytes;              // at most MarkdownPreview::byteLimit
    std::optional<QString> notice; // set when the file was longer
};

// Reads no more of the file than is rendered; the rest is only counted for the notice.
MarkdownResult<Document> readDocument(const QString& path) {
    // One byte past the limit tells where a character starts there.
    auto read = readFileStart(path, MarkdownPreview::byteLimit + 1);
    if (const auto* error = std::get_if<FileReadError>(&read))
        return MarkdownError::readFailed(path, error->reason);
    FileStart& start = std::get<FileStart>(read);
    Document document{std::move(start.bytes), std::nullopt};
    if (start.size > MarkdownPreview::byteLimit || document.bytes.size() > MarkdownPreview::byteLimit) {
        const qint64 total = std::max<qint64>(start.size, document.bytes.size());
        document.notice = QStringLiteral("Showing the first 4 MB of ") + formatByteCount(total) + '.';
        document.bytes = utf8Prefix(document.bytes, MarkdownPreview::byteLimit);
    }
    return document;
}

} // namespace

MarkdownResult<MarkdownPreview> MarkdownPreview::render(const QString& path, const MarkdownConfig& config,
                                                        const MarkdownAssets& assets, Images images) {
    auto read = readDocument(path);
    if (auto* error = std::get_if<MarkdownError>(&read))
        return *error;
    Document& document = std::get<Document>(read);

    const QFileInfo info(path);
    auto framed = frame(info.fileName(), config, assets, MarkdownStyle::stylesheet(config.stylesheet),
                        document.notice, images == Images::fileURLs);
    if (auto* error = std::get_if<MarkdownError>(&framed))
        return *error;
    ImageResolver resolver(info.absolutePath(), images);
    auto created = MarkdownRenderer::create(assets);
    if (auto* error = std::get_if<MarkdownError>(&created))
        return *error;
    const auto& renderer = std::get<std::unique_ptr<MarkdownRenderer>>(created);

    // A UTF-8 document (nearly every one) goes to the renderer as it is; any other is decoded first.
    const QByteArrayView text = withoutUtf8ByteOrderMark(document.bytes);
    const QByteArray decoded = isValidUtf8(text) ? QByteArray() : decodeText(document.bytes).toUtf8();
    auto body = renderer->renderUtf8(decoded.isNull() ? text : QByteArrayView(decoded), config.breaks,
                                     [&resolver](const QString& source) { return resolver.resolve(source); });
    document.bytes = QByteArray();
    if (auto* error = std::get_if<MarkdownError>(&body))
        return *error;

    const Frame& parts = std::get<Frame>(framed);
    const QByteArray head = parts.head.toUtf8();
    const QByteArray tail = parts.tail.toUtf8();
    QByteArray& bodyBytes = std::get<QByteArray>(body);
    QByteArray html;
    html.reserve(head.size() + bodyBytes.size() + tail.size());
    html.append(head).append(bodyBytes);
    bodyBytes = QByteArray();
    html.append(tail);
    return MarkdownPreview{std::move(html), resolver.attachments()};
}

MarkdownResult<QString> MarkdownPreview::page(const QString& body, const QString& title,
                                              const MarkdownConfig& config, const MarkdownAssets& assets,
                                              const std::optional<QString>& stylesheet,
                                              const std::optional<QString>& notice, bool allowFileImages) {
    auto framed = frame(title, config, assets, stylesheet, notice, allowFileImages);
    if (auto* error = std::get_if<MarkdownError>(&framed))
        return *error;
    const Frame& parts = std::get<Frame>(framed);
    return parts.head + body + parts.tail;
}

MarkdownResult<MarkdownPreview::Frame> MarkdownPreview::frame(const QString& title, const MarkdownConfig& config,
                                                              const MarkdownAssets& assets,
                                                              const std::optional<QString>& stylesheet,
                                                              const std::optional<QString>& notice,
                                                              bool allowFileImages) {
    const std::optional<QString> base = assets.read(QStringLiteral("base.css"));
    if (!base)
        return MarkdownError::missingAsset(QStringLiteral("base.css"));

    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                       "style-src 'unsafe-inline'; img-src ");
    html += allowFileImages ? QStringLiteral("cid: data: file:") : QStringLiteral("cid: data:");
    html += QStringLiteral(
        "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    html += escaped(title);
    html += QStringLiteral("</title>\n<style>\n");
    html += *base;
    html += QStringLiteral("\n</style>\n<style>\n");
    html += MarkdownStyle::css(config);
    html += QStringLiteral("\n</style>\n");
    if (stylesheet)
        html += QStringLiteral("<style>\n") + guarded(*stylesheet) + QStringLiteral("\n</style>");
    html += QStringLiteral("\n</head>\n<body>\n<article class=\"markdown-body\">\n");
    if (notice)
        html += QStringLiteral("<p class=\"velto-notice\">") + escaped(*notice) + QStringLiteral("</p>");
    html += '\n';
    return Frame{html, QStringLiteral("\n</article>\n</body>\n</html>")};
}

} // namespace velto
