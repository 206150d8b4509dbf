/*
 * Builds the form in which a leader command is created or edited. The draft lives in the settings
 * model, not in the sheet: controls write each edit to the model, and the callbacks given to
 * follow bring the title, the parent list, the Save button and the visible rows in line with the
 * properties they name. The target rows for all action types are created at the start, and the
 * chosen category decides which one shows. Save and Cancel only act on the model; neither closes
 * the dialog itself.
 */
#include "velto/leader/settings/edit_leader_command_sheet.h"

#include "base/graphemes.h"
#include "velto/leader/settings/leader_command_texts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/config_binding.h"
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

// The action types in menu order, by their stored category; each is named by the text of
// "leader.type.<category>" and its target's label by that of "leader.target.<category>".
constexpr const char* categories[] = {"app", "velto", "window", "system", "text", "shell"};

// What the shell command's field shows while it is empty, the command itself the same in every language.
constexpr char shellExample[] = "xset dpms force off";

// A field of the form: the model's text, which each edit sets.
QLineEdit* field(SettingsModel& model, const char* name, const QString& placeholder,
                 SettingsProperty property, const QString& (SettingsModel::*text)() const,
                 void (SettingsModel::*setText)(const QString&)) {
    // The accessors hold copies of the member pointers and are handed the model on each call, so
    // nothing in them refers to this function's parameters after it returns.
    const Setting<QString> shown(
        property, [text](const SettingsModel& model) { return (model.*text)(); },
        [setText](SettingsModel& model, const QString& typed) { (model.*setText)(typed); });
    QLineEdit* edit = bindLineEdit(model, name, shown, plainText());
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

// The parent must not be null, since its palette and font are read here.
EditLeaderCommandSheet::EditLeaderCommandSheet(SettingsModel& model, ChooseApplication chooseApplication,
                                               QWidget* parent)
    : QDialog(parent)
    , model_(model)
    , chooseApplication_(std::move(chooseApplication)) {
    setObjectName(QStringLiteral("leaderSheet"));
    // Dressed like the settings window it opens over. The colours are taken as set here: a window does not
    // inherit what its parent only inherited.
    QPalette colours = parent->palette();
    // Marks every colour role as set explicitly, so that setPalette takes all of the parent's
    // values instead of filling some in from the defaults.
    colours.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(colours);
    setFont(parent->font());
    // Blocks input to the settings window the sheet belongs to, while unrelated windows stay
    // usable.
    setWindowModality(Qt::WindowModal);
    // Only the width is fixed; the height follows the visible rows.
    setFixedWidth(440);
    build();
}

// Escape and closing the window come here as well as the Cancel button. QDialog's own reject is
// not called, so this neither hides the dialog nor emits its rejected signal: it only ends the
// editing state in the model.
void EditLeaderCommandSheet::reject() {
    model_.setLeaderEditingCommand(std::nullopt);
    model_.setLeaderIsCreatingNew(false);
}

void EditLeaderCommandSheet::build() {
    // Read once, so the labels keep this language for as long as the sheet exists.
    const AppLanguage language = model_.language();
    const auto text = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    // The colon is added here and is not part of the translated text; formRow takes it off again
    // for the accessible name.
    const auto labelled = [text](const char* key) { return text(key) + u':'; };
    // An action type's name ("type") or its target's label ("target").
    const auto kindText = [language](const char* group, const char* category) {
        // For "target" and "app" the text looked up is "leader.target.app".
        return Localization::string(
            QStringLiteral("leader.%1.%2").arg(QLatin1String(group), QLatin1String(category)), language);
    };
    const auto targetLabel = [kindText](const char* category) { return kindText("target", category) + u':'; };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    styleText(title, 13.5, QFont::Bold, Theme::textPrimary);
    title->setContentsMargins(0, 4, 0, 0);
    // The same form serves new and existing commands, and of its texts only the title depends on
    // which it is.
    follow(model_, title, {SettingsProperty::leaderIsCreatingNew}, [this, title, text] {
        title->setText(text(model_.leaderIsCreatingNew() ? "leader.add_command" : "leader.edit_command"));
        setWindowTitle(title->text());
    });
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* form = new QVBoxLayout;
    form->setContentsMargins(4, 0, 4, 0);
    form->setSpacing(12);

    // The submenus offered as the parent are those of the tree as it is now.
    auto* parentMenu = new QComboBox;
    parentMenu->setObjectName(QStringLiteral("sheetParent"));
    // The activated signal comes only from the user's own choice, so refilling the list below does
    // not write back to the model. The root menu's entry carries an empty id, which becomes "no
    // parent" in the model.
    connect(parentMenu, &QComboBox::activated, this, [this, parentMenu](int index) {
        const QString id = parentMenu->itemData(index).toString();
        model_.setLeaderEditParentId(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    // Refilled when the tree changes as well as when the parent does, since either can make the
    // entries or the selection out of date.
    follow(model_, parentMenu, {SettingsProperty::config, SettingsProperty::leaderEditParentId},
           [this, parentMenu, text] {
               // Clearing and refilling moves the current index several times; blocked, so that
               // none of these steps is signalled as a change.
               const QSignalBlocker quiet(parentMenu);
               parentMenu->clear();
               parentMenu->addItem(text("leader.root_menu"), QString());
               for (const SettingsModel::LeaderSubmenuOption& option : model_.leaderSubmenuOptions())
                   parentMenu->addItem(QStringLiteral("%1 (%2)").arg(option.title, option.key.toUpper()),
                                       option.id);
               // Without a parent the empty id is found at index 0, the root menu. An id no longer
               // among the submenus gives -1, which is raised to 0, so the box shows the root menu
               // rather than nothing.
               parentMenu->setCurrentIndex(
                   std::max(0, parentMenu->findData(model_.leaderEditParentId().value_or(QString()))));
           });
    form->addWidget(formRow(labelled("leader.parent_menu"), parentMenu));

    // A key is one character: an edit that leaves more keeps only the first, so typing a second letter or
    // pasting a word leaves its first letter.
    const Setting<QString> keySetting(
        SettingsProperty::leaderEditKey, [](const SettingsModel& model) { return model.leaderEditKey(); },
        [](SettingsModel& model, const QString& typed) { model.setLeaderEditKey(graphemePrefix(typed, 1)); });
    QLineEdit* key = bindLineEdit(model_, "sheetKey", keySetting, plainText());
    key->setPlaceholderText(text("leader.key_example"));
    key->setFixedWidth(140);
    form->addWidget(formRow(labelled("leader.key_char"), key));

    QLineEdit* commandTitle =
        field(model_, "sheetTitleField", text("leader.title_example"), SettingsProperty::leaderEditTitle,
              &SettingsModel::leaderEditTitle, &SettingsModel::setLeaderEditTitle);
    form->addWidget(formRow(labelled("leader.cmd_title"), commandTitle, true));

    std::vector<Choice<QString>> kinds;
    // Each category needs a row under the same string in kindRows below. Without one, choosing it
    // would hide every target row.
    for (const char* category : categories)
        kinds.push_back({QString::fromLatin1(category), kindText("type", category)});
    const Setting<QString> category(
        SettingsProperty::leaderEditCategory,
        [](const SettingsModel& model) { return model.leaderEditCategory(); },
        [](SettingsModel& model, const QString& chosen) { model.setLeaderEditCategory(chosen); });
    form->addWidget(formRow(labelled("leader.action_type"),
                            bindPicker<QString>(model_, "sheetCategory", kinds, 0, category)));
    form->addWidget(hairline(this));

    QLineEdit* appPath = field(model_, "sheetAppPath", QStringLiteral("/usr/share/applications/…"),
                               SettingsProperty::leaderEditAppPath, &SettingsModel::leaderEditAppPath,
                               &SettingsModel::setLeaderEditAppPath);
    auto* app = new QWidget;
    auto* appLine = new QHBoxLayout(app);
    appLine->setContentsMargins(0, 0, 0, 0);
    appLine->addWidget(appPath, 1);
    auto* choose = new QPushButton(text("leader.choose_app"), app);
    choose->setObjectName(QStringLiteral("sheetChooseApp"));
    // Buttons in a dialog are auto-default, so with the focus here this one would take Return away
    // from Save.
    choose->setAutoDefault(false);
    // Without a chooser, or when it returns nothing, the draft stays as it was. The chooser's
    // texts use the language at the time of the click.
    connect(choose, &QPushButton::clicked, this, [this] {
        if (!chooseApplication_)
            return;
        if (const std::optional<ChosenApplication> chosen = chooseApplication_(this, appChooserTexts(model_.language())))
            takeChosenApplication(model_, chosen->path, chosen->name);
    });
    appLine->addWidget(choose);
    // Each kind's row shows while it is the action type.
    std::vector<std::pair<QString, QWidget*>> kindRows{
        {QStringLiteral("app"), formRow(targetLabel("app"), app, true)}};

    // One picker per kind of built-in action.
    const auto actionRow = [&]<typename E>(const char* kind, const char* name,
                                           QString (*title)(E, AppLanguage), SettingsProperty property,
                                           E (SettingsModel::*get)() const, void (SettingsModel::*set)(E)) {
        // E is deduced from the title function and from both accessors, so a call that mixes two
        // kinds of action does not compile.
        std::vector<Choice<E>> actions;
        for (const EnumCase<E>& choice : enumCases(E{}))
            actions.push_back({choice.value, title(choice.value, language)});
        // get and set are captured by value because they are parameters of this call, while the
        // picker uses them long after it.
        const Setting<E> action(
            property, [get](const SettingsModel& model) { return (model.*get)(); },
            [set](SettingsModel& model, const E& chosen) { (model.*set)(chosen); });
        // The kind does double duty: it is the category the row is shown for, and it selects the
        // label, as "velto" does "leader.target.velto".
        kindRows.emplace_back(QString::fromLatin1(kind),
                              formRow(targetLabel(kind), bindPicker<E>(model_, name, actions, 0, action)));
    };
    actionRow("velto", "sheetVelto", &veltoActionName, SettingsProperty::leaderEditVeltoAction,
              &SettingsModel::leaderEditVeltoAction, &SettingsModel::setLeaderEditVeltoAction);
    actionRow("window", "sheetWindow", &windowActionName, SettingsProperty::leaderEditWindowAction,
              &SettingsModel::leaderEditWindowAction, &SettingsModel::setLeaderEditWindowAction);
    actionRow("system", "sheetSystem", &systemActionName, SettingsProperty::leaderEditSystemAction,
              &SettingsModel::leaderEditSystemAction, &SettingsModel::setLeaderEditSystemAction);
    actionRow("text", "sheetText", &textActionName, SettingsProperty::leaderEditTextAction,
              &SettingsModel::leaderEditTextAction, &SettingsModel::setLeaderEditTextAction);

    QLineEdit* shell =
        field(model_, "sheetShell", text("leader.shell_example").arg(QLatin1String(shellExample)),
              SettingsProperty::leaderEditShellCommand, &SettingsModel::leaderEditShellCommand,
              &SettingsModel::setLeaderEditShellCommand);
    kindRows.emplace_back(QStringLiteral("shell"), formRow(targetLabel("shell"), shell, true));
    // Every row joins the form, shown or not. Hidden widgets take no space in a layout, so the
    // rows can be switched without being rebuilt.
    for (const auto& [kind, row] : kindRows)
        form->addWidget(row);
    column->addLayout(form);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 8, 0, 0);
    auto* cancel = new QPushButton(text("common.cancel"), this);
    cancel->setObjectName(QStringLiteral("sheetCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &EditLeaderCommandSheet::reject);
    bar->addWidget(cancel);
    bar->addStretch(1);
    auto* save = new QPushButton(text("common.save"), this);
    save->setObjectName(QStringLiteral("sheetSave"));
    // Return in a field presses Save, but only while the button is enabled.
    save->setDefault(true);
    // The sheet looks at no result and does not close here; what follows a save is up to the
    // model.
    connect(save, &QPushButton::clicked, this, [this] { model_.saveEditingLeaderCommand(); });
    // Both properties have to be listed, as either edit can change the answer. A key of "a" with
    // an empty title keeps Save disabled, and so does a title without a key.
    follow(model_, save, {SettingsProperty::leaderEditKey, SettingsProperty::leaderEditTitle}, [this, save] {
        save->setEnabled(!trimmedHorizontally(model_.leaderEditKey()).isEmpty() &&
                         !trimmedHorizontally(model_.leaderEditTitle()).isEmpty());
    });
    bar->addWidget(save);
    column->addLayout(bar);

    // The sheet fits the rows of the action type shown.
    follow(model_, this, {SettingsProperty::leaderEditCategory}, [this, kindRows] {
        // kindRows is captured as a copy, because the local one is gone by the time the category
        // changes. Its pointers stay good because the rows are children of the sheet.
        for (const auto& [kind, row] : kindRows)
            row->setVisible(model_.leaderEditCategory() == kind);
        // Has to come after the loop, since the size is worked out from the rows visible at that
        // moment.
        adjustSize();
    });
}

// Puts a label column of fixed width before the control, so that the controls of all rows start at
// the same place. A flexible control takes the remaining width; any other keeps its own, and a
// stretch at the end fills the rest.
QWidget* EditLeaderCommandSheet::formRow(const QString& label, QWidget* control, bool flexible) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, row);
    styleText(name, 12, QFont::Medium, Theme::textPrimary);
    name->setFixedWidth(110);
    // A label longer than its column, as some languages make it, takes a second line.
    name->setWordWrap(true);
    line->addWidget(name);
    // This also gives the control its parent. Controls created without one, such as the parent
    // menu's box, are owned by the sheet from here on.
    line->addWidget(control, flexible ? 1 : 0);
    // Named by the label without the colon that ends it.
    nameUnnamedControls(control, label.endsWith(u':') ? label.chopped(1) : label);
    if (!flexible)
        line->addStretch(1);
    return row;
}

} // namespace velto

#include "moc_edit_leader_command_sheet.cpp"
