/*
 * Builds the settings page of text polish: a section with the trigger and its switches, and one
 * with the OpenRouter key, the model, the prompt and a sample diff. Controls are bound to fields
 * of the configuration; edits go through the settings model, and whatever depends on the
 * configuration follows it from there, so the pane holds no copy of a setting. The model menu
 * follows the model list instead, which is split into one submenu for each provider.
 */
#include "velto/polish/settings/polish_pane.h"

#include "velto/polish/open_router.h"
#include "velto/settings/controls/key_row.h"
#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/controls/trigger_pickers.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/theme/symbol_images.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <map>

namespace velto {

namespace {

// The part before the first slash: "acme/small" gives "acme", and a name without a slash is its
// own provider. Empty parts are skipped, so "/" and "" leave no piece at all, and front() needs
// the test before it.
QString provider(const QString& model) {
    const QStringList pieces = model.split(u'/', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.front();
}

// A menu title shown verbatim: "&" stays itself instead of marking a shortcut letter.
QString verbatimTitle(QString text) {
    return text.replace(u'&', QStringLiteral("&&"));
}

// The banner shows when polish would fire on the same right ⌥ as dictation.
bool sharesRightOption(const Config& config) {
    return config.polish.key == ModifierKey::rightOption && !config.polish.shortcut && config.voice.enabled;
}

} // namespace

// Sorts the providers but not their models: "b/1", "a/2", "b/0" become group a with "a/2" and
// group b with "b/1", "b/0". An empty list gives no groups, which fillModelMenu() shows as still
// loading.
std::vector<ModelGroup> modelGroups(const QStringList& models) {
    // A map keeps the providers unique and in character-code order; each keeps its models' order.
    std::map<QString, QStringList> byProvider;
    for (const QString& model : models)
        byProvider[provider(model)] << model;
    std::vector<ModelGroup> groups;
    for (auto& [name, members] : byProvider)
        groups.push_back({name, members});
    return groups;
}

PolishPane::PolishPane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {}, parent) {
    setObjectName(QStringLiteral("polishPane"));
    // The first build is started from this constructor because virtual calls made while the base
    // constructor runs do not reach the overrides of this class.
    rebuild();
}

void PolishPane::build(QVBoxLayout* column) {
    column->addWidget(triggers());
    column->addWidget(service());
}

QWidget* PolishPane::triggers() {
    auto* section = new SettingSection(text("polish.sec_triggers"), content_);
    section->add(new SettingRow(model_, text("polish.trigger"), text("polish.trigger_desc"),
                                new PolishTriggerPicker(model_)));

    // An alpha of 26 out of 255 makes the orange a tint of about a tenth, over which the orange
    // text stays readable.
    QWidget* conflict = plateBox(QColor(255, 159, 10, 26), std::nullopt, 6);
    conflict->setObjectName(QStringLiteral("conflictBanner"));
    auto* banner = new QHBoxLayout(conflict);
    banner->setContentsMargins(8, 8, 8, 8);
    banner->setSpacing(8);
    auto* icon = new QLabel(conflict);
    icon->setPixmap(QPixmap::fromImage(
        symbolImage(u"exclamationmark.triangle.fill", SymbolStyle{.pointSize = 11, .color = Theme::orange})));
    banner->addWidget(icon);
    auto* warning = new QLabel(text("polish.conflict_warning"), conflict);
    warning->setObjectName(QStringLiteral("conflictWarning"));
    warning->setWordWrap(true);
    styleText(warning, 11, QFont::Normal, Theme::orange);
    // The stretch of 1 gives the warning the spare width, in which it wraps; the icon and the
    // button have no stretch and take none of it.
    banner->addWidget(warning, 1);
    auto* fix = new QPushButton(text("polish.conflict_fix"), conflict);
    fix->setObjectName(QStringLiteral("conflictFix"));
    setFontPixelSize(fix, 11);
    // The leader choice of the trigger picker; a recording under way is left alone.
    connect(fix, &QPushButton::clicked, this, [this] {
        // The key, the gesture and the shortcut describe one trigger, so they change within one
        // edit. With the key no longer right Option, sharesRightOption() turns false and the
        // banner goes away.
        model_.edit([](Config& config) {
            config.polish.key = ModifierKey::rightCommand;
            config.polish.gesture = TapKind::tap;
            config.polish.shortcut.reset();
        });
    });
    banner->addWidget(fix);
    section->add(conflict);
    // The banner is always built, and only its visibility follows the configuration, so it can
    // come and go without a rebuild of the pane.
    followConfig(model_, conflict,
                 [conflict](const Config& config) { conflict->setVisible(sharesRightOption(config)); });

    // The pointer to member selects the field, so one helper serves all three switches. It
    // captures by reference, which holds because it is called only before this function returns.
    const auto toggle = [&](const char* title, const char* description, const char* name,
                            bool PolishConfig::*field) {
        section->add(new SettingRow(model_, text(title), text(description),
                                    bindSwitch(model_, name, {&Config::polish, field})));
    };
    toggle("polish.diff", "polish.diff_desc", "showChanges", &PolishConfig::showChanges);
    toggle("polish.after_voice", "polish.after_voice_desc", "afterVoice", &PolishConfig::afterVoice);
    toggle("polish.ai", "polish.ai_desc", "ai", &PolishConfig::ai);
    return section;
}

QWidget* PolishPane::service() {
    auto* section = new SettingSection(text("polish.sec_openrouter"), content_);
    section->add(new SettingRow(model_, text("polish.api_key"), text("polish.api_key_desc"), openRouterKeyRow(model_)));

    auto* modelControls = new QWidget;
    // The layout is installed on modelControls from the start, so widgets added to it become
    // children of modelControls, including the model field, which is made without a parent here.
    auto* pair = new QHBoxLayout(modelControls);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    // Spaces around the identifier are not stored.
    const TextForm<QString> identifier{[](const QString& stored) { return stored; },
                                       [](const QString& typed) { return trimmedHorizontally(typed); }};
    QLineEdit* modelField =
        bindLineEdit<QString>(model_, "modelField", {&Config::polish, &PolishConfig::model}, identifier);
    modelField->setFixedWidth(220);
    styleText(modelField, 11.5, QFont::Normal, Theme::textPrimary, true);
    pair->addWidget(modelField);
    auto* chooseModel = new QPushButton(modelControls);
    chooseModel->setObjectName(QStringLiteral("chooseModel"));
    chooseModel->setText(text("polish.choose"));
    setFontPixelSize(chooseModel, 11);
    auto* menu = new QMenu(chooseModel);
    chooseModel->setMenu(menu);
    // The button keeps the same menu object throughout; a change of the model list replaces only
    // its entries.
    follow(model_, menu, {SettingsProperty::openRouterModels}, [this, menu] { fillModelMenu(menu); });
    pair->addWidget(chooseModel);
    section->add(new SettingRow(model_, text("polish.model"), text("polish.model_desc"), modelControls));

    section->add(promptBlock());
    section->add(diffPreview());
    return section;
}

QWidget* PolishPane::promptBlock() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    auto* title = new WrappingLabel(text("polish.prompt"));
    styleText(title, 13, QFont::Medium, Theme::textPrimary);
    auto* resetPrompt = new QPushButton(text("polish.reset_prompt"));
    resetPrompt->setObjectName(QStringLiteral("resetPrompt"));
    setFontPixelSize(resetPrompt, 11);
    // Clearing the stored prompt is the whole reset: the empty value stands for the built-in
    // prompt, and the form given to the editor below turns it into the visible text.
    connect(resetPrompt, &QPushButton::clicked, this,
            [this] { model_.edit([](Config& config) { config.polish.prompt.clear(); }); });
    // An empty stored prompt already means the built-in one, so the button is enabled only when
    // there is a prompt of the user's own to discard.
    followConfig(model_, resetPrompt, [resetPrompt](const Config& config) {
        resetPrompt->setEnabled(!config.polish.prompt.isEmpty());
    });
    column->addWidget(besideOrUnder(title, resetPrompt, 8));

    // The built-in prompt is stored as "", so that a later change of it reaches users who never edited it; an
    // emptied editor shows it again.
    const TextForm<QString> prompt{
        [](const QString& stored) { return stored.isEmpty() ? OpenRouter::defaultPrompt : stored; },
        [](const QString& typed) { return typed == OpenRouter::defaultPrompt ? QString() : typed; },
    };
    // The comparison with the built-in prompt is exact: one added space stores the whole text as
    // the user's own, and taking that space out again stores "" once more.
    QPlainTextEdit* editor =
        bindTextEditor<QString>(model_, "promptEditor", {&Config::polish, &PolishConfig::prompt}, prompt);
    // The editor is named with the text of the visible title, so the two stay the same in each
    // language.
    nameControl(editor, title->text());
    styleText(editor, 11.5, QFont::Normal, Theme::textPrimary, true);
    QWidget* frame = framedEditor(editor, Theme::bgInput, Theme::borderStrong, 6, 8);
    // The height is fixed on the frame, so a long prompt scrolls inside the editor instead of
    // stretching the page.
    frame->setFixedHeight(85);
    column->addWidget(frame);
    return block;
}

QWidget* PolishPane::diffPreview() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    auto* title = new QLabel(text("polish.diff_preview"), block);
    styleText(title, 11, QFont::DemiBold, Theme::textMuted);
    column->addWidget(title);
    // A copy, so that the alpha set on the next line leaves the theme's own red unchanged.
    QColor struck = Theme::red;
    struck.setAlphaF(0.9f);
    QLabel* sample = plateLabel(QString(), Theme::bgInput, Theme::border, 6, QSize(10, 10), block);
    sample->setObjectName(QStringLiteral("diffSample"));
    // Set outright, because by default a label decides from its content whether the text is rich.
    sample->setTextFormat(Qt::RichText);
    // The sample sentence in the window's language, its runs escaped for the rich text.
    const auto run = [this](const char* key) { return text(key).toHtmlEscaped(); };
    // The first colour is used twice, for the kept words and for the rest. All seven values go
    // into one arg call, which replaces the placeholders in a single pass, so a "%1" inside a
    // translated run would stay as it is. The struck colour is written with HexArgb because the
    // plain name() leaves out the alpha.
    sample->setText(QStringLiteral("<span style=\"color:%1\">%4</span>"
                                   "<span style=\"color:%2; text-decoration:line-through\">%5</span>"
                                   "<span style=\"color:%3\">%6</span>"
                                   "<span style=\"color:%1\">%7</span>")
                        .arg(Theme::textPrimary.name(), struck.name(QColor::HexArgb),
                             Theme::accentGreen.name(), run("polish.sample_kept"),
                             run("polish.sample_removed"), run("polish.sample_added"),
                             run("polish.sample_rest")));
    styleText(sample, 12, QFont::Normal, Theme::textPrimary);
    column->addWidget(sample);
    return block;
}

void PolishPane::fillModelMenu(QMenu* menu) {
    // The function runs again when the model list changes, so the old entries have to go first, or
    // each provider would be listed twice.
    menu->clear();
    const std::vector<ModelGroup> groups = modelGroups(model_.openRouterModels());
    // An empty list is shown as a list still on its way. The entry is disabled so that it cannot
    // be chosen, and the loop below then has nothing to add.
    if (groups.empty()) {
        QAction* loading = menu->addAction(text("common.loading_models"));
        loading->setEnabled(false);
    }
    for (const ModelGroup& group : groups) {
        QMenu* submenu = menu->addMenu(verbatimTitle(group.provider));
        for (const QString& id : group.models) {
            // Only the title has its "&" doubled; the handler stores the identifier as the service
            // gave it.
            QAction* item = submenu->addAction(verbatimTitle(id));
            // The identifier is captured by value, because groups is local and is gone by the time
            // the user picks an entry.
            connect(item, &QAction::triggered, this,
                    [this, id] { model_.edit([&id](Config& config) { config.polish.model = id; }); });
        }
    }
}

// The page is given a function that makes the pane, not a pane, so no widget exists until that
// function is called with a settings model.
SettingsPage polishSettingsPage() {
    return settingsPage(QStringLiteral("polish"),
                        [](SettingsModel& model) -> QWidget* { return new PolishPane(model); });
}

} // namespace velto

#include "moc_polish_pane.cpp"
