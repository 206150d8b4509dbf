/*
 * Builds the clipboard tab as two sections of rows: how the panel opens and what it keeps, then
 * the stored data and the ignored applications. Values come from the settings model, and the
 * user's choices go back to it through bound pickers and button callbacks. The shortcut badge and
 * the statistics are updated in place, while the ignored list is a part of its own that is built
 * anew. Object names are set on the widgets along the way, apart from the texts shown, which
 * depend on the language.
 */
#include "velto/clipboard_history/settings/clipboard_pane.h"

#include "base/byte_count.h"
#include "base/user_home.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace velto {

namespace {

// The panel positions in menu order, with the keys of their names.
constexpr std::pair<PanelPosition, const char*> positions[] = {
    {PanelPosition::last, "clip.pos_last"},
    {PanelPosition::mouse, "clip.pos_mouse"},
    {PanelPosition::center, "clip.pos_center"},
    {PanelPosition::top, "clip.pos_top"},
};

// A bare horizontal row without margins. It has no parent yet: the row or layout it is added to
// takes it over. Its layout is a QHBoxLayout, which the casts in ignoredList rely on.
QWidget* line(int spacing) {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QLabel* label(const QString& shown, double size, QFont::Weight weight, const QColor& colour, const char* name,
              bool monospaced = false) {
    auto* label = new QLabel(shown);
    label->setObjectName(QString::fromLatin1(name));
    styleText(label, size, weight, colour, monospaced);
    return label;
}

} // namespace

QString shownHistoryFolder() {
    return abbreviateHome(HistoryStore::defaultDirectory(), QDir::homePath()) + u'/';
}

ClipboardPane::ClipboardPane(SettingsModel& model, const FocusedApplication& applications, QWidget* parent)
    : RebuiltPane(model, {}, parent)
    , applications_(applications) {
    // The first build is started here because a base constructor cannot reach this class's build,
    // and applications_ is not set until the base is done.
    setObjectName(QStringLiteral("clipboardPane"));
    rebuild();
}

void ClipboardPane::build(QVBoxLayout* column) {
    column->addWidget(panelSection());
    column->addWidget(dataSection());
}

QWidget* ClipboardPane::panelSection() {
    auto* section = new SettingSection(text("clip.sec_shortcuts"), content_);

    // The panel's own shortcut, when it has one; the leader opens it as well.
    QWidget* trigger = line(8);
    // Starts without text; the callback below fills it from the config.
    QLabel* badge = accentBadge(QString(), Theme::accentBlue, QSize(7, 3));
    badge->setObjectName(QStringLiteral("clipboardBadge"));
    trigger->layout()->addWidget(badge);
    followConfig(model_, badge, [badge](const Config& config) {
        const std::optional<Shortcut>& shortcut = config.clipboard.shortcut;
        // The shortcut is optional. Without one the badge is emptied and hidden, which leaves just
        // the leader's text in the row.
        badge->setText(shortcut ? shortcutDisplayLabel(*shortcut) : QString());
        badge->setVisible(shortcut.has_value());
    });
    // The longest text of the pane wraps rather than widen the window in the longer languages.
    QLabel* viaLeader =
        label(text("clip.via_leader"), 11.5, QFont::Normal, Theme::textSecondary, "clipboardViaLeader");
    viaLeader->setWordWrap(true);
    trigger->layout()->addWidget(viaLeader);
    section->add(new SettingRow(model_, text("clip.open_trigger"), text("clip.open_trigger_desc"), trigger));

    // The pickers show a stored value that is not among their choices as no choice, and never rewrite it; a
    // choice reads the history again.
    const AfterEdit refresh = [](SettingsModel& model) { model.refreshClipboard(); };
    // The names are looked up at each build, so a rebuilt pane shows them in the current language.
    std::vector<Choice<PanelPosition>> places;
    for (const auto& [value, name] : positions)
        places.push_back({value, text(name)});
    // The two member pointers together lead to the field the picker edits,
    // config.clipboard.position; refresh goes along as the step after an edit.
    QComboBox* position = bindPicker<PanelPosition>(
        model_, "clipboardPosition", places, 180, {&Config::clipboard, &ClipboardConfig::position, refresh});
    position->setFixedWidth(180);
    section->add(new SettingRow(model_, text("clip.pos"), text("clip.pos_desc"), position));

    QWidget* limitLine = line(6);
    std::vector<Choice<qint64>> limits;
    // Written as plain digits without group separators, so a choice of 1000 reads "1000" in every
    // language.
    for (const qint64 choice : ClipboardConfig::limitChoices)
        limits.push_back({choice, QString::number(choice)});
    QComboBox* limit = bindPicker<qint64>(model_, "clipboardLimit", limits, 80,
                                          {&Config::clipboard, &ClipboardConfig::limit, refresh});
    limit->setFixedWidth(80);
    limitLine->layout()->addWidget(limit);
    QLabel* stats = label(QString(), 11, QFont::Normal, Theme::textSecondary, "clipboardStats", true);
    // The count and the size are read together from one copy of the statistics, so both halves of
    // the text belong to the same state. With 12 entries the text starts "12 · " and the formatted
    // size follows.
    follow(model_, stats, {SettingsProperty::clipboardStats}, [this, stats] {
        const SettingsModel::ClipboardStats counted = model_.clipboardStats();
        stats->setText(QString::number(counted.count) + QStringLiteral(" · ") +
                       formatByteCount(counted.bytes, ByteCountStyle::file, language()));
    });
    limitLine->layout()->addWidget(stats);
    section->add(new SettingRow(model_, text("clip.limit"), text("clip.limit_desc"), limitLine));

    // A fixed text: this row has no control and is bound to no setting.
    section->add(new SettingRow(model_, text("clip.privacy"), text("clip.privacy_desc"),
                                label(text("clip.protection_active"), 11.5, QFont::Medium, Theme::accentGreen,
                                      "clipboardProtection")));
    return section;
}

QWidget* ClipboardPane::dataSection() {
    auto* section = new SettingSection(text("clip.sec_data"), content_);

    // Stacked, not side by side: three buttons in a row do not fit the window's minimum width in every
    // language.
    auto* buttons = new QWidget;
    auto* stack = new QVBoxLayout(buttons);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Adds one button to the stack. Capturing by reference works because the helper is called only
    // within this function; the action itself is moved into the connection, so it may hold no
    // reference to a local. The pane is the connection's context, which ends the connection when
    // the pane is destroyed.
    const auto button = [&](const char* key, const char* name, std::function<void()> action) {
        auto* button = new QPushButton(text(key), buttons);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, std::move(action));
        stack->addWidget(button);
    };
    // The folder is opened even when it does not exist yet; the file manager then says so.
    button("clip.reveal", "clipboardReveal", [this] { model_.openFolder(HistoryStore::defaultDirectory()); });
    // The flag is what tells the two clearing buttons apart: true clears the unpinned entries
    // only, false clears all of them.
    button("clip.clear_unpinned", "clipboardClearUnpinned", [this] { model_.clearClipboard(true); });
    button("clip.clear_all", "clipboardClearAll", [this] { model_.clearClipboard(false); });
    // Shows the same default directory that the reveal button opens, so the two must change
    // together.
    section->add(new SettingRow(model_, text("clip.storage"), shownHistoryFolder(), buttons));
    section->add(ignoredApps());
    return section;
}

// Listens to the config as a whole but gives the list of ignored applications as the key. The
// builder takes no list from here: ignoredList reads it from the model again each time.
QWidget* ClipboardPane::ignoredApps() {
    // Built again as the list changes.
    return RebuiltPart::keyed<std::vector<QString>>(
        model_, {SettingsProperty::config}, [this] { return model_.config().clipboard.ignoredApps; },
        [this](QVBoxLayout* column) { column->addWidget(ignoredList()); });
}

QWidget* ClipboardPane::ignoredList() {
    // A copy, so the loop below does not depend on the model's list staying unchanged.
    const std::vector<QString> ignored = model_.config().clipboard.ignoredApps;
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("clipboardIgnored"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);

    QWidget* header = line(0);
    header->layout()->addWidget(
        label(text("clip.ignored_apps"), 12.5, QFont::Medium, Theme::textPrimary, "clipboardIgnoredTitle"));
    // QWidget hands out its layout as a plain QLayout, which has no addStretch. The stretch pushes
    // the add menu to the far end.
    static_cast<QHBoxLayout*>(header->layout())->addStretch(1);
    // The menu gets the ids already ignored as a set, next to the running applications. A choice
    // goes to the model, not into this widget.
    auto* add = new AddAppMenu(applications_, text("sources.add_app"), appChooserTexts(model_.language()),
                               std::set<QString>(ignored.begin(), ignored.end()),
                               [this](const QString& id) { model_.addIgnoredApp(id); });
    add->setObjectName(QStringLiteral("clipboardAddIgnored"));
    header->layout()->addWidget(add);
    // Added before the check for an empty list, so that the first application can be added too.
    column->addWidget(header);

    // An empty list shows one line of text in place of the rows and ends here.
    if (ignored.empty()) {
        QLabel* none =
            label(text("clip.no_ignored"), 11, QFont::Normal, Theme::textSecondary, "clipboardNoIgnored");
        none->setContentsMargins(0, 4, 0, 4);
        column->addWidget(none);
        return block;
    }
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    for (const QString& id : ignored) {
        QWidget* entry = line(0);
        entry->setObjectName(QStringLiteral("clipboardIgnoredApp"));
        // The rows share one object name, so this property tells which application a row stands
        // for.
        entry->setProperty("applicationId", id);
        entry->layout()->setContentsMargins(0, 2, 0, 2);
        entry->layout()->addWidget(new AppLabel(id));
        static_cast<QHBoxLayout*>(entry->layout())->addStretch(1);
        // The callback holds its own copy of the id, since the list it comes from is gone once
        // this function returns.
        entry->layout()->addWidget(
            new RemoveButton([this, id] { model_.removeIgnoredApp(id); }, text("common.remove")));
        list->addWidget(entry);
    }
    // Only now do the rows get their parent: a layout that joins the block's layout hands its
    // widgets to the block.
    column->addLayout(list);
    return block;
}

// The page keeps a reference to `applications`, so that object must outlive the page and each pane
// it makes. A pane is made without a parent, and whoever asks for it has to place it.
SettingsPage clipboardSettingsPage(const FocusedApplication& applications) {
    return settingsPage(QStringLiteral("clipboard"), [&applications](SettingsModel& model) -> QWidget* {
        return new ClipboardPane(model, applications);
    });
}

} // namespace velto

#include "moc_clipboard_pane.cpp"
