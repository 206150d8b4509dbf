#include "platform/linux/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velto {
namespace {

struct TypeMapping {
    QLatin1StringView type;
    QLatin1StringView mimeType;
};

// The one table between the program's pasteboard types and the desktop's MIME types.
constexpr TypeMapping typeMappings[] = {
    {QLatin1StringView("public.utf8-plain-text"), QLatin1StringView("text/plain")},
    {QLatin1StringView("public.html"), QLatin1StringView("text/html")},
    {QLatin1StringView("public.rtf"), QLatin1StringView("text/rtf")},
    {QLatin1StringView("public.png"), QLatin1StringView("image/png")},
    {QLatin1StringView("public.tiff"), QLatin1StringView("image/tiff")},
    {QLatin1StringView("public.jpeg"), QLatin1StringView("image/jpeg")},
    {QLatin1StringView("public.heic"), QLatin1StringView("image/heic")},
    {QLatin1StringView("public.file-url"), QLatin1StringView("text/uri-list")},
    {QLatin1StringView("org.nspasteboard.TransientType"), QLatin1StringView("application/x-velto-transient")},
    // The marker that password managers on the desktop put on the secrets they copy.
    {QLatin1StringView("org.nspasteboard.ConcealedType"), QLatin1StringView("x-kde-passwordManagerHint")},
};

constexpr QLatin1StringView plainTextMimeType("text/plain");
constexpr QLatin1StringView utf8TextMimeType("text/plain;charset=utf-8");
// An image form that Qt derives from the image types itself.
constexpr QLatin1StringView qtImageMimeType("application/x-qt-image");

// Besides MIME types, X11 selection owners list protocol targets (TARGETS, TIMESTAMP, MULTIPLE) and legacy
// encodings that Qt passes through as formats; they are not content.
bool isContentFormat(const QString& format) {
    if (format == qtImageMimeType)
        return false;
    if (format.contains(QLatin1Char('/')))
        return true;
    for (const TypeMapping& mapping : typeMappings) {
        if (format == mapping.mimeType)
            return true;
    }
    return false;
}

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

} // namespace

QVariant OwnMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != QtPasteboard::mimeTypeFor(PasteboardType::transient))
        taken_ = true;
    return QMimeData::retrieveData(mimeType, type);
}

QtPasteboard::QtPasteboard() {
    QObject::connect(clipboard(), &QClipboard::changed, &context_, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !writing_)
            ++changeCount_;
    });
}

QString QtPasteboard::mimeTypeFor(const QString& type) {
    for (const TypeMapping& mapping : typeMappings) {
        if (type == mapping.type)
            return mapping.mimeType;
    }
    return type;
}

QString QtPasteboard::typeForMimeType(const QString& mimeType) {
    for (const TypeMapping& mapping : typeMappings) {
        if (mimeType == mapping.mimeType)
            return mapping.type;
    }
    return mimeType;
}

std::vector<PasteboardItem> QtPasteboard::items() const {
    const QMimeData* mime = clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime)
        return {};
    const QStringList formats = mime->formats();
    if (formats.isEmpty())
        return {};
    PasteboardItem item;
    for (const QString& format : formats) {
        if (!isContentFormat(format))
            continue;
        // The owner may fail to deliver a type or vanish mid-read; what it does not deliver is left out.
        const QByteArray data = mime->data(format);
        if (!data.isNull())
            item.push_back({typeForMimeType(format), data});
    }
    return {item};
}

std::optional<QString> QtPasteboard::string() const {
    const QMimeData* mime = clipboard()->mimeData(QClipboard::Clipboard);
    if (!mime || !(mime->hasFormat(plainTextMimeType) || mime->hasFormat(utf8TextMimeType)))
        return std::nullopt;
    return mime->text();
}

bool QtPasteboard::ownsContent() const {
    return clipboard()->ownsClipboard();
}

template <typename Write> void QtPasteboard::writeOwn(Write write) {
    writing_ = true;
    write();
    writing_ = false;
    ++changeCount_;
}

void QtPasteboard::clear() {
    writeOwn([] { clipboard()->clear(QClipboard::Clipboard); });
    ownData_.clear();
}

void QtPasteboard::write(const std::vector<PasteboardItem>& items) {
    if (items.empty()) {
        clear();
        return;
    }
    auto* data = new OwnMimeData;
    for (const PasteboardData& entry : items.front())
        data->setData(mimeTypeFor(entry.type), entry.data);
    writeOwn([data] { clipboard()->setMimeData(data, QClipboard::Clipboard); });
    ownData_ = data;
}

} // namespace velto
