#include "platform/linux/qt_pasteboard.h"

#include "base/uri_list.h"
#include "platform/linux/x11/x11_pasteboard_types.h"
#include "platform/linux/x11/x11_selection_reader.h"
#include "platform/linux/x11/x11_window_clients.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtGui/private/qtx11extras_p.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velto {
namespace {

using namespace X11PasteboardTypes;

// An image form that Qt derives from the image types itself.
constexpr QLatin1StringView qtImageMimeType("application/x-qt-image");

// Besides MIME types, X11 selection owners list protocol targets (TARGETS, TIMESTAMP, MULTIPLE) and legacy
// encodings that Qt passes through as formats; they are not content.
bool isContentFormat(const QString& format) {
    if (format == qtImageMimeType)
        return false;
    return format.contains(QLatin1Char('/')) || isKnownMimeType(format);
}

QClipboard* clipboard() {
    return QGuiApplication::clipboard();
}

const QMimeData* clipboardData() {
    return clipboard()->mimeData(QClipboard::Clipboard);
}

// The clipboard's data with the formats its owner offers; no formats when the clipboard is empty.
// The plain text a selection offers under any of the standard names: Qt's own test for text knows only
// "text/plain" (and the names it reads as that), while some owners offer the UTF-8 one alone.
std::optional<QString> plainTextOf(const QMimeData* mime) {
    if (!mime || !(mime->hasFormat(plainTextMimeType) || mime->hasFormat(utf8TextMimeType)))
        return std::nullopt;
    return mime->text();
}

std::pair<const QMimeData*, QStringList> offeredFormats() {
    const QMimeData* mime = clipboardData();
    return {mime, mime ? mime->formats() : QStringList()};
}

// The transferred data of one format; nothing when the owner does not deliver it.
std::optional<QByteArray> transfer(const QMimeData& mime, const QString& format) {
    // The owner may fail to deliver a type or vanish mid-read.
    QByteArray bytes = mime.data(format);
    if (bytes.isNull())
        return std::nullopt;
    return bytes;
}

// The file URLs of a whole write, from every item, one list.
QList<QByteArray> fileUris(const std::vector<PasteboardItem>& items) {
    QList<QByteArray> uris;
    for (const PasteboardItem& item : items) {
        for (const PasteboardData& entry : item) {
            if (entry.type == fileUrlType)
                uris += uriListEntries(entry.data);
        }
    }
    return uris;
}

// Takes the server's time as the time of the next claim of a selection. The toolkit claims at the time of
// the last event it has seen, which may be older than another client's later claim (the copy a terminal made
// on a key this program never saw): the server ignores a claim older than the current owner's, and the
// write would silently leave the other client's content in place.
void claimAtServerTime() {
    if (QX11Info::isPlatformX11())
        QX11Info::setAppTime(QX11Info::getTimestamp());
}

// Whether a window of this program's own connection owns the selection, as the server says now. The toolkit
// reports a selection it asked for as its own even where the server refused it (another program claimed it
// later than the time the request carried), and says so only in a warning.
bool holdsSelection(xcb_atom_t selection) {
    xcb_connection_t* const connection = QX11Info::connection();
    if (!connection)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    const xcb_setup_t* const setup = xcb_get_setup(connection);
    // Every resource a client makes carries its connection's base in the bits outside its mask.
    return reply && reply->owner != XCB_NONE &&
           (reply->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

// The window whose request for a selection's data the toolkit serves now, right after the filter has seen it;
// nothing once another event has come, as where the program reads its own content.
std::optional<xcb_window_t> servedRequestor;

} // namespace

bool SelectionRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST)
        servedRequestor = reinterpret_cast<const xcb_selection_request_event_t*>(event)->requestor;
    else
        servedRequestor.reset();
    return false;
}

// A reader that is not the program with the keys does not serve the paste: an input method's clipboard
// history (fcitx5's reads every new content) takes the text the moment it is written, while the window's own
// ask may still be behind its keys, which the input method answers in turn.
QVariant OwnMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType != mimeTypeFor(PasteboardType::transient) &&
        (!servedRequestor || X11WindowClients::ofFocusedProgram(*servedRequestor)))
        taken_ = true;
    return QMimeData::retrieveData(mimeType, type);
}

QtPasteboard::QtPasteboard() {
    QCoreApplication::instance()->installNativeEventFilter(&requests_);
    QObject::connect(clipboard(), &QClipboard::changed, &context_, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !writing_) {
            ++changeCount_;
            changed_.notify();
        }
    });
}

std::vector<PasteboardItem> QtPasteboard::items() const {
    const auto [mime, formats] = offeredFormats();
    if (formats.isEmpty())
        return {};
    PasteboardItem item;
    for (const QString& format : formats) {
        if (!isContentFormat(format))
            continue;
        if (std::optional<QByteArray> data = transfer(*mime, format))
            item.push_back({typeForMimeType(format), std::move(*data)});
    }
    return {item};
}

std::vector<QStringList> QtPasteboard::itemTypes() const {
    const QStringList formats = offeredFormats().second;
    if (formats.isEmpty())
        return {};
    QStringList types;
    for (const QString& format : formats) {
        const QString type = typeForMimeType(format);
        if (format != qtImageMimeType && !types.contains(type))
            types.append(type);
    }
    if (formats.contains(gnomeFilesMimeType) && !types.contains(fileUrlType))
        types.append(fileUrlType);
    return {types};
}

std::optional<QByteArray> QtPasteboard::data(std::size_t item, const QString& type) const {
    const QMimeData* mime = clipboardData();
    if (item != 0 || !mime)
        return std::nullopt;
    if (type == fileUrlType && !mime->hasFormat(uriListMimeType) && mime->hasFormat(gnomeFilesMimeType)) {
        const std::optional<QByteArray> files = transfer(*mime, gnomeFilesMimeType);
        if (!files)
            return std::nullopt;
        return uriListOfGnomeFiles(*files);
    }
    const QString format = mimeTypeFor(type);
    if (!mime->hasFormat(format))
        return std::nullopt;
    return transfer(*mime, format);
}

std::unique_ptr<PasteboardReader> QtPasteboard::reader() const {
    return std::make_unique<X11SelectionReader>();
}

std::optional<QString> QtPasteboard::string() const {
    return plainTextOf(clipboardData());
}

bool QtPasteboard::ownsContent() const {
    return clipboard()->ownsClipboard();
}

template <typename Write> void QtPasteboard::writeOwn(Write write) {
    claimAtServerTime();
    writing_ = true;
    write();
    writing_ = false;
    ++changeCount_;
}

void QtPasteboard::clear() {
    writeOwn([] { clipboard()->clear(QClipboard::Clipboard); });
    ownData_.clear();
    primaryHoldsLatest_ = false;
}

void QtPasteboard::write(const std::vector<PasteboardItem>& items) {
    if (items.empty()) {
        clear();
        return;
    }
    auto* data = new OwnMimeData;
    for (const PasteboardData& entry : items.front()) {
        if (entry.type != fileUrlType)
            data->setData(mimeTypeFor(entry.type), entry.data);
    }
    if (const QList<QByteArray> uris = fileUris(items); !uris.isEmpty()) {
        data->setData(uriListMimeType, uriList(uris));
        data->setData(gnomeFilesMimeType, "copy\n" + uris.join('\n'));
    }
    writeOwn([data] { clipboard()->setMimeData(data, QClipboard::Clipboard); });
    ownData_ = data;
    primaryHoldsLatest_ = false;
}

std::optional<QString> QtPasteboard::primarySelectionText() const {
    if (!clipboard()->supportsSelection())
        return std::nullopt;
    return plainTextOf(clipboard()->mimeData(QClipboard::Selection));
}

bool QtPasteboard::writePrimarySelection(const QString& text) {
    if (!clipboard()->supportsSelection())
        return false;
    claimAtServerTime();
    // A terminal that pastes from here takes the program's latest write from here.
    auto* data = new OwnMimeData;
    data->setText(text);
    clipboard()->setMimeData(data, QClipboard::Selection);
    primaryData_ = data;
    primaryHoldsLatest_ = true;
    return holdsSelection(XCB_ATOM_PRIMARY);
}

} // namespace velto
