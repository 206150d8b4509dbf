#include "velto/desktop/text_inserter.h"

#include "base/unicode_text.h"
#include "platform/accessibility_trust.h"
#include "platform/input_sources.h"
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

TextInserter::TextInserter(Clipboard& clipboard, KeySynthesizer& keys, InputSources& inputs,
                           Scheduler& scheduler, const AccessibilityTrust& accessibility)
    : clipboard_(clipboard)
    , keys_(keys)
    , inputs_(inputs)
    , scheduler_(scheduler)
    , accessibility_(accessibility) {
}

TextInserter::~TextInserter() {
    for (const auto& [id, restore] : pendingRestores_) {
        scheduler_.cancel(id);
        clipboard_.takeKeptForRestore(restore.expectedChangeCount);
    }
    if (pasteWatch_)
        scheduler_.cancel(*pasteWatch_);
}

void TextInserter::insert(const QString& text, InsertDone done) {
    post({Input::Kind::paste, text, 0, std::move(done)});
}

TextInserter::Outcome TextInserter::paste(const QString& text, Clipboard::Snapshot snapshot) {
    const qint64 expected = write(text);

    if (!accessibility_.isTrusted() || !clipboard_.postCommand(VirtualKey::v))
        return Outcome::copiedOnly;
    clipboard_.keepForRestore(expected, std::move(snapshot));
    scheduleRestore({expected, scheduler_.clock().now() + restoreDeadline}, restoreDelay);
    return Outcome::pasted;
}

void TextInserter::copy(const QString& text) {
    post({Input::Kind::copy, text});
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
        pendingRestores_.erase(it);
        return clipboard_.takeKeptForRestore(current);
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
    if (pasteboard.changeCount() != restore.expectedChangeCount) {
        clipboard_.takeKeptForRestore(restore.expectedChangeCount);
        return;
    }
    // The application may take the pasted text later than the paste chord arrived (on X11 it asks the owner
    // for the data only when it handles the chord): restoring before then would paste the old content.
    if (!pasteboard.ownWriteTaken() && scheduler_.clock().now() < restore.deadline) {
        scheduleRestore(std::move(restore), restoreRetryInterval);
        return;
    }
    // Nothing is kept any more where a save took the content over while the paste stood in for it.
    if (std::optional<Clipboard::Snapshot> kept = clipboard_.takeKeptForRestore(restore.expectedChangeCount))
        clipboard_.restore(*kept);
}

void TextInserter::type(const QString& text, InsertDone pasted) {
    if (!accessibility_.isTrusted() || text.isEmpty())
        return;
    post({Input::Kind::type, text, 0, std::move(pasted), true});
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

void TextInserter::typeAsPasted(const QString& text, InsertDone pasted) {
    if (text.contains(u'\n'))
        post({Input::Kind::paste, text, 0, std::move(pasted), true});
    else
        type(text, std::move(pasted));
}

void TextInserter::deleteBackwards(qint64 count) {
    if (!accessibility_.isTrusted() || count <= 0)
        return;
    post({Input::Kind::erase, {}, count, {}, true});
}

void TextInserter::takeBack(const QString& typed) {
    deleteBackwards(clipboard_.focusErasesClusters() ? qint64(UnicodeText::graphemeClusters(typed).size())
                                                     : qint64(typed.toUcs4().size()));
}

void TextInserter::afterInput(std::function<void()> sent) {
    post({.kind = Input::Kind::notice, .text = {}, .count = 0, .done = {}, .sent = std::move(sent)});
}

void TextInserter::post(Input input) {
    held_.push_back(std::move(input));
    sendHeldInput();
}

void TextInserter::sendHeldInput() {
    while (!saving_ && !readingSource_ && !pasteWatch_ && !held_.empty()) {
        Input input = std::move(held_.front());
        held_.pop_front();
        switch (input.kind) {
        case Input::Kind::type:
            typeOnceSourceRead(input.text, std::move(input.done));
            break;
        case Input::Kind::paste:
            pasteBeforeWhatFollows(input.text, std::move(input.done), input.typing);
            break;
        case Input::Kind::copy:
            write(input.text);
            break;
        case Input::Kind::erase:
            for (qint64 press = 0; press < input.count; ++press)
                keys_.postChord({VirtualKey::deleteBackward, {}});
            break;
        case Input::Kind::notice:
            input.sent();
            break;
        }
    }
}

// Called from sendHeldInput(), which goes on with the held input unless the answer is still to come.
void TextInserter::typeOnceSourceRead(const QString& text, InsertDone pasted) {
    readingSource_ = true;
    // An answer given before this returns leaves the rest to the loop that called it.
    const auto returned = std::make_shared<bool>(false);
    inputs_.readCurrentSourceComposes(
        [this, alive = guard_.ticket(), returned, text, pasted = std::move(pasted)](bool composes) mutable {
            if (!alive.valid())
                return;
            readingSource_ = false;
            typeNow(text, std::move(pasted), composes);
            if (*returned)
                sendHeldInput();
        });
    *returned = true;
}

void TextInserter::typeNow(const QString& text, InsertDone pasted, bool sourceComposes) {
    // An input method that composes would turn typed letters into other words; a paste passes it by and
    // leaves it as the user set it. A window that may handle a key ahead of earlier ones would put the
    // characters out of order; a paste is one key, and what follows waits until the window asked for it.
    if (sourceComposes || clipboard_.focusReordersKeys()) {
        pasteBeforeWhatFollows(text, std::move(pasted), true);
        return;
    }
    qsizetype typed = 0;
    for (const QStringView chunk : typingChunks(text, typingChunkUnits)) {
        const qsizetype units = keys_.typeText(chunk.toString());
        typed += units;
        if (units < chunk.size())
            break;
    }
    // The keys ran out: the window's request for the paste shows that it has read them, so they are free
    // again for what comes after.
    if (typed < text.size())
        pasteBeforeWhatFollows(text.sliced(typed), std::move(pasted), true);
}

// Called from sendHeldInput(), which goes on with the held input unless this leaves a save or a paste to wait
// for.
void TextInserter::pasteBeforeWhatFollows(const QString& text, InsertDone done, bool typing) {
    if (std::optional<Clipboard::Snapshot> earlier = takeSnapshotOfUnrestoredPaste()) {
        pasteDone(pasteSaved(text, std::move(*earlier)), {}, done, typing);
        return;
    }
    // The save may report before it returns: the flag is up before it starts.
    saving_ = true;
    clipboard_.save(
        [this, alive = guard_.ticket(), text, done = std::move(done), typing](Clipboard::SavedContent saved) {
            if (!alive.valid())
                return;
            saving_ = false;
            const Outcome outcome =
                saved.snapshot ? pasteSaved(text, std::move(*saved.snapshot)) : Outcome::clipboardKept;
            pasteDone(outcome, saved.whyNot, done, typing);
            sendHeldInput();
        });
}

void TextInserter::pasteDone(Outcome outcome, const QString& whyNot, const InsertDone& done, bool typing) {
    if (typing && outcome != Outcome::pasted)
        std::erase_if(held_, [](const Input& input) { return input.typing; });
    if (done)
        done(outcome, outcome == Outcome::copiedOnly ? clipboard_.pasteByHand(accessibility_.isTrusted()) : whyNot);
}

TextInserter::Outcome TextInserter::pasteSaved(const QString& text, Clipboard::Snapshot snapshot) {
    const quint64 keysBefore = keys_.postedInputMark();
    const Outcome outcome = paste(text, std::move(snapshot));
    if (outcome == Outcome::pasted)
        watchPaste(keysBefore, clipboard_.ownChangeCount(), scheduler_.clock().now() + restoreDeadline);
    return outcome;
}

// A window asks for the data of a paste when it handles the chord, after every key posted before it. Many
// insert the data only when it arrives and handle the keys that follow meanwhile, so what comes after waits
// for the ask. A window that never asks holds nothing up past the restore's deadline.
bool TextInserter::watchPaste(quint64 keysBefore, qint64 changeCount, Clock::TimePoint deadline) {
    pasteWatch_.reset();
    const Pasteboard& pasteboard = clipboard_.pasteboard();
    const bool current = pasteboard.changeCount() == changeCount;
    if (current && pasteboard.ownWriteTaken()) {
        keys_.notePostedInputRead(keysBefore);
    } else if (current && scheduler_.clock().now() < deadline) {
        pasteWatch_ = scheduler_.schedule(pasteLookInterval, [this, keysBefore, changeCount, deadline] {
            if (!watchPaste(keysBefore, changeCount, deadline))
                sendHeldInput();
        });
        return true;
    }
    return false;
}

} // namespace velto
