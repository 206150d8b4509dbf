#include "velto/clipboard_history/settings/clipboard_pane.h"

#include "base/byte_count.h"
#include "base/user_home.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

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

QWidget* line(int spacing) {
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QLabel* text(const QString& shown, double size, QFont::Weight weight, const QColor& colour, const char* name,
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
    : QWidget(parent)
    , model_(model)
    , applications_(applications) {
    setObjectName(QStringLiteral("clipboardPane"));
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == SettingsProperty::config || property == SettingsProperty::language ||
            property == SettingsProperty::clipboardStats)
            rebuild();
    });
    rebuild();
}

void ClipboardPane::rebuild() {
    QVBoxLayout* column = replacePaneContent(this, content_);
    column->addWidget(panelSection());
    column->addWidget(dataSection());
}

QWidget* ClipboardPane::panelSection() {
    const AppLanguage language = model_.language();
    const auto localized = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    const ClipboardConfig clipboard = model_.config().clipboard;
    auto* section = new SettingSection(localized("clip.sec_shortcuts"), content_);

    // The panel's own shortcut, when it has one; the leader opens it as well.
    QWidget* trigger = line(8);
    if (clipboard.shortcut) {
        QLabel* badge = accentBadge(clipboard.shortcut->label, Theme::accentBlue, QSize(7, 3));
        badge->setObjectName(QStringLiteral("clipboardBadge"));
        trigger->layout()->addWidget(badge);
    }
    // The longest text of the pane wraps rather than widen the window in the longer languages.
    QLabel* viaLeader = text(localized("clip.via_leader"), 11.5, QFont::Normal, Theme::textSecondary, "clipboardViaLeader");
    viaLeader->setWordWrap(true);
    trigger->layout()->addWidget(viaLeader);
    section->add(new SettingRow(model_, localized("clip.open_trigger"), localized("clip.open_trigger_desc"), trigger));

    // The pickers show a stored value that is not among their choices as no choice, and never rewrite it.
    auto* position = new QComboBox;
    position->setObjectName(QStringLiteral("clipboardPosition"));
    position->setFixedWidth(180);
    for (const auto& [value, name] : positions) {
        position->addItem(localized(name));
        if (value == clipboard.position)
            position->setCurrentIndex(position->count() - 1);
    }
    connect(position, &QComboBox::activated, this, [this](int index) {
        const PanelPosition chosen = positions[index].first;
        model_.edit([chosen](Config& config) { config.clipboard.position = chosen; });
        model_.refreshClipboard();
    });
    section->add(new SettingRow(model_, localized("clip.pos"), localized("clip.pos_desc"), position));

    QWidget* limitLine = line(6);
    auto* limit = new QComboBox;
    limit->setObjectName(QStringLiteral("clipboardLimit"));
    limit->setFixedWidth(80);
    for (const qint64 choice : ClipboardConfig::limitChoices)
        limit->addItem(QString::number(choice));
    const auto* stored = std::find(ClipboardConfig::limitChoices.begin(), ClipboardConfig::limitChoices.end(),
                                   clipboard.limit);
    limit->setCurrentIndex(stored == ClipboardConfig::limitChoices.end()
                               ? -1
                               : static_cast<int>(stored - ClipboardConfig::limitChoices.begin()));
    connect(limit, &QComboBox::activated, this, [this](int index) {
        const qint64 chosen = ClipboardConfig::limitChoices[static_cast<std::size_t>(index)];
        model_.edit([chosen](Config& config) { config.clipboard.limit = chosen; });
        model_.refreshClipboard();
    });
    limitLine->layout()->addWidget(limit);
    const SettingsModel::ClipboardStats stats = model_.clipboardStats();
    limitLine->layout()->addWidget(text(QString::number(stats.count) + QStringLiteral(" · ") + formatByteCount(stats.bytes),
                                        11, QFont::Normal, Theme::textSecondary, "clipboardStats", true));
    section->add(new SettingRow(model_, localized("clip.limit"), localized("clip.limit_desc"), limitLine));

    section->add(new SettingRow(
        model_, localized("clip.privacy"), localized("clip.privacy_desc"),
        text(localized("clip.protection_active"), 11.5, QFont::Medium, Theme::accentGreen, "clipboardProtection")));
    return section;
}

QWidget* ClipboardPane::dataSection() {
    const AppLanguage language = model_.language();
    const auto localized = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    auto* section = new SettingSection(localized("clip.sec_data"), content_);

    // Stacked, not side by side: three buttons in a row do not fit the window's minimum width in every
    // language.
    auto* buttons = new QWidget;
    auto* stack = new QVBoxLayout(buttons);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    const auto button = [&](const char* key, const char* name, std::function<void()> action) {
        auto* button = new QPushButton(localized(key), buttons);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QPushButton::clicked, this, std::move(action));
        stack->addWidget(button);
    };
    // The folder is opened even when it does not exist yet; the file manager then says so.
    button("clip.reveal", "clipboardReveal", [this] { model_.openFolder(HistoryStore::defaultDirectory()); });
    button("clip.clear_unpinned", "clipboardClearUnpinned", [this] { model_.clearClipboard(true); });
    button("clip.clear_all", "clipboardClearAll", [this] { model_.clearClipboard(false); });
    section->add(new SettingRow(model_, localized("clip.storage"), shownHistoryFolder(), buttons));
    section->add(ignoredApps());
    return section;
}

QWidget* ClipboardPane::ignoredApps() {
    const AppLanguage language = model_.language();
    const std::vector<QString> ignored = model_.config().clipboard.ignoredApps;
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("clipboardIgnored"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);

    QWidget* header = line(0);
    header->layout()->addWidget(text(Localization::string(QStringLiteral("clip.ignored_apps"), language), 12.5,
                                     QFont::Medium, Theme::textPrimary, "clipboardIgnoredTitle"));
    static_cast<QHBoxLayout*>(header->layout())->addStretch(1);
    auto* add = new AddAppMenu(applications_, Localization::string(QStringLiteral("sources.add_app"), language),
                               std::set<QString>(ignored.begin(), ignored.end()),
                               [this](const QString& id) { model_.addIgnoredApp(id); });
    add->setObjectName(QStringLiteral("clipboardAddIgnored"));
    header->layout()->addWidget(add);
    column->addWidget(header);

    if (ignored.empty()) {
        QLabel* none = text(Localization::string(QStringLiteral("clip.no_ignored"), language), 11, QFont::Normal,
                            Theme::textSecondary, "clipboardNoIgnored");
        none->setContentsMargins(0, 4, 0, 4);
        column->addWidget(none);
        return block;
    }
    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    for (const QString& id : ignored) {
        QWidget* entry = line(0);
        entry->setObjectName(QStringLiteral("clipboardIgnoredApp"));
        entry->setProperty("applicationId", id);
        entry->layout()->setContentsMargins(0, 2, 0, 2);
        entry->layout()->addWidget(new AppLabel(id));
        static_cast<QHBoxLayout*>(entry->layout())->addStretch(1);
        entry->layout()->addWidget(new RemoveButton([this, id] { model_.removeIgnoredApp(id); }));
        list->addWidget(entry);
    }
    column->addLayout(list);
    return block;
}

SettingsPage clipboardSettingsPage(const FocusedApplication& applications) {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("clipboard"));
    page.makePane = [&applications](SettingsModel& model) -> QWidget* {
        return new ClipboardPane(model, applications);
    };
    return page;
}

} // namespace velto
