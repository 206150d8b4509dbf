/*
 * Reads and changes the per-app rules of the working configuration: a source for an app, sources
 * for programs run inside it, and a text mode. Rule changes go through edit, which applies, saves
 * and publishes a changed copy. A program rule still being typed lives in newCommand_ and
 * newCommandSource_, outside the configuration, until addCommandRule turns it into a rule. Source
 * lookups use the list status_ last read, so with an empty list no source counts as listed.
 */
#include "velto/settings/model/settings_model.h"

#include "platform/terminals.h"
#include "velto/desktop/input_manager.h"

#include <algorithm>
#include <set>

namespace velto {

// Merges the keys of the three maps, so an app with both a rule and a text mode appears once, and
// the set leaves the ids sorted. An app whose program map is empty is still listed.
QStringList SettingsModel::apps() const {
    std::set<QString> ids;
    for (const auto& [app, source] : config_.rules)
        ids.insert(app);
    for (const auto& [app, programs] : config_.commandRules)
        ids.insert(app);
    for (const auto& [app, mode] : config_.textModes)
        ids.insert(app);
    return QStringList(ids.begin(), ids.end());
}

QList<SettingsModel::Source> SettingsModel::options(const QString& including) const {
    QList<Source> choices = status_.sources();
    const bool listed = std::any_of(choices.begin(), choices.end(),
                                    [&including](const Source& source) { return source.id == including; });
    // A configured source that is not available now stays selectable.
    if (!including.isEmpty() && !listed)
        choices.append(Source{including, including});
    return choices;
}

QString SettingsModel::name(const QString& sourceId) const {
    for (const Source& source : status_.sources()) {
        if (source.id == sourceId)
            return source.name;
    }
    return sourceId;
}

std::optional<QString> SettingsModel::listedSourceId(const QString& sourceId) const {
    const auto listed = [this](const QString& id) {
        return std::ranges::any_of(status_.sources(),
                                   [&id](const Source& source) { return source.id == id; });
    };
    if (sourceId.isEmpty())
        return std::nullopt;
    // An exact match wins over an alias, so a listed id comes back unchanged.
    if (listed(sourceId))
        return sourceId;
    const std::optional<QString> own = services_.inputs.sourceIdFor(sourceId);
    if (own && listed(*own))
        return own;
    return std::nullopt;
}

bool SettingsModel::typesDeadKeys(const QString& sourceId) const {
    const std::optional<QString> listed = listedSourceId(sourceId);
    return listed && std::ranges::any_of(status_.sources(), [&listed](const Source& source) {
               return source.id == *listed && source.typesDeadKeys;
           });
}

// With program detection off this is false even for an app that has program rules; those rules
// stay in the configuration.
bool SettingsModel::showsCommands(const QString& app) const {
    return config_.integrations.detectsPrograms() &&
           (config_.commandRules.contains(app) || Terminals::contains(app));
}

QString SettingsModel::startingSource() const {
    // An alias is resolved first, since compared as it stands it would differ from every listed id
    // and the default's own source could be returned. With A and B listed and a default that is an
    // alias of A, the result is B.
    const QString selectedByDefault =
        listedSourceId(config_.defaultInputSource).value_or(config_.defaultInputSource);
    for (const Source& source : status_.sources()) {
        if (source.id != selectedByDefault)
            return source.id;
    }
    return config_.defaultInputSource;
}

void SettingsModel::addApp(const QString& app) {
    edit([&app, source = startingSource()](Config& config) {
        if (Terminals::contains(app) && config.integrations.detectsPrograms())
            config.commandRules[app];
        else
            config.rules[app] = source;
    });
}

// All three maps are cleared in one edit, because an entry left in any of them would keep the app
// in apps().
void SettingsModel::removeApp(const QString& app) {
    edit([&app](Config& config) {
        config.rules.erase(app);
        config.commandRules.erase(app);
        config.textModes.erase(app);
    });
}

void SettingsModel::setAppRule(const QString& app, const QString& source) {
    edit([&app, &source](Config& config) {
        // An empty source means no rule. The app stays listed if it still has program rules or a
        // text mode.
        if (source.isEmpty())
            config.rules.erase(app);
        else
            config.rules[app] = source;
    });
}

void SettingsModel::setCommandRule(const QString& app, const QString& program, const std::optional<QString>& source) {
    edit([&](Config& config) {
        // The app's entry is created if absent and stays when its last program is erased, so the
        // app does not drop out of the list.
        std::map<QString, QString>& programs = config.commandRules[app];
        if (source)
            programs[program] = *source;
        else
            programs.erase(program);
    });
}

bool SettingsModel::canAddCommand(const QString& app) const {
    const auto typed = newCommand_.find(app);
    const QString program = typed == newCommand_.end() ? QString() : trimmedHorizontally(typed->second);
    if (program.isEmpty())
        return false;
    // A name that already has a rule is refused, so adding cannot overwrite its source; " vim "
    // counts as "vim" here.
    const auto programs = config_.commandRules.find(app);
    return programs == config_.commandRules.end() || !programs->second.contains(program);
}

void SettingsModel::addCommandRule(const QString& app) {
    if (!canAddCommand(app))
        return;
    // The lookup cannot throw, since canAddCommand has just found a non-blank entry for this app.
    const QString program = trimmedHorizontally(newCommand_.at(app));
    const auto chosen = newCommandSource_.find(app);
    setCommandRule(app, program, chosen == newCommandSource_.end() ? startingSource() : chosen->second);
    // Only the name is cleared; the chosen source stays for the next program of this app.
    setNewCommand(app, QString());
}

void SettingsModel::setNewCommand(const QString& app, const QString& program) {
    std::map<QString, QString> typed = newCommand_;
    typed[app] = program;
    assign(newCommand_, std::move(typed), SettingsProperty::newCommand);
}

void SettingsModel::setNewCommandSource(const QString& app, const QString& source) {
    std::map<QString, QString> chosen = newCommandSource_;
    chosen[app] = source;
    assign(newCommandSource_, std::move(chosen), SettingsProperty::newCommandSource);
}

} // namespace velto
