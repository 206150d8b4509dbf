#include "velto/daemon/settings/app_card.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/app_list_controls.h"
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

QHBoxLayout* row(QWidget* owner, int spacing = -1) {
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        line->setSpacing(spacing);
    return line;
}

// The source a new program rule gets: the one chosen beside the field, else the one a new rule starts on.
QString newProgramSource(const SettingsModel& model, const QString& applicationId) {
    if (const auto chosen = model.newCommandSource().find(applicationId); chosen != model.newCommandSource().end())
        return chosen->second;
    return model.startingSource();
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
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

TextModeRow::TextModeRow(SettingsModel& model, const QString& applicationId, QWidget* parent)
    : QComboBox(parent) {
    setObjectName(QStringLiteral("textMode"));
    setPickerWidth(this, 170);
    const Config& config = model.config();
    addItem(localized(model, "common.auto") + QStringLiteral(" (") + modeName(model, config.textMode(applicationId)) +
                QLatin1Char(')'),
            QStringLiteral("auto"));
    insertSeparator(count());
    for (const TextMode mode : allCases<TextMode>())
        addItem(modeName(model, mode), rawName(mode));
    const auto stored = config.textModes.find(applicationId);
    setCurrentIndex(findData(stored == config.textModes.end() ? QStringLiteral("auto") : rawName(stored->second)));
    setEnabled(config.polish.enabled);
    connect(this, &QComboBox::activated, this, [this, &model, applicationId](int index) {
        model.setTextMode(applicationId, enumFromRawName<TextMode>(QStringView(itemData(index).toString())));
    });
}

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
    if (const auto rules = config.commandRules.find(applicationId); rules != config.commandRules.end()) {
        // The table's order is the programs' names by character code.
        for (const auto& [program, source] : rules->second) {
            auto* line = new QWidget(this);
            line->setObjectName(QStringLiteral("program:") + program);
            auto* parts = row(line);
            auto* name = new QLabel(program, line);
            styleText(name, 11.5, QFont::Normal, Theme::textPrimary, true);
            parts->addWidget(name);
            parts->addStretch();
            auto* picker = new SourcePicker(model, source, false, [&model, applicationId, program](const QString& id) {
                model.setCommandRule(applicationId, program, id);
            });
            setPickerWidth(picker, 170);
            parts->addWidget(picker);
            parts->addWidget(new RemoveButton(
                [&model, applicationId, program] { model.setCommandRule(applicationId, program, std::nullopt); }));
            column->addWidget(line);
        }
    }

    auto* adding = new QWidget(this);
    auto* parts = row(adding);
    auto* field = new QLineEdit(adding);
    field->setObjectName(QStringLiteral("newCommand"));
    field->setPlaceholderText(localized(model, "sources.new_prog"));
    styleText(field, 11.5, QFont::Normal, Theme::textPrimary, true);
    const auto typed = model.newCommand().find(applicationId);
    field->setText(typed == model.newCommand().end() ? QString() : typed->second);
    parts->addWidget(field);
    auto* picker = new SourcePicker(model, newProgramSource(model, applicationId), false, {});
    picker->setObjectName(QStringLiteral("newCommandSource"));
    setPickerWidth(picker, 170);
    parts->addWidget(picker);
    auto* add = new QPushButton(localized(model, "sources.add"), adding);
    add->setObjectName(QStringLiteral("addCommand"));
    styleText(add, 11, QFont::Normal, Theme::textPrimary);
    add->setEnabled(model.canAddCommand(applicationId));
    parts->addWidget(add);
    column->addWidget(adding);

    // The draft lives in the model; the field keeps its own text and focus while it is typed.
    connect(field, &QLineEdit::textEdited, add, [&model, applicationId, add](const QString& text) {
        model.setNewCommand(applicationId, text);
        add->setEnabled(model.canAddCommand(applicationId));
    });
    connect(field, &QLineEdit::returnPressed, this, [&model, applicationId] { model.addCommandRule(applicationId); });
    connect(add, &QPushButton::clicked, this, [&model, applicationId] { model.addCommandRule(applicationId); });
    // An added program empties the draft after the rules were rebuilt.
    connect(&model, &SettingsModel::changed, field,
            [&model, applicationId, field, add](SettingsProperty property) {
                if (property != SettingsProperty::newCommand)
                    return;
                const auto draft = model.newCommand().find(applicationId);
                const QString text = draft == model.newCommand().end() ? QString() : draft->second;
                if (field->text() != text)
                    field->setText(text);
                add->setEnabled(model.canAddCommand(applicationId));
            });
    // The picker beside the field keeps what it shows in the model, unsaved.
    connect(picker, &QComboBox::activated, this, [&model, applicationId, picker](int index) {
        const QString id = picker->itemData(index).toString();
        model.setNewCommandSource(applicationId, id);
        picker->setSelection(id);
    });
}

AppCardView::AppCardView(SettingsModel& model, const QString& applicationId, QWidget* parent)
    : InputBox(Theme::borderStrong, parent) {
    setObjectName(QStringLiteral("appCard"));
    setProperty("applicationId", applicationId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto* controls = new QWidget;
    auto* controlParts = row(controls);
    const auto rule = model.config().rules.find(applicationId);
    auto* source = new SourcePicker(model, rule == model.config().rules.end() ? QString() : rule->second, true,
                                    [&model, applicationId](const QString& id) { model.setAppRule(applicationId, id); },
                                    controls);
    source->setObjectName(QStringLiteral("appSource"));
    setPickerWidth(source, 170);
    controlParts->addWidget(source);
    auto* remove = new RemoveButton([&model, applicationId] { model.removeApp(applicationId); }, controls);
    remove->setObjectName(QStringLiteral("removeApp"));
    controlParts->addWidget(remove);
    // A long application name puts the controls under it.
    column->addWidget(besideOrUnder(new AppLabel(applicationId), controls, 12));

    auto* polish = new QWidget(this);
    auto* polishParts = row(polish, 8);
    polishParts->setContentsMargins(30, 0, 0, 0);
    auto* label = new QLabel(localized(model, "sources.polish_mode"), polish);
    styleText(label, 11, QFont::Normal, Theme::textSecondary);
    polishParts->addWidget(label);
    polishParts->addWidget(new TextModeRow(model, applicationId, polish));
    polishParts->addStretch();
    column->addWidget(polish);

    if (model.showsCommands(applicationId)) {
        column->addWidget(hairline(this));
        auto* rules = new CommandRules(model, applicationId, this);
        rules->setContentsMargins(30, 0, 0, 0);
        column->addWidget(rules);
    }
}

} // namespace velto
