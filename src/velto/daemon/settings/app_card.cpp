/*
 * Builds the card of one application in the rules list from the model's current configuration. The
 * controls are bound through Setting objects, each a pair of functions that look the value up by
 * application or program name and write it back through the model, so no widget holds a rule
 * itself. AppCardView puts the source picker and remove button on top, the polish mode below and,
 * where the model shows commands, a CommandRules block last. The set of program lines, the "Auto"
 * label and the enabled state of the mode picker are worked out once, at construction, so a card
 * must be built anew to show a change in them.
 */
#include "velto/daemon/settings/app_card.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/source_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

QString localized(const SettingsModel& model, const char* key) {
    return Localization::string(QString::fromLatin1(key), model.language());
}

QString modeName(const SettingsModel& model, TextMode mode) {
    return localized(model, mode == TextMode::box ? "common.floating_box" : "common.replace_selection");
}

// The layout is installed on `owner`, so widgets added to it become children of `owner` even when
// created without a parent. A negative spacing leaves the style's own in place.
QHBoxLayout* row(QWidget* owner, int spacing = -1) {
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        line->setSpacing(spacing);
    return line;
}

// The source a new program rule gets: the one chosen beside the field, else the one a new rule starts on. It
// is kept in the model, unsaved, until the rule is added.
Setting<QString> newProgramSource(const QString& applicationId) {
    return {SettingsProperty::newCommandSource,
            [applicationId](const SettingsModel& model) {
                // Looked up with find() because the model is const here and a missing entry has a
                // meaning: nothing was chosen yet for this application, so the model's starting
                // source is shown without being stored.
                const auto chosen = model.newCommandSource().find(applicationId);
                return chosen == model.newCommandSource().end() ? model.startingSource() : chosen->second;
            },
            [applicationId](SettingsModel& model, const QString& source) {
                model.setNewCommandSource(applicationId, source);
            }};
}

// The program name typed for a new rule, kept in the model until the rule is added.
Setting<QString> newProgram(const QString& applicationId) {
    return {SettingsProperty::newCommand,
            [applicationId](const SettingsModel& model) {
                // Keyed by application, so text typed in one card does not appear in another, and
                // a card built again finds its text still there.
                const auto typed = model.newCommand().find(applicationId);
                return typed == model.newCommand().end() ? QString() : typed->second;
            },
            [applicationId](SettingsModel& model, const QString& program) {
                model.setNewCommand(applicationId, program);
            }};
}

} // namespace

InputBox::InputBox(const QColor& outline, QWidget* parent)
    : QFrame(parent)
    , outline_(outline) {}

void InputBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(Theme::bgInput);
    // The half-pixel inset puts the centre of the 1-pixel outline in the middle of the edge
    // pixels. In a box 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99
    // to 100; without it half the stroke would fall outside the widget and be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// A choice is an optional mode inside another optional: the outer one is filled for each
// selectable entry, the inner one is empty for "Auto". The bracketed name after "Auto" is what
// config.textMode() gives for the application when the picker is built.
QComboBox* textModePicker(SettingsModel& model, const QString& applicationId) {
    using Mode = std::optional<TextMode>;
    const Config& config = model.config();
    // "Auto" stores no mode of the application's own.
    std::vector<Choice<Mode>> modes{
        {std::make_optional(Mode()), localized(model, "common.auto") + QStringLiteral(" (") +
                                         modeName(model, config.textMode(applicationId)) + QLatin1Char(')')},
        Choice<Mode>::divider(),
    };
    // The modes follow in allCases order, which the data loop below relies on.
    for (const TextMode mode : allCases<TextMode>())
        modes.push_back({std::make_optional(Mode(mode)), modeName(model, mode)});
    const Setting<Mode> stored(
        SettingsProperty::config,
        [applicationId](const SettingsModel& model) {
            const auto found = model.config().textModes.find(applicationId);
            // An application without an entry reads as the empty mode, the same value the "Auto"
            // entry carries, so that entry is the one that matches.
            return found == model.config().textModes.end() ? Mode() : Mode(found->second);
        },
        [applicationId](SettingsModel& model, const Mode& mode) { model.setTextMode(applicationId, mode); });
    QComboBox* picker = bindPicker<Mode>(model, "textMode", modes, 170, stored);
    // Each entry carries the stored name of its mode, "auto" for none.
    picker->setItemData(0, QStringLiteral("auto"));
    // "Auto" is row 0 and the divider row 1, so the modes start at row 2: row 2 takes the first of
    // allCases, row 3 the second. Another entry put before the modes has to change both the start
    // and the offset.
    for (int row = 2; row < picker->count(); ++row)
        picker->setItemData(row, rawName(allCases<TextMode>()[static_cast<std::size_t>(row - 2)]));
    picker->setEnabled(config.polish.enabled);
    return picker;
}

// Lays out a heading, the stored programs and the line for adding one. The lines are made from the
// rules as they are now; the constructor sets up nothing that adds or drops a line later.
CommandRules::CommandRules(SettingsModel& model, const QString& applicationId, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("commandRules"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(localized(model, "sources.pane_commands"), this);
    styleText(heading, 11, QFont::Normal, Theme::textSecondary);
    column->addWidget(heading);

    const Config& config = model.config();
    // An application without rules gets no program lines, only the heading and the adding line.
    if (const auto rules = config.commandRules.find(applicationId); rules != config.commandRules.end()) {
        // The table's order is the programs' names by character code.
        for (const auto& [program, source] : rules->second) {
            auto* line = new QWidget(this);
            // The program is part of the object name, so that each line can be found on its own:
            // "program:vim" for vim.
            line->setObjectName(QStringLiteral("program:") + program);
            auto* parts = row(line);
            auto* name = new QLabel(program, line);
            styleText(name, 11.5, QFont::Normal, Theme::textPrimary, true);
            parts->addWidget(name);
            parts->addStretch();
            // The functions capture copies of both names and search the configuration on each
            // read. References to the loop's program or source would dangle once an edit removed
            // the rule; a read after that simply gives an empty string.
            const Setting<QString> rule(
                SettingsProperty::config,
                [applicationId, program](const SettingsModel& model) {
                    const auto rules = model.config().commandRules.find(applicationId);
                    if (rules == model.config().commandRules.end())
                        return QString();
                    const auto source = rules->second.find(program);
                    return source == rules->second.end() ? QString() : source->second;
                },
                [applicationId, program](SettingsModel& model, const QString& source) {
                    model.setCommandRule(applicationId, program, source);
                });
            auto* picker = new SourcePicker(model, rule, false);
            setPickerWidth(picker, 170);
            parts->addWidget(picker);
            nameControl(picker, program);
            // Goes through the same model operation as the picker; passing no source in place of
            // one is what asks for the removal.
            parts->addWidget(new RemoveButton(
                [&model, applicationId, program] { model.setCommandRule(applicationId, program, std::nullopt); },
                localized(model, "common.remove")));
            column->addWidget(line);
        }
    }

    auto* adding = new QWidget(this);
    auto* parts = row(adding);
    // Created without a parent, as is the picker after it; adding them to the row makes them
    // children of `adding`, which then deletes them.
    QLineEdit* field = bindLineEdit(model, "newCommand", newProgram(applicationId), plainText());
    field->setPlaceholderText(localized(model, "sources.new_prog"));
    styleText(field, 11.5, QFont::Normal, Theme::textPrimary, true);
    parts->addWidget(field);
    // The field has no label of its own, so its placeholder also serves as its accessible name.
    nameControl(field, field->placeholderText());
    auto* picker = new SourcePicker(model, newProgramSource(applicationId), false);
    picker->setObjectName(QStringLiteral("newCommandSource"));
    setPickerWidth(picker, 170);
    parts->addWidget(picker);
    auto* add = new QPushButton(localized(model, "sources.add"), adding);
    add->setObjectName(QStringLiteral("addCommand"));
    styleText(add, 11, QFont::Normal, Theme::textPrimary);
    // Whether a rule can be added depends on the typed program and on the configuration, so the
    // button follows both properties. The model alone decides; no condition is repeated here.
    follow(model, add, {SettingsProperty::config, SettingsProperty::newCommand},
           [&model, applicationId, add] { add->setEnabled(model.canAddCommand(applicationId)); });
    parts->addWidget(add);
    column->addWidget(adding);

    // Return in the field and a click on the button call the same operation. Only the application
    // is passed, since the typed program and the chosen source are already in the model.
    connect(field, &QLineEdit::returnPressed, this, [&model, applicationId] { model.addCommandRule(applicationId); });
    connect(add, &QPushButton::clicked, this,
            [&model, applicationId] { model.addCommandRule(applicationId); });
}

AppCardView::AppCardView(SettingsModel& model, const QString& applicationId, QWidget* parent)
    : InputBox(Theme::borderStrong, parent) {
    setObjectName(QStringLiteral("appCard"));
    // Every card has the same object name; this property tells which application a card belongs
    // to.
    setProperty("applicationId", applicationId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* controls = new QWidget;
    auto* controlParts = row(controls);
    // The application's own source, or the default.
    const Setting<QString> source(
        SettingsProperty::config,
        [applicationId](const SettingsModel& model) {
            const auto rule = model.config().rules.find(applicationId);
            // No rule reads as an empty string, which stands for the default source in this
            // picker.
            return rule == model.config().rules.end() ? QString() : rule->second;
        },
        [applicationId](SettingsModel& model, const QString& id) { model.setAppRule(applicationId, id); });
    auto* picker = new SourcePicker(model, source, true, controls);
    picker->setObjectName(QStringLiteral("appSource"));
    setPickerWidth(picker, 170);
    controlParts->addWidget(picker);
    auto* remove = new RemoveButton([&model, applicationId] { model.removeApp(applicationId); },
                                    localized(model, "common.remove"), controls);
    remove->setObjectName(QStringLiteral("removeApp"));
    controlParts->addWidget(remove);
    // A long application name puts the controls under it.
    column->addWidget(besideOrUnder(new AppLabel(applicationId), controls, 12));

    auto* polish = new QWidget(this);
    auto* polishParts = row(polish, 8);
    // Replaces the zero margins set by row(), indenting the line by 30 pixels; the program rules
    // below use the same indent.
    polishParts->setContentsMargins(30, 0, 0, 0);
    auto* label = new QLabel(localized(model, "sources.polish_mode"), polish);
    styleText(label, 11, QFont::Normal, Theme::textSecondary);
    polishParts->addWidget(label);
    QComboBox* mode = textModePicker(model, applicationId);
    polishParts->addWidget(mode);
    // The accessible name drops a trailing colon that belongs only to the visible label: "Mode:"
    // is announced as "Mode". Text without one is used whole.
    nameControl(mode, label->text().endsWith(u':') ? label->text().chopped(1) : label->text());
    polishParts->addStretch();
    column->addWidget(polish);

    if (model.showsCommands(applicationId)) {
        column->addWidget(hairline(this));
        auto* rules = new CommandRules(model, applicationId, this);
        // These are the widget's own margins, which add to the zero margins of the layout inside
        // it, so the block is indented without CommandRules knowing about it.
        rules->setContentsMargins(30, 0, 0, 0);
        column->addWidget(rules);
    }
}

} // namespace velto

#include "moc_app_card.cpp"
