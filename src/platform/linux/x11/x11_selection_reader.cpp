#include "platform/linux/x11/x11_selection_reader.h"

#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_pasteboard_types.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace velto {
namespace {

using Clock = std::chrono::steady_clock;
using namespace X11PasteboardTypes;

// Silent unless asked for (QT_LOGGING_RULES="velto.platform.selection.debug=true").
Q_LOGGING_CATEGORY(lcSelection, "velto.platform.selection", QtInfoMsg)

// A property is read in pieces of this many 32-bit units (1 MiB), appended to the one copy kept.
constexpr long pieceUnits = 256 * 1024;
// An owner that lists more targets than this offers no content a user copied.
constexpr unsigned long targetsLimit = 4096;

// The names under which an owner offers plain text, the UTF-8 ones first; STRING is Latin-1.
constexpr QLatin1StringView utf8StringTarget("UTF8_STRING");
constexpr QLatin1StringView latin1StringTarget("STRING");
const QLatin1StringView plainTextTargets[] = {utf8StringTarget, utf8TextMimeType, plainTextMimeType,
                                              latin1StringTarget};

// A property as it stands: its type, format and size on the server in bytes, before its data is read.
struct PropertyHeader {
    Atom type = None;
    int format = 0;
    unsigned long bytes = 0;
};

// Whether a type holds content, rather than naming a target that the selection protocol or an old encoding
// adds (TARGETS, TIMESTAMP, MULTIPLE, COMPOUND_TEXT), which the plain text covers.
bool holdsContent(const QString& type) {
    return type == PasteboardType::plainText || type.contains(QLatin1Char('/')) ||
           isKnownMimeType(mimeTypeFor(type));
}

} // namespace

// The reader's own X connection and the window that receives the owner's answers.
class X11SelectionReader::Connection final {
public:
    enum class Answer { delivered, refused, late };

    Connection() {
        Display* display = display_.get();
        if (!display)
            return;
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display, "CLIPBOARD", False);
        targets_ = XInternAtom(display, "TARGETS", False);
        incr_ = XInternAtom(display, "INCR", False);
        property_ = XInternAtom(display, "VELTO_SELECTION", False);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return window_ != 0; }
    Window clipboardOwner() const { return XGetSelectionOwner(display(), clipboard_); }
    Display* display() const { return display_.get(); }
    Atom atom(const QString& name) const { return XInternAtom(display(), name.toLatin1().constData(), False); }
    Atom targetsAtom() const { return targets_; }
    Atom incrAtom() const { return incr_; }

    // Asks the owner to put `target` on the window's property, and waits for its notice until `deadline`.
    Answer ask(Atom target, Clock::time_point deadline) {
        XDeleteProperty(display(), window_, property_);
        XConvertSelection(display(), clipboard_, target, property_, window_, CurrentTime);
        Atom property = None;
        const bool noticed = waitFor(
            [&](const XEvent& event) {
                if (event.type != SelectionNotify || event.xselection.requestor != window_ ||
                    event.xselection.target != target)
                    return false;
                property = event.xselection.property;
                return true;
            },
            deadline);
        if (!noticed)
            return Answer::late;
        return property == None ? Answer::refused : Answer::delivered;
    }

    // Waits until the owner has put the next increment on the property.
    bool waitForIncrement(Clock::time_point deadline) {
        return waitFor(
            [&](const XEvent& event) {
                return event.type == PropertyNotify && event.xproperty.window == window_ &&
                       event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue;
            },
            deadline);
    }

    PropertyHeader header() const {
        PropertyHeader header;
        unsigned long items = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display(), window_, property_, 0, 0, False, AnyPropertyType, &header.type,
                               &header.format, &items, &header.bytes, &data) != Success)
            return {};
        if (data)
            XFree(data);
        return header;
    }

    // The property's value as 32-bit items (atoms, INCR's announced size), at most `count` of them.
    std::vector<unsigned long> items32(unsigned long count) const {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display(), window_, property_, 0, static_cast<long>(count), False,
                               AnyPropertyType, &type, &format, &items, &after, &data) != Success)
            return {};
        std::vector<unsigned long> values;
        if (data && format == 32) {
            // Xlib hands 32-bit items over as longs.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + items);
        }
        if (data)
            XFree(data);
        return values;
    }

    // Appends the property's 8-bit value to `into`, piece by piece, then deletes it (which asks an owner
    // that hands over in increments for the next one).
    bool takeBytes(QByteArray& into) {
        long offset = 0;
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display(), window_, property_, offset, pieceUnits, False, AnyPropertyType,
                                   &type, &format, &items, &after, &data) != Success)
                return false;
            const bool bytes = format == 8;
            if (bytes)
                into.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
            if (data)
                XFree(data);
            if (!bytes)
                return false;
            if (after == 0)
                break;
            offset += static_cast<long>(items / 4);
        }
        XDeleteProperty(display(), window_, property_);
        XFlush(display());
        return true;
    }

    void deleteProperty() {
        XDeleteProperty(display(), window_, property_);
        XFlush(display());
    }

private:
    // Reads events until one that `wanted` accepts; false when none came before `deadline`.
    bool waitFor(const std::function<bool(const XEvent&)>& wanted, Clock::time_point deadline) {
        for (;;) {
            while (XPending(display()) > 0) {
                XEvent event;
                XNextEvent(display(), &event);
                if (wanted(event))
                    return true;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            pollfd socket{ConnectionNumber(display()), POLLIN, 0};
            if (::poll(&socket, 1, static_cast<int>(left)) < 0 && errno != EINTR)
                return false;
        }
    }

    X11Display display_;
    Window window_ = 0;
    Atom clipboard_ = None;
    Atom targets_ = None;
    Atom incr_ = None;
    Atom property_ = None;
};

X11SelectionReader::X11SelectionReader()
    : X11SelectionReader(Waits{}) {}

X11SelectionReader::X11SelectionReader(Waits waits)
    : waits_(waits) {}

// The connection closes on the reading thread, where the reader ends.
X11SelectionReader::~X11SelectionReader() = default;

X11SelectionReader::Connection* X11SelectionReader::connection() {
    if (ownerGaveNoAnswer_)
        return nullptr;
    if (!started_)
        started_ = Clock::now();
    if (!connection_)
        connection_ = std::make_unique<Connection>();
    return connection_->isOpen() ? connection_.get() : nullptr;
}

std::vector<QStringList> X11SelectionReader::itemTypes() {
    if (!targets_) {
        targets_ = QStringList();
        Connection* open = connection();
        if (!open)
            return {};
        const Clock::time_point deadline = std::min(Clock::now() + waits_.answer, *started_ + waits_.read);
        const Connection::Answer answer = open->ask(open->targetsAtom(), deadline);
        if (answer == Connection::Answer::late) {
            qCDebug(lcSelection) << "The clipboard's owner did not list its types in time";
            ownerGaveNoAnswer_ = true;
            connection_.reset();
            return {};
        }
        if (answer == Connection::Answer::refused)
            return {};
        const PropertyHeader header = open->header();
        // A list of targets is a list of atoms; anything else is no answer to read.
        if (header.type != XA_ATOM || header.format != 32) {
            open->deleteProperty();
            return {};
        }
        std::vector<unsigned long> atoms = open->items32(std::min(header.bytes / 4, targetsLimit));
        open->deleteProperty();
        std::vector<Atom> list(atoms.begin(), atoms.end());
        std::vector<char*> names(list.size(), nullptr);
        if (!list.empty() &&
            XGetAtomNames(open->display(), list.data(), static_cast<int>(list.size()), names.data()) == 0)
            return {};
        for (char* name : names) {
            if (name) {
                targets_->append(QString::fromLatin1(name));
                XFree(name);
            }
        }
    }
    if (targets_->isEmpty())
        return {};
    QStringList types;
    const auto add = [&types](const QString& type) {
        if (!types.contains(type))
            types.append(type);
    };
    for (const QString& target : *targets_) {
        const bool plainText = std::find(std::begin(plainTextTargets), std::end(plainTextTargets), target) !=
                               std::end(plainTextTargets);
        add(plainText ? PasteboardType::plainText : typeForMimeType(target));
        if (target == gnomeFilesMimeType)
            add(fileUrlType);
    }
    return {types};
}

std::optional<QByteArray> X11SelectionReader::data(std::size_t item, const QString& type, qsizetype limit) {
    if (item != 0 || !targets_)
        return std::nullopt;
    const auto offered = [this](QLatin1StringView target) { return targets_->contains(target); };
    if (type == PasteboardType::plainText) {
        for (QLatin1StringView target : plainTextTargets) {
            if (!offered(target))
                continue;
            std::optional<QByteArray> text = transfer(target, limit);
            if (text && target == latin1StringTarget)
                text = QString::fromLatin1(*text).toUtf8();
            return text;
        }
        return std::nullopt;
    }
    if (type == fileUrlType && !offered(uriListMimeType) && offered(gnomeFilesMimeType)) {
        const std::optional<QByteArray> files = transfer(gnomeFilesMimeType, limit);
        return files ? std::optional<QByteArray>(uriListOfGnomeFiles(*files)) : std::nullopt;
    }
    const QString target = mimeTypeFor(type);
    return targets_->contains(target) ? transfer(target, limit) : std::nullopt;
}

PasteboardContentRead X11SelectionReader::wholeContent(qsizetype limit, std::chrono::milliseconds within) {
    using Failure = PasteboardContentRead::Failure;
    waits_ = Waits{within, within};
    Connection* open = connection();
    if (!open)
        return {{}, Failure::noAnswer};
    const Window owner = open->clipboardOwner();
    if (owner == None)
        return {};
    const std::vector<QStringList> types = itemTypes();
    if (ownerGaveNoAnswer_)
        return {{}, Failure::noAnswer};
    if (types.empty())
        return {{}, Failure::refused};
    PasteboardItem item;
    qsizetype left = limit;
    for (const QString& type : types.front()) {
        if (!holdsContent(type))
            continue;
        std::optional<QByteArray> bytes = data(0, type, left);
        if (!bytes)
            return {{}, transferFailure_ == Failure::none ? Failure::refused : transferFailure_};
        // Latin-1 text grows as it becomes UTF-8.
        if (bytes->size() > left)
            return {{}, Failure::tooLarge};
        left -= bytes->size();
        item.push_back({type, std::move(*bytes)});
    }
    // Each request went to the owner of its moment: all of them to one owner, or the content is a mix.
    if (!connection() || connection()->clipboardOwner() != owner)
        return {{}, Failure::changed};
    return {{std::move(item)}, Failure::none};
}

std::optional<QByteArray> X11SelectionReader::transfer(const QString& target, qsizetype limit) {
    using Failure = PasteboardContentRead::Failure;
    transferFailure_ = Failure::noAnswer;
    Connection* open = connection();
    if (!open)
        return std::nullopt;
    const auto deadline = [this] { return std::min(Clock::now() + waits_.answer, *started_ + waits_.read); };
    // A transfer cut short may still be under way: its owner's later increments must meet no request of
    // ours, so the connection goes with it and the next request opens another.
    const auto abandon = [this](const char* why) {
        qCDebug(lcSelection) << why;
        connection_.reset();
        return std::nullopt;
    };
    const Connection::Answer answer = open->ask(open->atom(target), deadline());
    if (answer == Connection::Answer::late) {
        ownerGaveNoAnswer_ = true;
        return abandon("The clipboard's owner did not hand its data over in time");
    }
    transferFailure_ = Failure::refused;
    if (answer == Connection::Answer::refused)
        return std::nullopt;

    const PropertyHeader header = open->header();
    QByteArray bytes;
    if (header.type != open->incrAtom()) {
        if (header.bytes > static_cast<unsigned long>(limit)) {
            transferFailure_ = Failure::tooLarge;
            open->deleteProperty();
            return std::nullopt;
        }
        bytes.reserve(static_cast<qsizetype>(header.bytes));
        if (!open->takeBytes(bytes))
            return std::nullopt;
        transferFailure_ = Failure::none;
        return bytes;
    }
    // In increments: the owner announces at least the size it will hand over (some, xclip among them,
    // announce nothing), and starts once the announcement is deleted. A size over the limit is never asked
    // for; without one, the transfer stops where it passes the limit.
    const std::vector<unsigned long> announced = open->items32(1);
    const unsigned long lowerBound = announced.empty() ? 0 : announced.front();
    if (lowerBound > static_cast<unsigned long>(limit)) {
        transferFailure_ = Failure::tooLarge;
        return abandon("The clipboard's owner announced more data than is kept");
    }
    bytes.reserve(static_cast<qsizetype>(lowerBound));
    open->deleteProperty();
    for (;;) {
        if (!open->waitForIncrement(deadline())) {
            // Pieces that came until the whole read's time ran out tell of a large copy, not of a hung owner.
            const bool sending = !bytes.isEmpty() && Clock::now() >= *started_ + waits_.read;
            transferFailure_ = sending ? Failure::stillSending : Failure::noAnswer;
            ownerGaveNoAnswer_ = true;
            return abandon("The clipboard's owner did not hand the next piece over in time");
        }
        const PropertyHeader piece = open->header();
        if (piece.bytes == 0) {
            open->deleteProperty();
            transferFailure_ = Failure::none;
            return bytes;
        }
        if (piece.bytes > static_cast<unsigned long>(limit - bytes.size())) {
            transferFailure_ = Failure::tooLarge;
            return abandon("The clipboard's owner handed over more data than is kept");
        }
        if (!open->takeBytes(bytes))
            return abandon("The clipboard's owner handed over data of another format");
    }
}

} // namespace velto
