#pragma once

#include "base/subscription.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velto {

// One enabled input source as the system lists it.
struct InputSource {
    enum class Category {
        None,     // the system gives no category
        Keyboard, // a keyboard layout
        Other,    // an input method, a palette or another non-layout source
    };

    QString id;   // empty when the system gives none
    QString name; // localised; empty when the system gives none
    Category category = Category::Keyboard;
    bool isSelectCapable = true;
    // Identifiers that stored configurations use for this source besides its own (the macOS identifiers of
    // the US layout, for instance); they select it but are never listed.
    QStringList aliases;
    // Some key types a dead key without AltGr: a quote or an accent waits for the next letter and combines
    // with it, so text typed in this source need not come out as its keys show.
    bool typesDeadKeys = false;
    // The system's reference to this source, meaningful only to the backend that listed it. A reference
    // outlives the source it names: selecting a source that is gone is refused.
    std::uint64_t reference = 0;
};

// How a selection ended.
enum class SelectionResult {
    selected,  // the system made the source current
    failed,    // the system refused it, or gave no answer within its deadline
    overtaken, // another selection was asked for before the answer came: this one's answer counts no more
};
using SelectionDone = std::function<void(SelectionResult result)>;

// The system's keyboard input sources: listing, selecting and the current one. Main thread only.
class InputSources {
public:
    virtual ~InputSources() = default;
    // The enabled input sources in the system's order; empty when the system gives no list.
    virtual std::vector<InputSource> enabledSources() = 0;
    // Asks for a listed source to become the current one, without waiting for the system, and tells `done`
    // on the main thread how that ended: before returning where the system answers at once, else once its
    // answer came or its deadline passed. A system that answers later takes its selections in the order they
    // were asked for, so the last one asked for wins; an earlier one still unanswered is told `overtaken`.
    virtual void select(const InputSource& source, SelectionDone done) = 0;
    // The id of the current keyboard input source; nothing when there is none or it has no id.
    virtual std::optional<QString> currentSourceId() = 0;
    // Whether the current source is an input method that composes keys into other text (pinyin, cangjie),
    // rather than a keyboard layout: keys typed now would not arrive as the characters they type. Answers at
    // once, from what the system last told; a source not known yet counts as one that composes.
    virtual bool currentSourceComposes() { return false; }
    // Whether the current source composes as it is now, for keys about to be typed: told to `answer` on the
    // main thread, before returning where the system announces every change, so that what it last told is
    // current; else once a fresh reading came or its deadline passed. No answer counts as one that composes.
    virtual void readCurrentSourceComposes(std::function<void(bool composes)> answer) {
        answer(currentSourceComposes());
    }
    // Calls `handler` on the main thread after the current input source changed.
    [[nodiscard]] virtual Subscription onCurrentSourceChanged(std::function<void()> handler) = 0;
    // Calls `handler` on the main thread after the list of enabled sources may have changed, so that
    // references read before are stale. A system whose list cannot change while the program runs keeps
    // this default, which never calls.
    [[nodiscard]] virtual Subscription onSourcesChanged(std::function<void()> /*handler*/) { return {}; }
    // The name of the system that serves the sources now, as the user knows it ("XKB", "fcitx5", "IBus").
    virtual QString serviceName() = 0;
    // The source's name in `language` where the system has a translation of it; else its listed name, which
    // is in the language of the user's session.
    virtual QString nameIn(const InputSource& source, const QLocale& /*language*/) { return source.name; }
};

} // namespace velto
