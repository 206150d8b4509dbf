#pragma once

#include "base/subscription.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// One type of a pasteboard item with its data. Types are the program's own identifiers, the same on every
// platform and in every stored file; a backend translates them at its edge.
struct PasteboardData {
    QString type;
    QByteArray data;

    friend bool operator==(const PasteboardData&, const PasteboardData&) = default;
};

// One pasteboard item: its types in the order the owner offers them.
using PasteboardItem = std::vector<PasteboardData>;

namespace PasteboardType {
// Plain text, UTF-8.
inline const QString plainText = QStringLiteral("public.utf8-plain-text");
// Marks content that is only on the pasteboard for a moment and that clipboard managers do not record.
inline const QString transient = QStringLiteral("org.nspasteboard.TransientType");
} // namespace PasteboardType

// The whole content of the pasteboard as a reader found it, or why it could not read it whole.
struct PasteboardContentRead {
    enum class Failure {
        none,
        // The owner did not answer in time.
        noAnswer,
        // The owner refused to hand over its types or the data of one of them.
        refused,
        // The content is larger than the reader may hold.
        tooLarge,
        // The owner was still handing the content over, piece by piece, when the time to read it ran out.
        stillSending,
        // Another application took the pasteboard while it was read.
        changed,
    };
    std::vector<PasteboardItem> items;
    Failure failure = Failure::none;
};

// Reads another application's content of the general pasteboard away from the main thread, so that an owner
// that answers slowly or never holds up nothing else. Each request waits a bounded time for the owner's
// answer, and an answer that comes later is dropped. Made on the main thread, then used on one other thread.
class PasteboardReader {
public:
    virtual ~PasteboardReader() = default;

    // The types of each item, as Pasteboard::itemTypes() lists them; none when the owner did not answer.
    virtual std::vector<QStringList> itemTypes() = 0;
    // The data of one type of one item, at most `limit` bytes: nothing when the item does not offer the
    // type, the owner does not deliver it in time, or it is larger than `limit`. A larger offer is refused
    // from the size the owner announces where it does, else once the transfer passes the limit, so no more
    // than `limit` bytes are ever held.
    virtual std::optional<QByteArray> data(std::size_t item, const QString& type, qsizetype limit) = 0;
    // Every item with the data of each of its types that holds content (not the types a desktop's protocol
    // adds), all of it or nothing: a type the owner does not deliver within `within` of the first request
    // (one deadline for the whole read) or refuses, or more than `limit` bytes in all, fail the whole read,
    // as does another copy meanwhile. No items when nothing owns the pasteboard. For a reader that has not
    // read yet.
    virtual PasteboardContentRead wholeContent(qsizetype limit, std::chrono::milliseconds within) = 0;
};

// The general pasteboard, the one that copy and paste use. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Rises with every change of the content, the program's own writes included; never negative.
    virtual qint64 changeCount() const = 0;
    // Every item with the data of each of its types that can be read; a type whose data cannot be read is
    // left out, so an item may have no types at all.
    virtual std::vector<PasteboardItem> items() const = 0;
    // The plain text of the content; nothing when it has none.
    virtual std::optional<QString> string() const = 0;
    // The types of each item, in the order the owner offers them, without transferring any data. Every name
    // the owner offers is listed, also those that only mark the content (a password manager's marker).
    virtual std::vector<QStringList> itemTypes() const = 0;
    // The data of one type of one item, transferred now: nothing when the item does not offer the type or
    // the owner does not deliver it. Each call may ask the owner again, so a reader reads each type once.
    virtual std::optional<QByteArray> data(std::size_t item, const QString& type) const = 0;
    // A reader of the content as it is now, for another thread.
    virtual std::unique_ptr<PasteboardReader> reader() const = 0;
    // Calls `handler` after another application has changed the content. It may run inside the platform's
    // own notice, so it queues whatever reads the pasteboard.
    [[nodiscard]] virtual Subscription onChanged(std::function<void()> handler) = 0;
    // Empties the pasteboard.
    virtual void clear() = 0;
    // Replaces the content with these items in one write; no items empties the pasteboard.
    virtual void write(const std::vector<PasteboardItem>& items) = 0;
    // Whether the program that has the keys (any reader where none has them) has taken the data (more than
    // the list of types) of the program's latest own write since it was written: how a paste is known to have
    // been served. Another reader, such as a clipboard history, serves no paste.
    virtual bool ownWriteTaken() const = 0;
    // Whether the content is the program's own write, held by the program: the desktop's clipboard loses it
    // when the program ends or replaces its image.
    virtual bool ownsContent() const = 0;

    // The desktop's selection of the moment, kept apart from the general pasteboard (X's primary selection,
    // which holds whatever text was selected last, in any window): its plain text; nothing when it has none
    // or the platform has no such selection.
    virtual std::optional<QString> primarySelectionText() const { return std::nullopt; }
    // Makes `text` the desktop's selection of the moment, for an application that pastes from there, and says
    // whether the program holds that selection now: another program can take it at the same moment (a
    // selection made just then), and a paste from there would paste that program's text. False where the
    // platform has no such selection.
    virtual bool writePrimarySelection(const QString&) { return false; }
};

} // namespace velto
