#pragma once

#include "velto/config/config.h"
#include "velto/config/hot_key_id.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

class ControllerFactory;
class Daemon;
struct Controllers;
struct ShellServices;

// A report of the key engine. The shell hands it to the features in their order until one takes it.
struct KeyReport {
    enum class Kind {
        // A tap or double tap of a right-hand modifier: `gesture`.
        gesture,
        // Escape, swallowed while a feature asked for it.
        escape,
        // Throttled typing activity.
        activity,
        // A key captured while leader mode is active: `characters` (nothing when it types nothing), `keyCode`
        // and `latinCharacters`.
        leaderKey,
        // Right Option has been held for a moment; the hold ends.
        pushToTalkStarted,
        pushToTalkEnded,
    };

    Kind kind;
    KeyGesture gesture{};
    std::optional<QString> characters{};
    quint16 keyCode = 0;
    // What the key types in the first Latin layout, where the active one is not Latin.
    std::optional<QString> latinCharacters{};
};

// What the features ask of the key engine and of the global hot keys under one configuration.
struct Triggers {
    struct HotKey {
        HotKeyId id;
        // None clears the hot key and drops its action.
        std::optional<Shortcut> shortcut;
        std::function<void()> action;
    };

    // A feature that its own gesture or its hot key triggers (see config/triggers.h): the key engine
    // recognises gestures while the feature is on without a shortcut, and the hot key has the shortcut while
    // the feature is on.
    template <typename Section>
    void addTriggered(HotKeyId id, const Section& section, std::function<void()> action) {
        gestures |= section.enabled && !section.shortcut;
        hotKeys.push_back({.id = id,
                           .shortcut = section.enabled ? section.shortcut : std::nullopt,
                           .action = std::move(action)});
    }

    // The key engine recognises gestures, reports typing activity, follows slash commands.
    bool gestures = false;
    bool activity = false;
    bool slashCommands = false;
    // Holding right Option starts dictation.
    bool pushToTalk = false;
    std::vector<HotKey> hotKeys;
};

// What each feature's wiring works with. A feature's field of `controllers` is its own; it reads the fields
// of the features it links to, each of which may be empty (a feature this build lacks).
struct WiringContext {
    ShellServices& shell;
    ControllerFactory& factory;
    Daemon& daemon;
    Controllers& controllers;
    // Hands a report of the key engine to the features.
    std::function<void(const KeyReport& report)> keyReport;
    // Tells the features that the focus moved within a terminal.
    std::function<void()> focusMoved;
};

// One feature of the agent as the app shell wires it: its controller made from its own section of the
// configuration, its links to the other features, each new section of its own, its triggers, what it does
// with the key engine's reports and the daemon's notices, whether it is busy, and its end. The shell knows
// features only through this interface and calls each entry on every feature in their order (the reverse
// order for `stop`). Main thread only; a feature whose controller this build lacks does nothing.
class FeatureWiring {
public:
    virtual ~FeatureWiring() = default;

    // Makes the controller from its section of the configuration launching read.
    virtual void create(const Config& launched) = 0;
    // Connects the feature to the others, once every feature is created.
    virtual void link() {}
    // A new configuration: hands the controller its section when it differs from the one last handed.
    virtual void updateConfig(const Config& config) = 0;
    // Adds what the feature asks of the key engine and its global hot keys under `config`.
    virtual void addTriggers(const Config& /*config*/, Triggers& /*triggers*/) const {}
    // A report of the key engine under the running configuration; true when the feature took it, and nothing
    // after it gets the report.
    virtual bool take(const KeyReport& /*report*/, const Config& /*running*/) { return false; }
    // The focus moved within a terminal; the daemon's notices of the active application and the program in
    // its focused pane, and of the input source it selected.
    virtual void focusMoved() {}
    virtual void activeContextChanged(const QString& /*bundleId*/,
                                      const std::optional<QString>& /*command*/) {}
    virtual void sourceChanged(const QString& /*sourceId*/) {}
    // Busy with work or content that a restart of the agent would lose.
    virtual bool isBusy() const { return false; }
    // The agent ends: disconnects the feature from the others and releases its controller.
    virtual void stop() {}
};

using FeatureList = std::vector<std::unique_ptr<FeatureWiring>>;

// The section last handed to a controller.
template <typename Section> class HandedSection final {
public:
    HandedSection() = default;
    // `first` counts as handed: the controller was made with it.
    explicit HandedSection(Section first)
        : last_(std::move(first)) {}

    // Whether `section` differs from the one last handed; it is the last one handed from now on.
    bool changes(const Section& section) {
        if (section == last_)
            return false;
        last_ = section;
        return true;
    }
    const Section& last() const { return last_; }

private:
    Section last_{};
};

} // namespace velto
