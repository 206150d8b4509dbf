#include "velto/settings/views/detail_container_view.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_pages.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

DetailContainerView::DetailContainerView(SettingsModel& model, const SettingsPages& pages, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , pages_(pages) {
    setObjectName(QStringLiteral("detail"));
    setMinimumWidth(minimumColumnWidth);
    fillBackground(this, Theme::bgPage);
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == SettingsProperty::tab || property == SettingsProperty::language)
            rebuild();
        else if (property == SettingsProperty::config)
            showSwitchValue();
        else if (property == SettingsProperty::configSaveError)
            showSaveError();
    });
    rebuild();
}

const SettingsPage* DetailContainerView::page() const {
    return pages_.find(model_.tab());
}

void DetailContainerView::rebuild() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    const SettingsPage* shown = page();
    const AppLanguage language = model_.language();
    content_ = new QWidget(this);
    QVBoxLayout* column = tightColumn(content_);

    auto* header = new QWidget(content_);
    auto* band = new QHBoxLayout(header);
    // The window manager draws the title bar above: the 38 points from the window's top lose its 28.
    band->setContentsMargins(26, 10, 26, 12);
    band->setSpacing(14);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(7);
    auto* title = new QLabel(shown ? Localization::string(shown->titleKey, language) : QString(), header);
    title->setObjectName(QStringLiteral("pageTitle"));
    styleText(title, 15, QFont::Bold, Theme::textPrimary);
    titleLine->addWidget(title);
    const QString description = shown ? Localization::string(shown->descriptionKey, language) : QString();
    if (!description.isEmpty())
        titleLine->addWidget(new HelpIcon(model_, description, 12.5, PopoverEdge::bottom, header));
    titleLine->addStretch(1);
    titleColumn->addLayout(titleLine);
    saveError_ = new QLabel(header);
    saveError_->setObjectName(QStringLiteral("saveError"));
    saveError_->setWordWrap(true);
    styleText(saveError_, 11, QFont::Normal, Theme::orange);
    titleColumn->addWidget(saveError_);
    band->addLayout(titleColumn, 1);
    masterSwitch_ = nullptr;
    if (shown && shown->masterSwitch) {
        masterSwitch_ = new ToggleSwitch(header);
        masterSwitch_->setObjectName(QStringLiteral("masterSwitch"));
        const MasterSwitch turn = *shown->masterSwitch;
        connect(masterSwitch_, &QAbstractButton::clicked, this, [this, turn](bool on) {
            turn.set(model_, on);
            // An equal value notifies nothing: show the model's value again.
            showSwitchValue();
        });
        band->addWidget(masterSwitch_, 0, Qt::AlignVCenter);
    }
    column->addWidget(header);
    column->addWidget(hairline(content_));

    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("paneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollPastValueControls(scroll);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("paneBody"));
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(26, 18, 26, 36);
    stack->setSpacing(22);
    pane_ = shown && shown->makePane ? shown->makePane(model_) : nullptr;
    if (pane_)
        stack->addWidget(pane_);
    stack->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    layout()->addWidget(content_);
    showSwitchValue();
    showSaveError();
}

void DetailContainerView::showSwitchValue() {
    const SettingsPage* shown = page();
    if (masterSwitch_ && shown && shown->masterSwitch)
        masterSwitch_->setChecked(shown->masterSwitch->read(model_.config()));
}

void DetailContainerView::showSaveError() {
    if (!saveError_)
        return;
    const std::optional<QString>& reason = model_.configSaveError();
    saveError_->setText(reason.value_or(QString()));
    saveError_->setVisible(reason.has_value());
}

} // namespace velto
