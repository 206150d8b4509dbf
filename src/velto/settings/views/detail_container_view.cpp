/*
 * Builds the right part of the settings window and replaces it as a whole when the tab or the
 * language changes. Each rebuild looks up the page for the model's tab, then makes a header and a
 * scrolled pane under a fresh content widget, and hands the keyboard focus across from the old
 * content to the new. The save error is the exception: its label follows the model on its own and
 * changes in place.
 */
#include "velto/settings/views/detail_container_view.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/config_save_text.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/keyboard_focus.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_pages.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

// Both references are kept, not copied, so the model and the pages must outlive the view.
DetailContainerView::DetailContainerView(SettingsModel& model, const SettingsPages& pages, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , pages_(pages) {
    setObjectName(QStringLiteral("detail"));
    setMinimumWidth(minimumColumnWidth);
    fillBackground(this, Theme::bgPage);
    tightColumn(this);
    follow(model_, this, {SettingsProperty::tab, SettingsProperty::language}, [this] { rebuild(); });
}

const SettingsPage* DetailContainerView::page() const {
    return pages_.find(model_.tab());
}

void DetailContainerView::rebuild() {
    // Read before the old content is hidden: hiding a focused widget makes Qt move the focus away,
    // and the place would be lost.
    const FocusPlace focused = FocusPlace::of(content_);
    // Hiding takes the old content off the screen at once and closes a popover its help icon has
    // open. Deletion waits for the event loop, because the change may come from a control inside
    // this content whose handler is still running.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    // May be null; the title is then empty, and help icon, switch and pane are left out.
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
    auto* saveError = new QLabel(header);
    saveError->setObjectName(QStringLiteral("saveError"));
    saveError->setWordWrap(true);
    styleText(saveError, 11, QFont::Normal, Theme::orange);
    // The captured language cannot go stale, since a language change replaces this label too.
    // Without an error the label is hidden and takes no room in the header.
    follow(model_, saveError, {SettingsProperty::configSaveError}, [this, saveError, language] {
        const std::optional<ConfigSaveError>& failure = model_.configSaveError();
        saveError->setText(failure ? configSaveText(*failure, language) : QString());
        saveError->setVisible(failure.has_value());
    });
    titleColumn->addWidget(saveError);
    band->addLayout(titleColumn, 1);
    if (shown && shown->masterSwitch) {
        ToggleSwitch* masterSwitch = bindSwitch(model_, "masterSwitch", *shown->masterSwitch);
        band->addWidget(masterSwitch, 0, Qt::AlignVCenter);
        // The feature's switch, named by the page it turns on.
        nameControl(masterSwitch, title->text());
    }
    column->addWidget(header);
    column->addWidget(hairline(content_));

    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("paneScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes through the pane's controls, which scroll into view, not to the scroll area itself.
    scroll->setFocusPolicy(Qt::NoFocus);
    scrollPastValueControls(scroll);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("paneBody"));
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(26, 18, 26, 36);
    stack->setSpacing(22);
    // Null for a page without a pane factory, so pane() does not go on returning the previous
    // tab's pane.
    pane_ = shown && shown->makePane ? shown->makePane(model_) : nullptr;
    if (pane_)
        stack->addWidget(pane_);
    stack->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns the body's background filling on; the page background
    // would otherwise be covered.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    layout()->addWidget(content_);
    // Comes last because the kept place is matched against object names and parents up to the
    // content widget, so the whole new tree has to stand.
    focused.restoreIn(content_);
}

} // namespace velto

#include "moc_detail_container_view.cpp"
