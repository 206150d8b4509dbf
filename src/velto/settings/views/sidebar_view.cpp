#include "velto/settings/views/sidebar_view.h"

#include "base/byte_count.h"
#include "base/own_memory.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_pages.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVBoxLayout>

namespace velto {

namespace {

const QString developerTabsKey = QStringLiteral("enableDeveloperTabs");

// A one-line label that ends in an ellipsis when its text does not fit.
class ElidedLabel final : public QLabel {
public:
    ElidedLabel(QString text, QWidget* parent)
        : QLabel(parent)
        , full_(std::move(text)) {
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }
    const QString& fullText() const { return full_; }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// One tab of the list: its label and badge on the selection's rounded background.
class TabRow final : public QAbstractButton {
public:
    TabRow(const QString& label, const QString& badge, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , selected_(selected) {
        setFocusPolicy(Qt::NoFocus);
        setCheckable(false);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        auto* text = new ElidedLabel(label, this);
        text->setObjectName(QStringLiteral("tabLabel"));
        styleText(text, 12.5, QFont::Medium, selected ? Theme::textPrimary : Theme::textSecondary);
        layout->addWidget(text, 1);
        layout->addSpacing(4);
        auto* tag = new QLabel(badge, this);
        tag->setObjectName(QStringLiteral("tabBadge"));
        QColor tagText = Theme::textPrimary;
        tagText.setAlphaF(0.8f);
        styleText(tag, 9.5, QFont::Normal, selected ? tagText : Theme::textMuted, true);
        tag->setContentsMargins(5, 1, 5, 1);
        tag->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, %1); border-radius: 3px;")
                               .arg(selected ? 0.15 : 0.06));
        layout->addWidget(tag, 0, Qt::AlignVCenter);
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!selected_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::bgItemActive);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    bool selected_;
};

} // namespace

QString memoryReadout(qint64 residentBytes) {
    return QStringLiteral("0.0% CPU · ") + formatByteCount(residentBytes, ByteCountStyle::memory);
}

SidebarView::SidebarView(SettingsModel& model, QSettings& defaults, const SettingsPages& pages, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , defaults_(defaults)
    , pages_(pages) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(columnWidth);
    fillBackground(this, Theme::bgSidebar);
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](const QByteArray& property) {
        if (property == "tab" || property == "language")
            rebuild();
    });
    rebuild();
}

bool SidebarView::developerTabs() const {
    return defaults_.value(developerTabsKey, false).toBool();
}

void SidebarView::rebuild() {
    // The old content may hold the button whose click led here: it goes once the click has returned.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    QVBoxLayout* column = tightColumn(content_);
    column->addWidget(makeHeader());
    column->addWidget(hairline(content_));
    column->addWidget(makeTabList());
    column->addStretch(1);
    column->addWidget(makeDeveloperSwitch());
    column->addWidget(hairline(content_));
    column->addWidget(makeFooter());
    layout()->addWidget(content_);
}

QWidget* SidebarView::makeHeader() {
    auto* header = new QWidget(content_);
    auto* row = new QHBoxLayout(header);
    // The window manager draws the title bar above: the 42 points from the window's top lose its 28.
    row->setContentsMargins(16, 14, 16, 12);
    row->setSpacing(8);
    auto* name = new QLabel(QStringLiteral("Velto"), header);
    name->setObjectName(QStringLiteral("productName"));
    styleText(name, 13.5, QFont::Bold, Theme::textPrimary);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(new StatusDot(Theme::accentGreen, 6, header), 0, Qt::AlignVCenter);
    auto* status = new QLabel(Localization::string(QStringLiteral("top.status"), model_.language()), header);
    status->setObjectName(QStringLiteral("status"));
    styleText(status, 11, QFont::Normal, Theme::accentGreen);
    row->addWidget(status);
    return header;
}

QWidget* SidebarView::makeTabList() {
    auto* list = new QWidget(content_);
    list->setObjectName(QStringLiteral("tabList"));
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 6, 8, 0);
    column->setSpacing(2);
    const std::vector<TabGroup>& groups = tabGroups(developerTabs());
    for (const TabGroup& group : groups) {
        if (group.id != groups.front().id) {
            auto* separator = new QWidget(list);
            separator->setObjectName(QStringLiteral("groupSeparator"));
            auto* padding = new QVBoxLayout(separator);
            padding->setContentsMargins(10, 4, 10, 4);
            padding->addWidget(hairline(separator, 0.15));
            column->addWidget(separator);
        }
        for (const QString& id : group.tabIds) {
            const SettingsPage* page = pages_.registered(id);
            if (!page)
                continue;
            auto* row = new TabRow(Localization::string(page->labelKey, model_.language()), page->badge,
                                   model_.tab() == id, list);
            row->setObjectName(QStringLiteral("tab-") + id);
            connect(row, &QAbstractButton::clicked, this, [this, id] { model_.setTab(id); });
            column->addWidget(row);
        }
    }
    return list;
}

QWidget* SidebarView::makeDeveloperSwitch() {
    auto* box = new QWidget(content_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    auto* title = new QLabel(Localization::string(QStringLiteral("dev.tabs"), model_.language()), box);
    title->setObjectName(QStringLiteral("developerTabsTitle"));
    styleText(title, 12, QFont::Medium, Theme::textSecondary);
    row->addWidget(title);
    const QString description = Localization::string(QStringLiteral("dev.tabs_desc"), model_.language());
    if (!description.isEmpty())
        row->addWidget(new HelpIcon(model_, description, 11.5, PopoverEdge::trailing, box));
    row->addStretch(1);
    auto* toggle = new ToggleSwitch(box);
    toggle->setObjectName(QStringLiteral("developerTabs"));
    toggle->setChecked(developerTabs());
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        // The negation of what is stored now, whatever the switch hands over.
        defaults_.setValue(developerTabsKey, !developerTabs());
        rebuild();
    });
    row->addWidget(toggle);
    return box;
}

QWidget* SidebarView::makeFooter() {
    auto* footer = new QWidget(content_);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 8, 14, 14);
    auto* version = new QLabel(QStringLiteral("v") + SettingsModel::appVersion(), footer);
    version->setObjectName(QStringLiteral("version"));
    styleText(version, 10.5, QFont::Normal, Theme::textMuted, true);
    row->addWidget(version);
    row->addStretch(1);
    auto* memory = new QLabel(memoryReadout(residentMemoryBytes()), footer);
    memory->setObjectName(QStringLiteral("memory"));
    styleText(memory, 10.5, QFont::Normal, Theme::textMuted, true);
    row->addWidget(memory);
    return footer;
}

} // namespace velto
