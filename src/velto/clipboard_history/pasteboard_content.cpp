#include "velto/clipboard_history/pasteboard_content.h"

#include "base/graphemes.h"
#include "base/text_decoding.h"
#include "base/uri_list.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <map>

namespace velto::PasteboardContent {
namespace {

// The items of one pasteboard state, read lazily: their types first, then one type's data when a reader
// asks for it, each at most once (the pasteboard may ask the content's owner again on every read). Each
// type is read with the largest size its reader keeps, so larger data is never transferred.
class ItemReader final {
public:
    using Transfer =
        std::function<std::optional<QByteArray>(std::size_t item, const QString& type, qsizetype limit)>;

    ItemReader(std::vector<QStringList> types, Transfer transfer)
        : types_(std::move(types))
        , transfer_(std::move(transfer)) {}

    std::size_t count() const { return types_.size(); }
    bool offers(std::size_t item, const QString& type) const { return types_[item].contains(type); }
    bool offersAnyOf(const auto& types) const {
        return std::any_of(types_.begin(), types_.end(), [&](const QStringList& offered) {
            return std::any_of(types.begin(), types.end(),
                               [&](const QString& type) { return offered.contains(type); });
        });
    }
    // Nothing when the item does not offer the type, its data cannot be read or is larger than `limit`. A
    // type is read once, with the limit of its first read.
    const std::optional<QByteArray>& data(std::size_t item, const QString& type, qsizetype limit) {
        const auto key = std::make_pair(item, type);
        auto found = read_.find(key);
        if (found == read_.end()) {
            std::optional<QByteArray> bytes;
            if (offers(item, type))
                bytes = transfer_(item, type, limit);
            found = read_.emplace(key, std::move(bytes)).first;
        }
        return found->second;
    }

private:
    std::vector<QStringList> types_;
    Transfer transfer_;
    std::map<std::pair<std::size_t, QString>, std::optional<QByteArray>> read_;
};

// The path of a local file URL: the file scheme on this machine (no host, or "localhost"). Nothing for any
// other URL.
std::optional<QString> localFilePath(const QByteArray& text) {
    const QUrl url(QString::fromUtf8(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return std::nullopt;
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

std::optional<Captured> files(ItemReader& reader) {
    QStringList paths;
    std::vector<PasteboardItem> stored;
    for (std::size_t item = 0; item < reader.count(); ++item) {
        // A list of files longer than any text kept is no copy of files a user made.
        const std::optional<QByteArray>& list = reader.data(item, Type::fileUrl, textLimit);
        if (!list)
            continue;
        // A desktop copy of several files lists them in one item, one URI a line.
        for (const QByteArray& uri : uriListEntries(*list)) {
            const std::optional<QString> path = localFilePath(uri);
            if (!path)
                continue;
            paths.append(*path);
            stored.push_back({{Type::fileUrl, QUrl::fromLocalFile(*path).toEncoded()}});
        }
    }
    if (paths.isEmpty())
        return std::nullopt;
    Captured captured{.item = {}, .payload = Items{std::move(stored)}};
    ClipItem& entry = captured.item;
    entry.kind = ClipKind::files;
    entry.text = paths.join(QLatin1Char('\n'));
    const QByteArray text = entry.text.toUtf8();
    entry.hash = hash("files\n" + text);
    entry.bytes = text.size();
    entry.length = paths.size();
    return captured;
}

// The item with the first plain text, when there is text at all: the first item whose plain-text data is
// UTF-8.
std::optional<std::size_t> firstString(ItemReader& reader) {
    for (std::size_t item = 0; item < reader.count(); ++item) {
        const std::optional<QByteArray>& bytes = reader.data(item, Type::plainText, textLimit);
        if (bytes && isValidUtf8(*bytes))
            return item;
    }
    return std::nullopt;
}

std::optional<Captured> text(ItemReader& reader) {
    const std::optional<std::size_t> first = firstString(reader);
    if (!first)
        return std::nullopt;
    const QByteArray& utf8 = *reader.data(*first, Type::plainText, textLimit);
    if (utf8.size() > textLimit)
        return std::nullopt;
    const QString string = QString::fromUtf8(utf8);
    if (string.trimmed().isEmpty())
        return std::nullopt;

    std::vector<PasteboardItem> stored;
    qsizetype total = 0;
    for (std::size_t item = 0; item < reader.count(); ++item) {
        PasteboardItem kept;
        for (const QString& type : textTypes) {
            const std::optional<QByteArray>& bytes = reader.data(item, type, textPayloadLimit - total);
            if (!bytes || total + bytes->size() > textPayloadLimit)
                continue;
            kept.push_back({type, *bytes});
            total += bytes->size();
        }
        if (!kept.empty())
            stored.push_back(std::move(kept));
    }

    Captured captured{.item = {}, .payload = Items{std::move(stored)}};
    ClipItem& entry = captured.item;
    entry.kind = ClipKind::text;
    entry.text = graphemePrefix(string, storedCharacters);
    entry.hash = hash(utf8);
    entry.bytes = total;
    entry.length = graphemeCount(string);
    entry.lines = lineCount(string);
    return captured;
}

// The first frame of image data as a single-image PNG; nothing when it decodes to no image (also when the
// picture is larger than the image reader may allocate) or cannot be encoded.
std::optional<QByteArray> convertToPng(const QByteArray& data) {
    allowPictureDecoding();
    QBuffer source;
    source.setData(data);
    QImageReader reader(&source);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer target(&png);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "png");
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

std::optional<Captured> image(ItemReader& reader) {
    for (std::size_t item = 0; item < reader.count(); ++item) {
        for (const QString& type : imageTypes) {
            const std::optional<QByteArray>& data = reader.data(item, type, imageSourceLimit);
            if (!data || data->size() > imageSourceLimit)
                continue;
            const std::optional<QByteArray> png = type == Type::png ? data : convertToPng(*data);
            if (!png || png->size() > pngLimit)
                continue;
            const std::optional<QSize> size = pixelSize(*png);
            if (!size)
                continue;
            Captured captured{.item = {}, .payload = Png{*png}};
            ClipItem& entry = captured.item;
            entry.kind = ClipKind::image;
            entry.hash = hash(*png);
            entry.bytes = png->size();
            entry.width = size->width();
            entry.height = size->height();
            return captured;
        }
    }
    return std::nullopt;
}

std::optional<Captured> capture(ItemReader reader) {
    if (reader.offersAnyOf(ignoredTypes))
        return std::nullopt;
    for (auto readKind : {files, text, image}) {
        if (std::optional<Captured> captured = readKind(reader))
            return captured;
    }
    return std::nullopt;
}

// The plain text that `plain` puts back: the stored plain text when it is UTF-8, else the entry's text.
QString plainTextOf(const ClipItem& item, const Items& stored) {
    if (item.kind != ClipKind::files) {
        for (const PasteboardItem& entry : stored.items) {
            const auto plainText = std::find_if(entry.begin(), entry.end(), [](const PasteboardData& data) {
                return data.type == Type::plainText;
            });
            if (plainText == entry.end())
                continue;
            if (isValidUtf8(plainText->data))
                return QString::fromUtf8(plainText->data);
            break;
        }
    }
    return item.text;
}

std::vector<PasteboardItem> fileUrlItems(const Items& stored) {
    std::vector<PasteboardItem> items;
    for (const PasteboardItem& entry : stored.items) {
        for (const PasteboardData& data : entry) {
            const QUrl url = QUrl::fromEncoded(data.data, QUrl::StrictMode);
            if (data.type == Type::fileUrl && url.isValid() && !url.isRelative()) {
                items.push_back({{Type::fileUrl, url.toEncoded()}});
                break;
            }
        }
    }
    return items;
}

} // namespace

std::optional<Captured> read(PasteboardReader& pasteboard) {
    return capture(ItemReader(pasteboard.itemTypes(),
                              [&pasteboard](std::size_t item, const QString& type, qsizetype limit) {
                                  return pasteboard.data(item, type, limit);
                              }));
}

std::optional<Captured> read(const std::vector<PasteboardItem>& items) {
    std::vector<QStringList> types;
    for (const PasteboardItem& item : items) {
        QStringList& names = types.emplace_back();
        for (const PasteboardData& data : item)
            names.append(data.type);
    }
    // Stored items are already in memory: the readers' own checks of each size are enough.
    return capture(ItemReader(std::move(types), [&items](std::size_t item, const QString& type, qsizetype) {
        const PasteboardItem& entry = items[item];
        const auto found = std::find_if(entry.begin(), entry.end(),
                                        [&type](const PasteboardData& data) { return data.type == type; });
        return found == entry.end() ? std::nullopt : std::optional<QByteArray>(found->data);
    }));
}

Captured voice(const QString& transcript) {
    const QString trimmed = transcript.trimmed();
    const QByteArray utf8 = trimmed.toUtf8();
    Captured captured{.item = {}, .payload = Items{{{{Type::plainText, utf8}}}}};
    ClipItem& entry = captured.item;
    entry.kind = ClipKind::voice;
    entry.text = graphemePrefix(trimmed, storedCharacters);
    entry.hash = hash("voice\n" + utf8);
    entry.bytes = utf8.size();
    entry.length = graphemeCount(trimmed);
    entry.lines = lineCount(trimmed);
    return captured;
}

void write(const ClipItem& item, const Payload& payload, bool plain, Pasteboard& pasteboard) {
    if (const Png* picture = std::get_if<Png>(&payload)) {
        PasteboardItem written{{Type::png, picture->png}};
        QImage image;
        QByteArray tiff;
        QBuffer target(&tiff);
        target.open(QIODevice::WriteOnly);
        if (image.loadFromData(picture->png, "png") && QImageWriter(&target, "tiff").write(image))
            written.push_back({Type::tiff, tiff});
        pasteboard.write({written});
        return;
    }
    const Items& stored = std::get<Items>(payload);
    if (plain)
        pasteboard.write({{{Type::plainText, plainTextOf(item, stored).toUtf8()}}});
    else if (item.kind == ClipKind::files)
        pasteboard.write(fileUrlItems(stored));
    else
        pasteboard.write(stored.items);
}

void allowPictureDecoding() {
    // Once for the process; the capture reads on a worker thread, thumbnails are drawn on the main thread.
    static const bool allowed = [] {
        QImageReader::setAllocationLimit(pictureMemoryLimitMiB);
        return true;
    }();
    (void)allowed;
}

QString hash(QByteArrayView data) {
    const QByteArray digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.first(16).toHex());
}

std::optional<QSize> decodableSize(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // The decoded picture's size, as the toolkit measures it against its own allocation limit.
    const QImage::Format format = reader.imageFormat();
    const qint64 bitsPerPixel =
        format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = (qint64(size.width()) * bitsPerPixel + 31) / 32 * 4 * size.height();
    if (bytes > qint64(pictureMemoryLimitMiB) * 1024 * 1024)
        return std::nullopt;
    return size;
}

std::optional<QSize> pixelSize(const QByteArray& data) {
    QBuffer source;
    source.setData(data);
    QImageReader reader(&source);
    return decodableSize(reader);
}

qint64 lineCount(const QString& text) {
    return 1 + text.count(QLatin1Char('\n'));
}

} // namespace velto::PasteboardContent
