/*
 * Finds, selects and lists the system's enabled input sources. Selecting and resolving an id go
 * through a cache keyed by id and alias, filled at construction and again on a miss or a list
 * change, while the listings ask the system afresh each time.
 */
#include "velto/desktop/input_manager.h"

namespace velto {

InputManager::InputManager(InputSources& system)
    : system_(&system) {
    refreshCache();
}

void InputManager::followSourceListChanges() {
    // The held subscription makes further calls do nothing. Until the first call only a miss
    // refills the cache, so a source disabled meanwhile is still found.
    if (!listChanges_)
        listChanges_ = system_->onSourcesChanged([this] { refreshCache(); });
}

// The pointer leads into the cache and holds only until the next refresh. An id still unknown
// after one refresh gives null.
const InputSource* InputManager::cachedSource(const QString& id) {
    auto cached = sourceCache_.constFind(id);
    if (cached == sourceCache_.cend()) {
        refreshCache();
        cached = sourceCache_.constFind(id);
        if (cached == sourceCache_.cend())
            return nullptr;
    }
    return &*cached;
}

void InputManager::select(const QString& id, SelectionDone done) {
    const InputSource* source = cachedSource(id);
    if (!source) {
        done(SelectionResult::failed);
        return;
    }
    // A copy: the answer, told before select() returns where the system answers at once, may fill the cache
    // again.
    const InputSource chosen = *source;
    system_->select(chosen, std::move(done));
}

std::optional<QString> InputManager::sourceIdFor(const QString& id) {
    const InputSource* source = cachedSource(id);
    // Gives the source's own id even when asked by alias: with id A and alias B, asking for B
    // returns A.
    return source ? std::optional<QString>(source->id) : std::nullopt;
}

void InputManager::refreshCache() {
    sourceCache_.clear();
    for (const InputSource& source : system_->enabledSources()) {
        if (source.id.isEmpty())
            continue;
        // A later source with the same id replaces an earlier one.
        sourceCache_.insert(source.id, source);
        // Aliases share the map with ids, so the last insertion for a key wins, whichever kind it
        // is.
        for (const QString& alias : source.aliases)
            sourceCache_.insert(alias, source);
    }
}

std::vector<ListedInputSource> InputManager::selectableSources(const std::optional<QLocale>& language) const {
    std::vector<ListedInputSource> listed;
    for (const InputSource& source : system_->enabledSources()) {
        // Stricter than listAllSources(), which asks only for an id and a name. The name tested is
        // the source's own, not the translated one.
        if (source.isSelectCapable && source.category == InputSource::Category::Keyboard &&
            !source.id.isEmpty() && !source.name.isEmpty())
            listed.push_back({source.id, language ? system_->nameIn(source, *language) : source.name,
                              source.typesDeadKeys});
    }
    return listed;
}

std::optional<QString> InputManager::firstSelectableSourceId() const {
    const std::vector<ListedInputSource> sources = selectableSources();
    if (sources.empty())
        return std::nullopt;
    return sources.front().id;
}

std::vector<ListedInputSource> InputManager::listAllSources(const std::optional<QLocale>& language) const {
    std::vector<ListedInputSource> listed;
    for (const InputSource& source : system_->enabledSources()) {
        if (!source.id.isEmpty() && !source.name.isEmpty())
            listed.push_back({source.id, language ? system_->nameIn(source, *language) : source.name,
                              source.typesDeadKeys});
    }
    return listed;
}

std::optional<QString> InputManager::currentSourceId() const {
    return system_->currentSourceId();
}

} // namespace velto
