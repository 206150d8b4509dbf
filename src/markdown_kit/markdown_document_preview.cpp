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

// The preview of a document, apart from the page around a body (markdown_preview.cpp): only this part runs
// the renderer, so a program that builds pages alone links no part of the JavaScript engine.

namespace velto {
namespace {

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
                                                        const MarkdownAssets& assets, Images images,
                                                        const PixelSize& pixelSize) {
    auto read = readDocument(path);
    if (auto* error = std::get_if<MarkdownError>(&read))
        return *error;
    Document& document = std::get<Document>(read);

    // The renderer's scripts are looked for before the page's stylesheet, so that a folder missing both names
    // the renderer's first.
    auto created = MarkdownRenderer::create(assets);
    if (auto* error = std::get_if<MarkdownError>(&created))
        return *error;
    const auto& renderer = std::get<std::unique_ptr<MarkdownRenderer>>(created);
    const QFileInfo info(path);
    ImageResolver resolver(info.absolutePath(), images, VeltoPaths::home(), pixelSize);

    // A UTF-8 document (nearly every one) goes to the renderer as it is; any other is decoded first.
    const QByteArrayView text = withoutUtf8ByteOrderMark(document.bytes);
    const QByteArray decoded = isValidUtf8(text) ? QByteArray() : decodeText(document.bytes).toUtf8();
    auto body = renderer->renderUtf8(decoded.isNull() ? text : QByteArrayView(decoded), config.breaks,
                                     [&resolver](const QString& source) { return resolver.resolve(source); });
    document.bytes = QByteArray();
    if (auto* error = std::get_if<MarkdownError>(&body))
        return *error;

    // The page says what the document lost: its end beyond the byte limit, pictures beyond the pixel limit.
    const QStringList notices =
        (document.notice ? QStringList{*document.notice} : QStringList()) + resolver.notices();
    auto framed = frame(info.fileName(), config, assets, MarkdownStyle::stylesheet(config.stylesheet),
                        notices.isEmpty() ? std::nullopt : std::optional(notices.join(u' ')),
                        images == Images::fileURLs);
    if (auto* error = std::get_if<MarkdownError>(&framed))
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

} // namespace velto
