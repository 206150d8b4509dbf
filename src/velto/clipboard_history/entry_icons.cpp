/*
 * Makes the small pictures and the application names shown for history entries and keeps them for
 * reuse. icon() builds a key from what the picture depends on, looks in icons_ and otherwise has
 * compute() make it from a desktop entry, a file's type, a stored picture or a symbol. thumbnail()
 * reads and shrinks the stored picture. What comes from desktop entries stays cached until
 * forgetApplications() drops it.
 */
#include "velto/clipboard_history/entry_icons.h"

#include "base/bounded_file.h"
#include "velto/clipboard_history/pasteboard_content.h"
#include "velto/theme/symbol_images.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>

#include <algorithm>

namespace velto {
namespace {

constexpr int iconSize = 20;
// Longest side, in pixels, of the intermediate picture that thumbnail() then fits into the icon
// box.
constexpr int thumbnailMaximum = 96;

// The first line that is not blank, returned untrimmed because it may be a path in which spaces
// count. An entry of several files is thus shown by its first one.
QString firstLine(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            return line;
    return {};
}

} // namespace

EntryIcons::EntryIcons(ImageURL imageURL, ApplicationEntry applicationEntry, QColor accent,
                       double devicePixelRatio)
    : imageURL_(std::move(imageURL))
    , applicationEntry_(std::move(applicationEntry))
    , accent_(accent)
    , devicePixelRatio_(devicePixelRatio) {
}

QPixmap EntryIcons::symbol(const QString& name, const QColor& color) const {
    const QImage image = symbolImage(name, SymbolStyle{.pointSize = 15,
                                                       .weight = SymbolWeight::regular,
                                                       .color = color,
                                                       .devicePixelRatio = devicePixelRatio_});
    return QPixmap::fromImage(image);
}

QPixmap EntryIcons::icon(const ClipItem& item, const std::optional<QColor>& selectionText) {
    if (item.kind == ClipKind::voice && selectionText) {
        // A selected voice entry is drawn in the selection's text colour, which is part of the
        // key: opaque white gives "voice:#ffffffff", beside the plain "voice:" of the
        // accent-coloured one.
        const QString key = QStringLiteral("voice:") + selectionText->name(QColor::HexArgb);
        if (const auto cached = icons_.constFind(key); cached != icons_.constEnd())
            return *cached;
        const QPixmap selected = symbol(QStringLiteral("mic.fill"), *selectionText);
        icons_.insert(key, selected);
        return selected;
    }
    // Entries that share a picture share a key: texts from one application need its icon once,
    // while an image has its own by id.
    QString key;
    switch (item.kind) {
    case ClipKind::text:
        key = QStringLiteral("app:") + item.app.value_or(QString());
        break;
    case ClipKind::files:
        key = QStringLiteral("file:") + firstLine(item.text);
        break;
    case ClipKind::image:
        key = QStringLiteral("image:") + item.id;
        break;
    case ClipKind::voice:
        key = QStringLiteral("voice:");
        break;
    }
    if (const auto cached = icons_.constFind(key); cached != icons_.constEnd())
        return *cached;
    // An absent icon is not kept, so the next display tries again.
    const std::optional<QPixmap> computed = compute(item);
    if (!computed)
        return {};
    icons_.insert(key, *computed);
    return *computed;
}

std::optional<QPixmap> EntryIcons::compute(const ClipItem& item) {
    const QSize size(iconSize, iconSize);
    switch (item.kind) {
    case ClipKind::text: {
        if (item.app) {
            // An unknown application, an entry that names no icon and an icon the theme lacks all
            // end at the clipboard symbol below.
            if (const std::optional<DesktopEntry> entry = applicationEntry_(*item.app);
                entry && !entry->icon.isEmpty()) {
                const QIcon icon =
                    QDir::isAbsolutePath(entry->icon) ? QIcon(entry->icon) : QIcon::fromTheme(entry->icon);
                if (!icon.isNull())
                    return icon.pixmap(size, devicePixelRatio_);
            }
        }
        return symbol(QStringLiteral("doc.on.clipboard"), Qt::gray);
    }
    case ClipKind::files: {
        const QString path = firstLine(item.text);
        if (QFileInfo::exists(path)) {
            const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
            // The specific icon comes first, then the broader one: for a PNG file "image-png",
            // then "image-x-generic".
            QIcon icon = QIcon::fromTheme(type.iconName());
            if (icon.isNull())
                icon = QIcon::fromTheme(type.genericIconName());
            if (!icon.isNull())
                return icon.pixmap(size, devicePixelRatio_);
        }
        return symbol(QStringLiteral("doc"), Qt::gray);
    }
    case ClipKind::image: {
        const std::optional<QUrl> url = imageURL_ ? imageURL_(item) : std::nullopt;
        // Images have no fallback symbol: nothing is returned, and icon() leaves the entry
        // uncached.
        if (!url || !url->isLocalFile())
            return std::nullopt;
        const QImage image = thumbnail(url->toLocalFile());
        if (image.isNull())
            return std::nullopt;
        return QPixmap::fromImage(image);
    }
    case ClipKind::voice:
        return symbol(QStringLiteral("mic.fill"), accent_);
    }
    return std::nullopt;
}

QImage EntryIcons::thumbnail(const QString& path) {
    // The store's own picture, never what a link planted in its place points to.
    auto read = readSmallFile(path, PasteboardContent::pngLimit, Links::refuse);
    auto* bytes = std::get_if<QByteArray>(&read);
    if (!bytes)
        return {};
    QBuffer file(bytes);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // A picture the history would not record is not decoded either.
    const std::optional<QSize> size = PasteboardContent::decodableSize(reader);
    if (!size)
        return {};
    PasteboardContent::allowPictureDecoding();
    // Decoded at no more than the thumbnail's size where the format allows it; not a picture with a palette,
    // whose scaled decode comes back as the palette's indices without its colours (grey noise for a one-bit
    // picture): that one is decoded whole and scaled in true colour below.
    const QImage::Format stored = reader.imageFormat();
    const bool paletted = stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB ||
                          stored == QImage::Format_Indexed8;
    // A 1920 × 1080 picture is asked for at 96 × 54; one that already fits is read at its own
    // size.
    if (!paletted && std::max(size->width(), size->height()) > thumbnailMaximum)
        reader.setScaledSize(size->scaled(thumbnailMaximum, thumbnailMaximum, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Smooth scaling keeps a palette's colours only in a true-colour format: a 1-bit picture would come out
    // as black and white.
    if (image.colorCount() > 0)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    // Large paletted pictures arrive here at full size: 1000 × 500 becomes 96 × 48.
    if (std::max(image.width(), image.height()) > thumbnailMaximum)
        image =
            image.scaled(thumbnailMaximum, thumbnailMaximum, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Fits the box with the proportions kept; a picture smaller than the box is enlarged.
    return image.scaled(iconBoxWidth, iconBoxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString EntryIcons::applicationName(const QString& applicationId) {
    if (const auto cached = names_.constFind(applicationId); cached != names_.constEnd())
        return *cached;
    const std::optional<DesktopEntry> entry = applicationEntry_(applicationId);
    // An application without a desktop entry goes by its id, and that answer is cached too, until
    // forgetApplications().
    const QString name = entry ? entry->name : applicationId;
    names_.insert(applicationId, name);
    return name;
}

// Names and "app:" icons are the results taken from desktop entries, including the fallbacks
// cached while an entry was not found. File, image and voice icons do not depend on them and stay,
// which saves decoding the thumbnails again.
void EntryIcons::forgetApplications() {
    names_.clear();
    icons_.removeIf([](const auto& icon) { return icon.key().startsWith(QLatin1String("app:")); });
}

} // namespace velto
