#include "velto/desktop/text_inserter.h"

#include "base/unicode_text.h"
#include "platform/accessibility_trust.h"
#include "platform/key_synthesizer.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace velto {
namespace {

// A restore whose paste has not been served yet looks again this often until its deadline.
constexpr Scheduler::Duration restoreRetryInterval{100};

// The chunks in which `text` is typed: at most `limit` UTF-16 units each, a surrogate pair never split.
std::vector<QStringView> typingChunks(QStringView text, qsizetype limit) {
    std::vector<QStringView> chunks;
    while (!text.isEmpty()) {
        qsizetype size = std::min(limit, text.size());
        if (size < text.size() && size > 1 && text.at(size - 1).isHighSurrogate() &&
            text.at(size).isLowSurrogate())
            --size;
        chunks.push_back(text.first(size));
        text = text.sliced(size);
    }
    return chunks;
}

} // namespace

TextInserter::TextInserter(Clipboard& clipboard, KeySynthesizer& keys, Scheduler& scheduler,
                           const AccessibilityTrust& accessibility)
    : clipboard_(clipboard)
    , keys_(keys)
    , scheduler_(scheduler)
    , accessibility_(accessibility) {
}

TextInserter::~TextInserter() {
    for (const auto& [id, restore] : pendingRestores_)
        scheduler_.cancel(id);
}

void TextInserter::insert(const QString& text, InsertDone done) {
    inOrder([this, text, done = std::move(done)]() mutable {
        if (std::optional<Clipboard::Snapshot> earlier = takeSnapshotOfUnrestoredPaste()) {
            const Outcome outcome = paste(text, std::move(*earlier));
            if (done)
                done(outcome, {});
            return;
        }
        saving_ = true;
        clipboard_.save([this, alive = guard_.ticket(), text, done = std::move(done)](Clipboard::SavedContent saved) {
            if (!alive.valid())
                return;
            saving_ = false;
            const Outcome outcome =
                saved.snapshot ? paste(text, std::move(*saved.snapshot)) : Outcome::clipboardKept;
            if (done)
                done(outcome, saved.whyNot);
            runWaitingSteps();
        });
    });
}

void TextInserter::inOrder(std::function<void()> step) {
    if (saving_) {
        waiting_.push_back(std::move(step));
        return;
    }
    step();
}

void TextInserter::runWaitingSteps() {
    while (!saving_ && !waiting_.empty()) {
        std::function<void()> step = std::move(waiting_.front());
        waiting_.pop_front();
        step();
    }
}

TextInserter::Outcome TextInserter::paste(const QString& text, Clipboard::Snapshot snapshot) {
    const qint64 expected = write(text);

    if (!accessibility_.isTrusted() || !clipboard_.postCommand(VirtualKey::v))
        return Outcome::copiedOnly;
    scheduleRestore({expected, std::move(snapshot), scheduler_.clock().now() + restoreDeadline},
                    restoreDelay);
    return Outcome::pasted;
}

void TextInserter::copy(const QString& text) {
    inOrder([this, text] { write(text); });
}

qint64 TextInserter::write(const QString& text) {
    clipboard_.pasteboard().write(
        {{{PasteboardType::plainText, text.toUtf8()}, {Clipboard::transientType, QByteArray("")}}});
    clipboard_.noteOwnWrite();
    return clipboard_.ownChangeCount();
}

// While an earlier paste still waits for its restore, the pasteboard holds that paste's text, not the user's
// content: the new paste takes over the earlier snapshot, or the user's content would be lost for good.
std::optional<Clipboard::Snapshot> TextInserter::takeSnapshotOfUnrestoredPaste() {
    const qint64 current = clipboard_.pasteboard().changeCount();
    for (auto it = pendingRestores_.begin(); it != pendingRestores_.end(); ++it) {
        if (it->second.expectedChangeCount != current)
            continue;
        scheduler_.cancel(it->first);
        Clipboard::Snapshot snapshot = std::move(it->second.snapshot);
        pendingRestores_.erase(it);
        return snapshot;
    }
    return std::nullopt;
}

void TextInserter::scheduleRestore(PendingRestore restore, Scheduler::Duration delay) {
    // The id is only known after scheduling; the call finds its restore through the shared slot.
    auto id = std::make_shared<Scheduler::CallId>();
    *id = scheduler_.schedule(delay, [this, id] {
        auto node = pendingRestores_.extract(*id);
        checkRestore(std::move(node.mapped()));
    });
    pendingRestores_.emplace(*id, std::move(restore));
}

void TextInserter::checkRestore(PendingRestore restore) {
    Pasteboard& pasteboard = clipboard_.pasteboard();
    // Someone wrote to the pasteboard since the paste: that content is theirs and stays.
    if (pasteboard.changeCount() != restore.expectedChangeCount)
        return;
    // The application may take the pasted text later than the paste chord arrived (on X11 it asks the owner
    // for the data only when it handles the chord): restoring before then would paste the old content.
    if (!pasteboard.ownWriteTaken() && scheduler_.clock().now() < restore.deadline) {
        scheduleRestore(std::move(restore), restoreRetryInterval);
        return;
    }
    clipboard_.restore(restore.snapshot);
}

void TextInserter::type(const QString& text) {
    if (!accessibility_.isTrusted() || text.isEmpty())
        return;
    inOrder([this, text] {
        for (const QStringView chunk : typingChunks(text, typingChunkUnits))
            keys_.typeText(chunk.toString());
    });
}

QString TextInserter::asPasted(const QString& text) const {
    const bool terminal = clipboard_.focusIsTerminal();
    QString pasted;
    pasted.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (UnicodeText::isLineBreak(c)) {
            // A CR LF pair is one line break.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            pasted += terminal ? u' ' : u'\n';
        } else if (c == u'\t') {
            pasted += u' ';
        } else if (c.category() != QChar::Other_Control) {
            pasted += c;
        }
    }
    return pasted;
}

void TextInserter::typeAsPasted(const QString& text) {
    if (text.contains(u'\n'))
        insert(text);
    else
        type(text);
}

void TextInserter::deleteBackwards(qint64 count) {
    if (!accessibility_.isTrusted() || count <= 0)
        return;
    inOrder([this, count] {
        for (qint64 press = 0; press < count; ++press)
            keys_.postChord({VirtualKey::deleteBackward, {}});
    });
}

} // namespace velto
