#include "velto/leader/settings/leader_command_texts.h"

#include "velto/leader/desktop_roles.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"

namespace velto {

namespace {

// The localised name of one of the program's own actions: the text of "leader.<kind>.<stored name>".
template <CaseNamed E> QString actionName(const char* kind, E action, AppLanguage language) {
    return Localization::string(QStringLiteral("leader.%1.%2").arg(QLatin1String(kind), rawName(action)), language);
}

} // namespace

QString veltoActionName(VeltoBuiltinAction action, AppLanguage language) {
    // The features' own names, as their panes title them.
    switch (action) {
    case VeltoBuiltinAction::voice:
        return Localization::string(QStringLiteral("voice.title"), language);
    case VeltoBuiltinAction::polish:
        return Localization::string(QStringLiteral("polish.ai"), language);
    case VeltoBuiltinAction::clipboard:
        return Localization::string(QStringLiteral("clip.title"), language);
    }
    return {};
}

QString windowActionName(WindowAction action, AppLanguage language) {
    return actionName("window", action, language);
}

QString systemActionName(SystemAction action, AppLanguage language) {
    return actionName("system", action, language);
}

QString textActionName(TextAction action, AppLanguage language) {
    return actionName("text", action, language);
}

QString actionDescription(const LeaderAction& action, AppLanguage language) {
    struct Describe {
        AppLanguage language;
        // "<kind> › <name>", the kind in the language.
        QString under(const char* kind, const QString& name) const {
            return Localization::string(QStringLiteral("leader.kind.") + QLatin1String(kind), language) +
                   QStringLiteral(" › ") + name;
        }
        QString operator()(const LeaderAction::App& app) const {
            // The application a desktop has one of, by its name in the language, also where an older file
            // names the place another desktop keeps it.
            if (const DesktopRole* role = desktopRoleOf(app.target))
                return Localization::string(QStringLiteral("leader.app.") + QLatin1String(role->word), language);
            // The last component of the target as a path; a trailing slash leaves an empty one. An application
            // of another desktop's folders goes by its name.
            const QString name = app.target.mid(app.target.lastIndexOf(u'/') + 1);
            return name.endsWith(QLatin1String(".app")) ? name.chopped(4) : name;
        }
        QString operator()(VeltoBuiltinAction velto) const { return veltoActionName(velto, language); }
        QString operator()(WindowAction window) const { return under("window", windowActionName(window, language)); }
        QString operator()(SystemAction system) const { return under("system", systemActionName(system, language)); }
        QString operator()(TextAction text) const { return under("text", textActionName(text, language)); }
        QString operator()(const LeaderAction::Shell& shell) const { return under("shell", shell.target); }
        QString operator()(const LeaderAction::Submenu& submenu) const {
            const QString count =
                Localization::string(QStringLiteral("leader.item_count"), language).arg(submenu.items.size());
            return submenu.name + QStringLiteral(" (%1) ›").arg(count);
        }
    };
    return std::visit(Describe{language}, action.value);
}

void takeChosenApplication(SettingsModel& model, const QString& path, const QString& name) {
    model.setLeaderEditAppPath(path);
    if (model.leaderEditTitle().isEmpty())
        model.setLeaderEditTitle(name);
    if (!model.leaderEditKey().isEmpty())
        return;
    for (const char32_t character : name.toUcs4()) {
        if (QChar::isLetterOrNumber(character)) {
            model.setLeaderEditKey(QString::fromUcs4(&character, 1).toLower());
            return;
        }
    }
}

} // namespace velto
