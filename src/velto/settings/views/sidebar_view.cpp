#include "velto/settings/views/sidebar_view.h"

#include "base/byte_count.h"
#include "base/own_memory.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/keyboard_focus.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_pages.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/theme/accessible_role.h"
#include "velto/theme/elided_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVBoxLayout>

namespace velto {

namespace {

const QString developerTabsKey = QStringLiteral("enableDeveloperTabs");

// A tab's badge: its text on a rounded, faintly lighter background.
class Badge final : public QLabel {
public:
    Badge(const QString& text, QWidget* parent)
        : QLabel(text, parent)
        , background_(255, 255, 255) {
        setContentsMargins(5, 1, 5, 1);
    }
    void setBackgroundOpacity(double opacity) {
        background_.setAlphaF(static_cast<float>(opacity));
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(background_);
            painter.drawRoundedRect(QRectF(rect()), 3, 3);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor background_;
};

// One tab of the list: its label and badge on the selection's rounded background. Reached by Tab and chosen
// by Space; Up and Down choose the tab above or below and take the focus there.
class TabRow final : public QAbstractButton {
public:
    TabRow(const QString& label, const QString& badge, bool selected, QWidget* parent)
        : QAbstractButton(parent) {
        setFocusPolicy(Qt::TabFocus);
        setCheckable(false);
        // Its texts are child labels, which a screen reader does not read as the button's name; it reads a
        // tab of the list, selected or not.
        exposeAs(this, QAccessible::PageTab, label);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        text_ = new ElidedLabel(label, this);
        text_->setObjectName(QStringLiteral("tabLabel"));
        layout->addWidget(text_, 1);
        layout->addSpacing(4);
        tag_ = new Badge(badge, this);
        tag_->setObjectName(QStringLiteral("tabBadge"));
        layout->addWidget(tag_, 0, Qt::AlignVCenter);
        setSelected(selected);
    }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) {
        selected_ = selected;
        exposeSelected(*this, selected);
        styleText(text_, 12.5, QFont::Medium, selected ? Theme::textPrimary : Theme::textSecondary);
        QColor tagText = Theme::textPrimary;
        tagText.setAlphaF(0.8f);
        styleText(tag_, 9.5, QFont::Normal, selected ? tagText : Theme::textMuted, true);
        tag_->setBackgroundOpacity(selected ? 0.15 : 0.06);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (selected_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::bgItemActive);
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        paintFocusRing(painter, this, QRectF(rect()), 6);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return chooses the tab as Space does: a list entry, not a push button waiting for its release.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
        if (step == 0) {
            QAbstractButton::keyPressEvent(event);
            return;
        }
        // The rows are the list's only buttons, its children in the order they were made: the list's order.
        const QList<QAbstractButton*> rows =
            parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
        const qsizetype to = rows.indexOf(this) + step;
        // The first and the last row keep the focus.
        if (to >= 0 && to < rows.size()) {
            rows[to]->setFocus(Qt::TabFocusReason);
            rows[to]->click();
        }
    }

private:
    ElidedLabel* text_;
    Badge* tag_;
    bool selected_ = false;
};

} // namespace

QString memoryReadout(qint64 residentBytes, const QLocale& language) {
    return QStringLiteral("0.0% CPU · ") + formatByteCount(residentBytes, ByteCountStyle::memory, language);
}

SidebarView::SidebarView(SettingsModel& model, QSettings& defaults, const SettingsPages& pages,
                         QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , defaults_(defaults)
    , pages_(pages) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(columnWidth);
    fillBackground(this, Theme::bgSidebar);
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        // Another tab moves the selection and takes the readings anew; the list is rebuilt only when its
        // layout changed meanwhile.
        if (property == SettingsProperty::language ||
            (property == SettingsProperty::tab && developerTabs() != shownDeveloperTabs_))
            rebuild();
        else if (property == SettingsProperty::tab)
            select();
    });
    rebuild();
}

bool SidebarView::developerTabs() const {
    return defaults_.value(developerTabsKey, false).toBool();
}

void SidebarView::select() {
    // The tab rows are the buttons named after their tabs (a row has no meta-object of its own to find it
    // by).
    const QString selected = QStringLiteral("tab-") + model_.tab();
    for (QAbstractButton* button : content_->findChildren<QAbstractButton*>()) {
        if (button->objectName().startsWith(QLatin1String("tab-")))
            static_cast<TabRow*>(button)->setSelected(button->objectName() == selected);
    }
    if (memory_)
        memory_->setText(memoryReadout(residentMemoryBytes(), Localization::locale(model_.language())));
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
    shownDeveloperTabs_ = developerTabs();
    const std::vector<TabGroup>& groups = tabGroups(shownDeveloperTabs_);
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
    nameControl(toggle, title->text());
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
    memory_ =
        new QLabel(memoryReadout(residentMemoryBytes(), Localization::locale(model_.language())), footer);
    memory_->setObjectName(QStringLiteral("memory"));
    styleText(memory_, 10.5, QFont::Normal, Theme::textMuted, true);
    row->addWidget(memory_);
    return footer;
}

} // namespace velto

#include "moc_sidebar_view.cpp"
