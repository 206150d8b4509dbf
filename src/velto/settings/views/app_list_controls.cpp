/*
 * Shows applications as labelled rows and lets the user add or remove them. AppLabel and
 * AddAppMenu look up names and icons by application id, and both look again when AppInfo reports
 * newly read entries. In AddAppMenu, a running application and one from the chooser both end in
 * pick(), which hands the id to the owner's callback and then queues the move of the keyboard
 * focus. That callback may replace the button itself, so the order of steps in pick() matters.
 */
#include "velto/settings/views/app_list_controls.h"

#include "velto/settings/model/app_info.h"
#include "velto/settings/views/app_chooser.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/theme/symbol_images.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace velto {

QIcon applicationIcon(const QString& iconName) {
    // Without a desktop that names an icon theme, Qt knows none but its bare default; Adwaita is installed.
    static const bool adwaitaBehind = [] {
        // The static initialiser runs this once, on the first call, before any theme lookup below.
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)adwaitaBehind;
    if (QDir::isAbsolutePath(iconName) && QFileInfo::exists(iconName))
        return QIcon(iconName);
    // An absolute path that does not exist skips the theme lookup, as does an empty name; both get
    // the generic icon. A plain name such as "firefox" is looked up in the theme first.
    if (!iconName.isEmpty() && !QDir::isAbsolutePath(iconName)) {
        if (QIcon icon = QIcon::fromTheme(iconName); !icon.isNull())
            return icon;
    }
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

AppLabel::AppLabel(const QString& applicationId, QWidget* parent)
    : QWidget(parent)
    , applicationId_(applicationId) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("appIcon"));
    icon_->setFixedSize(20, 20);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("appName"));
    styleText(name_, 12, QFont::Medium, Theme::textPrimary);
    texts->addWidget(name_);
    auto* id = new QLabel(applicationId, this);
    id->setObjectName(QStringLiteral("appId"));
    styleText(id, 9.5, QFont::Normal, Theme::textSecondary, true);
    texts->addWidget(id);
    row->addLayout(texts);
    // Must follow the creation of icon_ and name_, since it writes to both.
    showIdentity();
    entriesRead_ = AppInfo::onRead([this] { showIdentity(); });
}

void AppLabel::showIdentity() {
    const AppInfo::Identity identity = AppInfo::lookup(applicationId_);
    iconName_ = identity.icon;
    // The size is in logical pixels: at a device pixel ratio of 2, a 20 by 20 icon asks for 40 by
    // 40 real pixels and stays sharp.
    icon_->setPixmap(applicationIcon(identity.icon).pixmap(QSize(20, 20), devicePixelRatioF()));
    name_->setText(identity.name);
}

QString AppLabel::name() const {
    return name_->text();
}

QString AppLabel::iconName() const {
    return iconName_;
}

// Only a reference to `running` is kept, so that object must outlive the button. The excluded ids
// are a copy fixed at construction and do not follow later changes to the list.
AddAppMenu::AddAppMenu(const FocusedApplication& running, const QString& title, AppChooserTexts chooser,
                       std::set<QString> excluding, std::function<void(const QString& applicationId)> onPick,
                       QWidget* parent)
    : QPushButton(title, parent)
    , running_(running)
    , chooser_(std::move(chooser))
    , excluding_(std::move(excluding))
    , onPick_(std::move(onPick)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, &AddAppMenu::fill);
    setMenu(menu);
    // A closed menu needs no refresh here, because aboutToShow fills it before it opens.
    entriesRead_ = AppInfo::onRead([this] {
        if (this->menu()->isVisible())
            fill();
    });
}

void AddAppMenu::fill() {
    QMenu* items = menu();
    items->clear();
    for (const QString& id : AppInfo::runningApps(running_, excluding_)) {
        const AppInfo::Identity identity = AppInfo::lookup(id);
        QAction* pick = items->addAction(applicationIcon(identity.icon), identity.name);
        pick->setData(id);
        // The id is captured by value, as the loop's reference is gone by the time the action is
        // triggered.
        connect(pick, &QAction::triggered, this, [this, id] { this->pick(id); });
    }
    items->addSeparator();
    // Queued: the chooser is modal and must not run inside the menu's own event loop.
    items->addAction(chooser_.menuItem, this, &AddAppMenu::chooseInstalled, Qt::QueuedConnection);
}

void AddAppMenu::chooseInstalled() {
    const std::optional<ChosenApplication> chosen = chooseApp(this, chooser_);
    // The chooser is not told which ids are excluded, so an application already in the list can be
    // picked there; it is dropped here.
    if (chosen && !excluding_.contains(chosen->id))
        pick(chosen->id);
}

// Takes what it needs from the button before calling onPick_, and touches no member afterwards.
// The queued call has the window as its context, so Qt drops it if the window is destroyed first.
void AddAppMenu::pick(const QString& applicationId) {
    if (!onPick_)
        return;
    // The list is built again around the new row, and this button with it: what stays is the window, which
    // shows the new row once the event loop runs.
    QWidget* window = this->window();
    // The rebuilt button is searched for under this object name when the new row offers no control
    // to focus.
    const QString name = objectName();
    onPick_(applicationId);
    // Else the focus would go where the menu or the chooser left it: the button, which is gone.
    QMetaObject::invokeMethod(
        window,
        [window, applicationId, name] {
            // Tests the Tab bit of the policy: StrongFocus contains it and passes, while
            // ClickFocus and NoFocus do not.
            const auto takesFocus = [](const QWidget* widget) {
                return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
            };
            for (QWidget* row : window->findChildren<QWidget*>()) {
                // Widgets without the property give an empty string and are skipped. Hidden rows
                // with the same id are passed over too.
                if (row->property("applicationId").toString() != applicationId || !row->isVisible())
                    continue;
                for (QWidget* control : row->findChildren<QWidget*>()) {
                    if (takesFocus(control)) {
                        control->setFocus(Qt::OtherFocusReason);
                        return;
                    }
                }
            }
            // Reached only when no visible row for this id had a control that takes focus.
            for (QWidget* added : window->findChildren<QWidget*>(name)) {
                if (takesFocus(added)) {
                    added->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

RemoveButton::RemoveButton(std::function<void()> action, const QString& label, QWidget* parent)
    : QToolButton(parent) {
    setAutoRaise(true);
    setToolTip(label);
    setAccessibleName(label);
    const QImage symbol = symbolImage(u"minus.circle.fill", SymbolStyle{.pointSize = 13, .color = Theme::textSecondary});
    setIcon(QIcon(QPixmap::fromImage(symbol)));
    setIconSize(QSize(16, 16));
    // The connection owns the callback and lives as long as the button. An empty callback makes a
    // click do nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace velto

#include "moc_app_list_controls.cpp"
