#pragma once

#include "platform/input_sources.h"

#include <functional>
#include <optional>
#include <utility>

namespace velto::test {

// Input sources whose list and current source a test sets, and whose calls it counts. A selection succeeds
// when the selected source is still listed (by reference) and `refuseSelection` is off; it makes the
// source current and sends the change notice. It is answered at once, unless `answerLater` is on: then it
// waits for answerSelection(), and a selection asked for meanwhile overtakes it, as a framework's does.
class FakeInputSources final : public InputSources {
public:
    // Replaces the list; each source gets a fresh reference, so sources of an earlier list are gone.
    void setSources(std::vector<InputSource> sources);
    void setCurrent(std::optional<QString> id) { current_ = std::move(id); }
    // Sends the change notice, as the system does after the user switched.
    void notifyChanged() { changed_.notify(); }

    std::vector<InputSource> enabledSources() override;
    void select(const InputSource& source, SelectionDone done) override;
    // Answers the selection that waits, as the system decides; false when none waits.
    bool answerSelection();
    std::optional<QString> currentSourceId() override { return current_; }
    bool currentSourceComposes() override { return composing; }
    void readCurrentSourceComposes(std::function<void(bool composes)> answer) override;
    // Answers the readings that wait, with `composing` as it is now; false when none waits.
    bool answerReadings();
    Subscription onCurrentSourceChanged(std::function<void()> handler) override;
    QString serviceName() override { return service; }
    QString nameIn(const InputSource& source, const QLocale& language) override {
        return translate ? translate(source, language) : source.name;
    }

    bool refuseSelection = false;
    // The current source is an input method that composes what is typed.
    bool composing = false;
    bool answerLater = false;
    // A reading of whether the current source composes waits for answerReadings(), as one of a framework
    // that announces no change does.
    bool readLater = false;
    QString service = QStringLiteral("XKB");
    // How the system translates the sources' names; without it, every language reads the listed name.
    std::function<QString(const InputSource& source, const QLocale& language)> translate;
    int listCount = 0;
    std::vector<InputSource> selected; // the sources the system was asked to select, in order

private:
    bool take(const InputSource& source);

    std::vector<InputSource> sources_;
    std::optional<std::pair<InputSource, SelectionDone>> waiting_;
    std::vector<std::function<void(bool composes)>> readings_;
    std::optional<QString> current_;
    std::uint64_t nextReference_ = 1;
    HandlerList<> changed_;
};

// A keyboard layout with this id and name, selectable.
InputSource keyboardSource(const QString& id, const QString& name);

} // namespace velto::test
