#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "platform/focused_application.h"
#include "velto/desktop/clipboard.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace velto {

// Reads which application has the focus, the text selected in it and the sentence around its caret. Main
// thread only.
class Selection final {
public:
    using Target = ApplicationTarget;
    // The text read, or nothing; with nothing, why the user's clipboard was left alone, when that is why
    // nothing was read (else empty).
    using TextCallback = std::function<void(std::optional<QString> text, const QString& clipboardKept)>;

    // The copy chord goes out once the user has let go of the key that chose the action and of the chord's
    // key: it waits this long for that at most, the longest a leader menu waits for a key.
    static constexpr Scheduler::Duration copyKeyReleaseWait{10000};
    // From the moment the copy chord went out, the application's copy is looked for this often until it
    // arrives or its wait has passed. A window that holds the desktop's selection has text selected, and its
    // copy is on its way; so may a terminal's, which shows its selection until the user clears it, whoever
    // holds the desktop's. Such a copy is awaited as long as a paste is given to be served, since a busy
    // program copies seconds late, and the user's content comes back only after the copy the chord asked
    // for, or the copy would replace it for good. Another window most likely has nothing selected (though a
    // Qt field keeps showing its selection once another program took the desktop's, and copies it at once):
    // its copy is awaited only briefly.
    static constexpr Scheduler::Duration copyPollInterval{30};
    static constexpr Scheduler::Duration copyWait{5000};
    static constexpr Scheduler::Duration briefCopyWait{300};

    Selection(const FocusedApplication& focus, Clipboard& clipboard, Scheduler& scheduler);
    // A copy still waiting for the application puts the user's content back at once and reports nothing.
    ~Selection();
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

    // Whether the focused application is a terminal, where a typed line break runs the command line.
    bool focusIsTerminal() const { return clipboard_.focusIsTerminal(); }
    // Nothing when no application has the focus.
    std::optional<Target> focusedApp() const { return focus_.application(); }
    // The selected text as the focused element reports it, possibly empty; nothing when it cannot tell.
    std::optional<QString> accessibilitySelection() const { return focus_.selectedText(); }
    // Saves the user's content whole, sends the copy chord and reads what the application copied, then puts
    // the user's content back; reports nothing when the content could not be saved (then no chord goes out
    // and the pasteboard is left alone), the chord could not go out or no text arrived in time (a change
    // without text goes on waiting; see copyWait). A terminal's selection is read where the desktop holds it, without the
    // chord. Reports nothing at once, sending no chord, where the platform tells that the window has nothing
    // selected or it may be a terminal whose copy key is not known. `chosenBy` is the key that chose the
    // action that reads, where one did. `done` runs once, on the main thread, possibly before this returns.
    void copySelection(TextCallback done, std::optional<quint16> chosenBy = std::nullopt);
    // The element's own answer when it gives one (an empty text included), else the copy fallback.
    void selectedText(TextCallback done, std::optional<quint16> chosenBy = std::nullopt);
    // The sentence the caret stands in, within the given reach and trimmed; nothing when there is no
    // focused text or the sentence is blank.
    std::optional<QString> cursorBoundedContext(qsizetype maxLookback, qsizetype maxLookahead) const;

private:
    struct CopyOperation;
    void contentSaved(CopyOperation& operation, Clipboard::SavedContent saved, std::optional<quint16> chosenBy);
    void copyChordPosted(CopyOperation& operation, bool posted);
    void pollCopy(CopyOperation& operation);
    void finishCopy(CopyOperation& operation, std::optional<QString> result, const QString& clipboardKept = {});

    const FocusedApplication& focus_;
    Clipboard& clipboard_;
    Scheduler& scheduler_;
    std::list<std::unique_ptr<CopyOperation>> copies_;
    // A copy chord still waiting for its key is dropped when it goes out after the selection is gone.
    CallbackGuard guard_;
};

} // namespace velto
