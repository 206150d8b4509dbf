#include "markdown_kit/image_resolver.h"

#include "base/bounded_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace velto {
namespace {

// The image types a page may carry, by lower-case file name extension.
std::optional<QString> imageType(const QString& extension) {
    static const QHash<QString, QString> types{
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"heic", "image/heic"},
        {"ico", "image/vnd.microsoft.icon"},
        {"avif", "image/avif"},
    };
    const auto found = types.constFind(extension.toLower());
    return found == types.cend() ? std::nullopt : std::optional(*found);
}

// Whether `bytes` begin as a file of the image type `type` does: the page carries the file's bytes, and a
// link named like a picture may lead to any file at all.
bool startsAsImage(const QString& type, const QByteArray& bytes) {
    const auto at = [&](qsizetype offset, std::string_view magic) {
        return bytes.size() >= offset + static_cast<qsizetype>(magic.size()) &&
               std::string_view(bytes.constData() + offset, magic.size()) == magic;
    };
    // HEIF files (HEIC and AVIF) open with a file-type box that names their brand.
    const auto heifBrand = [&](std::initializer_list<std::string_view> brands) {
        return at(4, "ftyp") &&
               std::ranges::any_of(brands, [&](std::string_view brand) { return at(8, brand); });
    };
    if (type == QLatin1String("image/png"))
        return at(0, "\x89PNG\r\n\x1a\n");
    if (type == QLatin1String("image/jpeg"))
        return at(0, "\xFF\xD8\xFF");
    if (type == QLatin1String("image/gif"))
        return at(0, "GIF87a") || at(0, "GIF89a");
    if (type == QLatin1String("image/webp"))
        return at(0, "RIFF") && at(8, "WEBP");
    if (type == QLatin1String("image/bmp"))
        return at(0, "BM");
    if (type == QLatin1String("image/tiff"))
        return at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4));
    if (type == QLatin1String("image/vnd.microsoft.icon"))
        return at(0, std::string_view("\0\0\1\0", 4));
    if (type == QLatin1String("image/heic"))
        return heifBrand({"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
    if (type == QLatin1String("image/avif"))
        return heifBrand({"avif", "avis", "mif1", "msf1"});
    if (type == QLatin1String("image/svg+xml")) {
        // XML text: markup from its first character on, after a byte-order mark and white space, with an
        // svg element in it.
        const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
        return text.trimmed().startsWith('<') && text.contains("<svg");
    }
    return false;
}

bool isBlank(QChar c) {
    return c == '\t' || c.category() == QChar::Separator_Space;
}

// Spaces (including no-break spaces) and tabs off both ends; line breaks stay.
QString trimmedBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The text with its percent escapes decoded; nothing when an escape is malformed or the bytes it gives are
// not UTF-8.
std::optional<QString> percentDecoded(const QString& text) {
    static const QRegularExpression malformedEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (text.contains(malformedEscape))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString decoded = decoder.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// The bytes of a "data:" address ("data:image/png;base64,..." or percent-encoded text); nothing for any other
// source or a malformed one.
std::optional<QByteArray> dataAddressBytes(const QString& source) {
    const QString trimmed = trimmedBlanks(source);
    if (!trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = trimmed.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QByteArray payload = QByteArray::fromPercentEncoding(trimmed.sliced(comma + 1).toUtf8());
    if (!trimmed.first(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return payload;
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(std::move(*decoded)) : std::nullopt;
}

} // namespace

ImageResolver::ImageResolver(QString base, MarkdownPreview::Images mode, QString home,
                             MarkdownPreview::PixelSize pixelSize)
    : base_(std::move(base))
    , mode_(mode)
    , home_(std::move(home))
    , pixelSize_(std::move(pixelSize)) {
}

QString ImageResolver::resolve(const QString& source) {
    if (mode_ == MarkdownPreview::Images::none)
        return source;
    const auto cached = resolved_.constFind(source);
    if (cached != resolved_.cend())
        return *cached;
    const QString answer = answerFor(source);
    resolved_.insert(source, answer);
    return answer;
}

bool ImageResolver::leftOutForPixels(const QByteArray& picture, const QString& name) {
    const std::optional<MarkdownPreview::PictureExtent> extent =
        pixelSize_ ? pixelSize_(picture) : std::nullopt;
    if (!extent || extent->pixels() <= double(pixelLimit))
        return false;
    const QString frames =
        extent->frames > 1 ? QStringLiteral("%1 frames of ").arg(extent->frames) : QString();
    const QString notice = QStringLiteral("Not showing %1: %2%3 \u00d7 %4 pixels, more than %5 megapixels.")
                               .arg(name, frames)
                               .arg(extent->size.width())
                               .arg(extent->size.height())
                               .arg(pixelLimit / 1'000'000);
    if (!notices_.contains(notice))
        notices_.append(notice);
    return true;
}

QString ImageResolver::answerFor(const QString& source) {
    // A picture written into the document itself reaches the page as it is, unless it is too large: then
    // the page gets no source at all.
    if (const std::optional<QByteArray> inlinePicture = dataAddressBytes(source))
        return leftOutForPixels(*inlinePicture, QStringLiteral("an inline picture")) ? QString() : source;
    const std::optional<QUrl> url = localURL(source);
    if (!url)
        return source;
    const QString path = url->toLocalFile();
    const QFileInfo info(path);
    const std::optional<QString> type = imageType(info.suffix());
    if (!type || !info.isFile() || info.size() > sizeLimit)
        return source;
    if (mode_ == MarkdownPreview::Images::fileURLs)
        return url->toString(QUrl::FullyEncoded);

    // Read no more than the limit allows, in case the file grew or was replaced since it was measured.
    auto read = readFileStart(path, sizeLimit + 1);
    auto* start = std::get_if<FileStart>(&read);
    if (!start || start->bytes.size() > sizeLimit || !startsAsImage(*type, start->bytes))
        return source;
    // A few hundred kilobytes may hold a picture that takes gigabytes once decoded.
    if (leftOutForPixels(start->bytes, info.fileName()))
        return source;
    QByteArray data = std::move(start->bytes);
    const QString id = QStringLiteral("image") + QString::number(attachments_.size() + 1);
    attachments_[id] = {std::move(data), *type};
    return QStringLiteral("cid:") + id;
}

std::optional<QUrl> ImageResolver::localURL(const QString& source) const {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const QString trimmed = trimmedBlanks(source);
    if (trimmed.isEmpty() || trimmed.startsWith('#'))
        return std::nullopt;

    const QRegularExpressionMatch match = scheme.match(trimmed);
    if (match.hasMatch()) {
        if (match.captured().toLower() != QStringLiteral("file:"))
            return std::nullopt;
        const QUrl url(trimmed, QUrl::StrictMode);
        // Only this machine's files: no relative file URLs, no other hosts.
        if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == "localhost") ||
            !url.path().startsWith('/'))
            return std::nullopt;
        return QUrl::fromLocalFile(QDir::cleanPath(url.path()));
    }

    const auto queryOrFragment = std::ranges::find_if(trimmed, [](QChar c) { return c == '?' || c == '#'; });
    QString path = trimmed.first(queryOrFragment - trimmed.begin());
    path = percentDecoded(path).value_or(path);
    if (path.startsWith('/'))
        return QUrl::fromLocalFile(QDir::cleanPath(path));
    if (path.startsWith(QStringLiteral("~/")))
        return QUrl::fromLocalFile(QDir::cleanPath(home_ + QStringLiteral("/") + path.sliced(2)));
    return QUrl::fromLocalFile(QDir::cleanPath(base_ + QStringLiteral("/") + path));
}

} // namespace velto
