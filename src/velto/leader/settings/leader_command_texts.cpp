#include "velto/leader/settings/leader_command_texts.h"

#include "velto/leader/window_manager.h"
#include "velto/settings/model/settings_model.h"

namespace velto {

QString veltoActionName(VeltoBuiltinAction action) {
    switch (action) {
    case VeltoBuiltinAction::voice:
        return QStringLiteral("Voice Dictation");
    case VeltoBuiltinAction::polish:
        return QStringLiteral("AI Polish");
    case VeltoBuiltinAction::clipboard:
        return QStringLiteral("Clipboard History");
    }
    return {};
}

QString systemActionName(SystemAction action) {
    switch (action) {
    case SystemAction::muteMic:
        return QStringLiteral("Toggle Mic Mute");
    case SystemAction::sleepDisplay:
        return QStringLiteral("Sleep Display");
    case SystemAction::lockScreen:
        return QStringLiteral("Lock Screen");
    case SystemAction::colorPicker:
        return QStringLiteral("Pick Color (Hex)");
    case SystemAction::showDesktop:
        return QStringLiteral("Show Desktop");
    case SystemAction::restart:
        return QStringLiteral("Restart Computer");
    }
    return {};
}

QString textActionName(TextAction action) {
    switch (action) {
    case TextAction::formatJSON:
        return QStringLiteral("Prettify JSON");
    case TextAction::uppercase:
        return QStringLiteral("Convert UPPERCASE");
    case TextAction::lowercase:
        return QStringLiteral("Convert lowercase");
    case TextAction::toCamelCase:
        return QStringLiteral("To camelCase");
    case TextAction::toSnakeCase:
        return QStringLiteral("To snake_case");
    case TextAction::insertDate:
        return QStringLiteral("Insert Current Date");
    }
    return {};
}

QString actionDescription(const LeaderAction& action) {
    struct Describe {
        QString operator()(const LeaderAction::App& app) const {
            // The last component of the target as a path; a trailing slash leaves an empty one.
            return app.target.mid(app.target.lastIndexOf(u'/') + 1);
        }
        QString operator()(VeltoBuiltinAction velto) const { return veltoActionName(velto); }
        QString operator()(WindowAction window) const { return QStringLiteral("Window › ") + windowActionTitle(window); }
        QString operator()(SystemAction system) const { return QStringLiteral("System › ") + systemActionName(system); }
        QString operator()(TextAction text) const { return QStringLiteral("Text › ") + textActionName(text); }
        QString operator()(const LeaderAction::Shell& shell) const { return QStringLiteral("Shell › ") + shell.target; }
        QString operator()(const LeaderAction::Submenu& submenu) const {
            return submenu.name + QStringLiteral(" (%1 items) ›").arg(submenu.items.size());
        }
    };
    return std::visit(Describe{}, action.value);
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
