#include "velto/desktop/selection.h"

#include "platform/key_synthesizer.h"

#include <algorithm>
#include <utility>

namespace velto {
namespace {

// Line feed, ideographic full stop, fullwidth exclamation and question marks. ASCII sentence punctuation
// does not count: in code and prose alike it appears too often inside a sentence.
bool isSentenceEnd(QChar unit) {
    const char16_t u = unit.unicode();
    return u == u'\n' || u == u'\u3002' || u == u'\uFF01' || u == u'\uFF1F';
}

} // namespace

struct Selection::CopyOperation {
    PasteboardBorrow borrow;
    // Nothing until the user's content is saved.
    std::optional<Clipboard::Snapshot> snapshot;
    qint64 baseline = 0;
    // How long the copy is awaited once the chord is out.
    Scheduler::Duration wait;
    Clock::TimePoint deadline;
    TextCallback done;
    Scheduler::CallId pendingPoll = 0;
};

Selection::Selection(const FocusedApplication& focus, Clipboard& clipboard, Scheduler& scheduler)
    : focus_(focus)
    , clipboard_(clipboard)
    , scheduler_(scheduler) {
}

Selection::~Selection() {
    for (const auto& operation : copies_) {
        scheduler_.cancel(operation->pendingPoll);
        if (operation->snapshot)
            clipboard_.restore(*operation->snapshot);
    }
}

void Selection::copySelection(TextCallback done, std::optional<quint16> chosenBy) {
    // A terminal's selection is at hand without any key: a copy chord may not be one the terminal takes.
    if (std::optional<QString> text = clipboard_.focusedTerminalSelection()) {
        done(std::move(text), {});
        return;
    }
    // No copy is on its way where the window has nothing selected, or where it may be a terminal without a
    // copy key: the chord would reach the program running in it.
    if (!focus_.focusedWindowMayHaveSelection() || !clipboard_.hasCommand(VirtualKey::c)) {
        done(std::nullopt, {});
        return;
    }
    // Told as the user asked, before anything of the copy has happened.
    const bool copyOnItsWay = focus_.focusedWindowOwnsPrimarySelection() || clipboard_.focusIsTerminal();
    const Scheduler::Duration wait = copyOnItsWay ? copyWait : briefCopyWait;
    auto& operation =
        *copies_.emplace_back(new CopyOperation{clipboard_.borrow(), {}, 0, wait, {}, std::move(done), 0});
    // The application's copy replaces the user's content, which must be saved whole first.
    clipboard_.save([this, alive = guard_.ticket(), &operation, chosenBy](Clipboard::SavedContent saved) {
        if (alive.valid())
            contentSaved(operation, std::move(saved), chosenBy);
    });
}

void Selection::contentSaved(CopyOperation& operation, Clipboard::SavedContent saved,
                             std::optional<quint16> chosenBy) {
    if (!saved.snapshot) {
        finishCopy(operation, std::nullopt, saved.whyNot);
        return;
    }
    operation.snapshot = std::move(saved.snapshot);
    Pasteboard& pasteboard = clipboard_.pasteboard();
    pasteboard.clear();
    operation.baseline = pasteboard.changeCount();
    // The operation is still listed when the chord goes out: the selection may have gone since.
    clipboard_.postCommandAfterRelease(VirtualKey::c, chosenBy, copyKeyReleaseWait,
                                       [this, alive = guard_.ticket(), &operation](bool posted) {
                                           if (alive.valid())
                                               copyChordPosted(operation, posted);
                                       });
}

void Selection::copyChordPosted(CopyOperation& operation, bool posted) {
    if (!posted) {
        finishCopy(operation, std::nullopt);
        return;
    }
    operation.deadline = scheduler_.clock().now() + operation.wait;
    operation.pendingPoll =
        scheduler_.schedule(copyPollInterval, [this, &operation] { pollCopy(operation); });
}

void Selection::pollCopy(CopyOperation& operation) {
    Pasteboard& pasteboard = clipboard_.pasteboard();
    // A change without text does not end the wait: the desktop's late notice of the clearing above may come
    // before the application's copy does.
    if (pasteboard.changeCount() != operation.baseline) {
        if (std::optional<QString> text = pasteboard.string()) {
            finishCopy(operation, std::move(text));
            return;
        }
    }
    const auto left = std::chrono::duration_cast<Scheduler::Duration>(operation.deadline - scheduler_.clock().now());
    if (left <= Scheduler::Duration::zero()) {
        finishCopy(operation, std::nullopt);
        return;
    }
    operation.pendingPoll =
        scheduler_.schedule(std::min(copyPollInterval, left), [this, &operation] { pollCopy(operation); });
}

void Selection::finishCopy(CopyOperation& operation, std::optional<QString> result,
                           const QString& clipboardKept) {
    if (operation.snapshot)
        clipboard_.restore(*operation.snapshot);
    const auto it = std::find_if(copies_.begin(), copies_.end(), [&operation](const auto& candidate) {
        return candidate.get() == &operation;
    });
    // Releasing the borrow only now keeps clipboard history away until the user's content is back.
    const TextCallback done = std::move(operation.done);
    copies_.erase(it);
    if (done)
        done(std::move(result), clipboardKept);
}

void Selection::selectedText(TextCallback done, std::optional<quint16> chosenBy) {
    if (std::optional<QString> text = accessibilitySelection()) {
        done(std::move(text), {});
        return;
    }
    copySelection(std::move(done), chosenBy);
}

std::optional<QString> Selection::cursorBoundedContext(qsizetype maxLookback, qsizetype maxLookahead) const {
    const std::optional<FocusedTextValue> value = focus_.textValue();
    if (!value || value->text.isEmpty())
        return std::nullopt;
    const QString& text = value->text;
    const qsizetype cursor = std::clamp<qsizetype>(value->caret.value_or(0), 0, text.size());

    qsizetype start = std::max<qsizetype>(cursor - std::max<qsizetype>(maxLookback, 0), 0);
    for (qsizetype k = cursor - 1; k >= start; --k) {
        if (isSentenceEnd(text.at(k))) {
            start = k + 1;
            break;
        }
    }
    qsizetype end = std::min<qsizetype>(cursor + std::max<qsizetype>(maxLookahead, 0), text.size());
    for (qsizetype k = cursor; k < end; ++k) {
        if (isSentenceEnd(text.at(k))) {
            end = k + 1;
            break;
        }
    }
    if (start >= end)
        return std::nullopt;
    const QString context = text.sliced(start, end - start).trimmed();
    if (context.isEmpty())
        return std::nullopt;
    return context;
}

} // namespace velto
