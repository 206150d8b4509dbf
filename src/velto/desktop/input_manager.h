#pragma once

#include "platform/input_sources.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace velto {

// An input source as the pickers and the `list` command show it.
struct ListedInputSource {
    QString id;
    QString name;
    // Some key types a dead key without AltGr (InputSource::typesDeadKeys).
    bool typesDeadKeys = false;
    friend bool operator==(const ListedInputSource&, const ListedInputSource&) = default;
};

// The one place where the program talks to the system's input sources: it selects a source by id through a
// cache of the enabled sources, reports the current source and lists the sources. Main thread only.
class InputManager final {
public:
    // Fills the cache at once.
    explicit InputManager(InputSources& system);
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Reads the source list again whenever the system announces a change of it (a layout added or removed),
    // from now on; the notices need the event loop, which a command that only lists does not run.
    void followSourceListChanges();
    // Asks for the source with this id (or alias) to become current and tells `done` how that ended, as
    // InputSources::select() does; at once `failed` when no enabled source has the id. The source list is
    // read again when the id is not cached; a cached source that the system refuses fails without a new read.
    void select(const QString& id, SelectionDone done);
    // The own id of the enabled source that `id` names, itself or as an alias; nothing when no enabled
    // source has it. Read like select(): the source list again only when the id is not cached.
    std::optional<QString> sourceIdFor(const QString& id);
    void refreshCache();
    // The keyboard layouts that can be selected, in the system's order; named in `language` where the
    // system translates their names, else as the system lists them.
    std::vector<ListedInputSource>
    selectableSources(const std::optional<QLocale>& language = std::nullopt) const;
    // The first of them: the default input source of a configuration made for this user; nothing when there
    // is none.
    std::optional<QString> firstSelectableSourceId() const;
    // Every enabled source that has an id and a name, in the system's order; named in `language` where the
    // system has its names in that language.
    std::vector<ListedInputSource> listAllSources(const std::optional<QLocale>& language = std::nullopt) const;
    // Nothing when there is no current source or it has no id.
    std::optional<QString> currentSourceId() const;
    // The system that serves the sources, as the user knows it ("XKB", "fcitx5", "IBus").
    QString serviceName() const { return system_->serviceName(); }

private:
    const InputSource* cachedSource(const QString& id);

    InputSources* system_;
    QHash<QString, InputSource> sourceCache_;
    Subscription listChanges_;
};

} // namespace velto
