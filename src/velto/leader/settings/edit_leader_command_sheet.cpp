#include "velto/leader/settings/edit_leader_command_sheet.h"

#include "base/graphemes.h"
#include "velto/leader/settings/leader_command_texts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

// The action types in menu order: the shown name and the stored category.
constexpr std::pair<const char*, const char*> categories[] = {
    {"Application", "app"},     {"Velto Built-in", "velto"}, {"Window Layout", "window"},
    {"System Control", "system"}, {"Text Tool", "text"},     {"Shell Script", "shell"},
};

QComboBox* picker(const QString& name) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    return combo;
}

QLineEdit* field(const QString& placeholder, const QString& name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Shows the model's text without moving the cursor of a field that already holds it.
void showText(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

template <typename E> int indexOf(E value) {
    return static_cast<int>(value);
}

void select(QComboBox* combo, int index) {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

} // namespace

EditLeaderCommandSheet::EditLeaderCommandSheet(SettingsModel& model, ChooseApplication chooseApplication,
                                               QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , chooseApplication_(std::move(chooseApplication)) {
    setObjectName(QStringLiteral("leaderSheet"));
    // Dressed like the settings window it opens over. The colours are taken as set here: a window does not
    // inherit what its parent only inherited.
    QPalette colours = parent->palette();
    colours.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(colours);
    setFont(parent->font());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);
    build();
    connect(&model_, &SettingsModel::changed, this, &EditLeaderCommandSheet::showModel);
    showModel("config");
}

void EditLeaderCommandSheet::reject() {
    model_.setLeaderEditingCommand(std::nullopt);
    model_.setLeaderIsCreatingNew(false);
}

void EditLeaderCommandSheet::build() {
    const AppLanguage language = model_.language();
    const auto text = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    const auto labelled = [text](const char* key) { return text(key) + u':'; };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("sheetTitle"));
    styleText(title_, 13.5, QFont::Bold, Theme::textPrimary);
    title_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(title_, 0, Qt::AlignHCenter);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(4, 0, 4, 0);
    form->setSpacing(12);

    parent_ = picker(QStringLiteral("sheetParent"));
    connect(parent_, &QComboBox::activated, this, [this](int index) {
        const QString id = parent_->itemData(index).toString();
        model_.setLeaderEditParentId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    form->addWidget(formRow(labelled("leader.parent_menu"), parent_));

    key_ = field(QStringLiteral("e.g. F, 1, Space"), QStringLiteral("sheetKey"));
    key_->setFixedWidth(140);
    connect(key_, &QLineEdit::textEdited, this, &EditLeaderCommandSheet::cutKey);
    form->addWidget(formRow(labelled("leader.key_char"), key_));

    commandTitle_ = field(QStringLiteral("e.g. Finder"), QStringLiteral("sheetTitleField"));
    connect(commandTitle_, &QLineEdit::textEdited, this, [this](const QString& title) { model_.setLeaderEditTitle(title); });
    form->addWidget(formRow(labelled("leader.cmd_title"), commandTitle_, true));

    category_ = picker(QStringLiteral("sheetCategory"));
    for (const auto& [name, category] : categories)
        category_->addItem(QString::fromLatin1(name), QString::fromLatin1(category));
    connect(category_, &QComboBox::activated, this,
            [this](int index) { model_.setLeaderEditCategory(category_->itemData(index).toString()); });
    form->addWidget(formRow(labelled("leader.action_type"), category_));
    form->addWidget(hairline(this));

    appPath_ = field(QStringLiteral("/usr/share/applications/…"), QStringLiteral("sheetAppPath"));
    connect(appPath_, &QLineEdit::textEdited, this, [this](const QString& path) { model_.setLeaderEditAppPath(path); });
    auto* app = new QWidget;
    auto* appLine = new QHBoxLayout(app);
    appLine->setContentsMargins(0, 0, 0, 0);
    appLine->addWidget(appPath_, 1);
    auto* choose = new QPushButton(text("leader.choose_app"), app);
    choose->setObjectName(QStringLiteral("sheetChooseApp"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, [this] {
        if (!chooseApplication_)
            return;
        if (const std::optional<ChosenApplication> chosen = chooseApplication_(this))
            takeChosenApplication(model_, chosen->path, chosen->name);
    });
    appLine->addWidget(choose);
    appRow_ = formRow(QStringLiteral("App Path:"), app, true);
    form->addWidget(appRow_);

    // One picker per kind of built-in action, its row shown while that kind is the action type.
    const auto actionRow = [&]<typename E>(QComboBox*& combo, QWidget*& row, const char* name, const char* label,
                                           QString (*title)(E, AppLanguage), void (SettingsModel::*set)(E)) {
        combo = picker(QString::fromLatin1(name));
        for (const EnumCase<E>& choice : enumCases(E{}))
            combo->addItem(title(choice.value, language));
        connect(combo, &QComboBox::activated, this,
                [this, set](int index) { (model_.*set)(enumCases(E{})[static_cast<std::size_t>(index)].value); });
        row = formRow(QString::fromLatin1(label), combo);
        form->addWidget(row);
    };
    actionRow(velto_, veltoRow_, "sheetVelto", "Velto Feature:", &veltoActionName,
              &SettingsModel::setLeaderEditVeltoAction);
    actionRow(window_, windowRow_, "sheetWindow", "Window Action:", &windowActionName,
              &SettingsModel::setLeaderEditWindowAction);
    actionRow(system_, systemRow_, "sheetSystem", "System Action:", &systemActionName,
              &SettingsModel::setLeaderEditSystemAction);
    actionRow(text_, textRow_, "sheetText", "Text Tool:", &textActionName, &SettingsModel::setLeaderEditTextAction);

    shell_ = field(QStringLiteral("e.g. xset dpms force off"), QStringLiteral("sheetShell"));
    connect(shell_, &QLineEdit::textEdited, this, [this](const QString& command) { model_.setLeaderEditShellCommand(command); });
    shellRow_ = formRow(QStringLiteral("Shell Command:"), shell_, true);
    form->addWidget(shellRow_);
    column->addLayout(form);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 0);
    auto* cancel = new QPushButton(text("common.cancel"), this);
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &EditLeaderCommandSheet::reject);
    bar->addWidget(cancel);
    bar->addStretch(1);
    save_ = new QPushButton(text("common.save"), this);
    save_->setObjectName(QStringLiteral("sheetSave"));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, [this] { model_.saveEditingLeaderCommand(); });
    bar->addWidget(save_);
    column->addLayout(bar);
}

QWidget* EditLeaderCommandSheet::formRow(const QString& label, QWidget* control, bool flexible) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, row);
    styleText(name, 12, QFont::Medium, Theme::textPrimary);
    name->setFixedWidth(110);
    line->addWidget(name);
    line->addWidget(control, flexible ? 1 : 0);
    if (!flexible)
        line->addStretch(1);
    return row;
}

// Each field shows its model property; a property that did not change leaves its field as the user left it.
void EditLeaderCommandSheet::showModel(const QByteArray& property) {
    const bool all = property == "config";
    const AppLanguage language = model_.language();
    if (all || property == "leaderIsCreatingNew") {
        title_->setText(Localization::string(
            model_.leaderIsCreatingNew() ? QStringLiteral("leader.add_command") : QStringLiteral("leader.edit_command"),
            language));
        setWindowTitle(title_->text());
    }
    if (all || property == "leaderEditParentId") {
        const QSignalBlocker quiet(parent_);
        parent_->clear();
        parent_->addItem(Localization::string(QStringLiteral("leader.root_menu"), language), QString());
        for (const SettingsModel::LeaderSubmenuOption& option : model_.leaderSubmenuOptions())
            parent_->addItem(QStringLiteral("%1 (%2)").arg(option.title, option.key.toUpper()), option.id);
        parent_->setCurrentIndex(std::max(0, parent_->findData(model_.leaderEditParentId().value_or(QString()))));
    }
    if (all || property == "leaderEditKey")
        showText(key_, model_.leaderEditKey());
    if (all || property == "leaderEditTitle")
        showText(commandTitle_, model_.leaderEditTitle());
    if (all || property == "leaderEditCategory") {
        const QString& category = model_.leaderEditCategory();
        select(category_, category_->findData(category));
        appRow_->setVisible(category == QLatin1String("app"));
        veltoRow_->setVisible(category == QLatin1String("velto"));
        windowRow_->setVisible(category == QLatin1String("window"));
        systemRow_->setVisible(category == QLatin1String("system"));
        textRow_->setVisible(category == QLatin1String("text"));
        shellRow_->setVisible(category == QLatin1String("shell"));
        adjustSize();
    }
    if (all || property == "leaderEditAppPath")
        showText(appPath_, model_.leaderEditAppPath());
    if (all || property == "leaderEditVeltoAction")
        select(velto_, indexOf(model_.leaderEditVeltoAction()));
    if (all || property == "leaderEditWindowAction")
        select(window_, indexOf(model_.leaderEditWindowAction()));
    if (all || property == "leaderEditSystemAction")
        select(system_, indexOf(model_.leaderEditSystemAction()));
    if (all || property == "leaderEditTextAction")
        select(text_, indexOf(model_.leaderEditTextAction()));
    if (all || property == "leaderEditShellCommand")
        showText(shell_, model_.leaderEditShellCommand());
    save_->setEnabled(!trimmedHorizontally(model_.leaderEditKey()).isEmpty() &&
                      !trimmedHorizontally(model_.leaderEditTitle()).isEmpty());
}

// A key is one character: an edit that leaves more keeps only the first, so typing a second letter or
// pasting a word leaves its first letter.
void EditLeaderCommandSheet::cutKey(const QString& typed) {
    const QString key = graphemePrefix(typed, 1);
    showText(key_, key);
    model_.setLeaderEditKey(key);
}

} // namespace velto
