#include "velto/settings/window/settings_window_controller.h"

#include "platform/window_destroy_events.h"
#include "velto/settings/views/alert_question.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/theme/accessible_role.h"
#include "velto/theme/screen_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace velto {
namespace {

// The user-defaults key of the settings window's saved frame: "x y width height" of the window's client area
// (menu bar and content) in screen coordinates.
const QString frameKey = QStringLiteral("settingsWindowFrame");
// The key earlier versions saved it under; read while the new one is not there, and removed at the next save.
const QString earlierFrameKey = QStringLiteral("NSWindow Frame VeltoSettings");

const QColor background(18, 18, 20);

std::optional<QRect> readFrame(const QSettings& defaults) {
    const QString stored = defaults.value(defaults.contains(frameKey) ? frameKey : earlierFrameKey).toString();
    const QStringList parts = stored.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// Waits for its window to be exposed (mapped and drawn on the screen) and then calls its callback once; goes
// with the window when that goes first.
class ExposureWait final : public QObject {
public:
    ExposureWait(QWindow& window, std::function<void()> exposed)
        : QObject(&window)
        , exposed_(std::move(exposed)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && exposed_) {
            std::exchange(exposed_, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> exposed_;
};

} // namespace

// The top-level window: hides on close, and tells its owner of the close (and whether another client destroyed
// it) and of every move and resize while it is shown.
class SettingsWindowFrame final : public QWidget {
public:
    SettingsWindowFrame(QSettings& defaults, std::function<void(bool destroyed)> closed)
        : defaults_(defaults)
        , closed_(std::move(closed)) {}

    void saveFrame() {
        const QRect frame = geometry();
        defaults_.remove(earlierFrameKey);
        defaults_.setValue(frameKey, QStringLiteral("%1 %2 %3 %4")
                                         .arg(frame.x())
                                         .arg(frame.y())
                                         .arg(frame.width())
                                         .arg(frame.height()));
    }

protected:
    // However the window goes, it counts as closed: a window that another client destroyed is gone from the
    // screen while the widget still counts as shown, and showing it again would show nothing.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override {
        if (windowDestroyedByWindowSystem(eventType, message)) {
            closed_(/*destroyed=*/true);
            return true;
        }
        return QWidget::nativeEvent(eventType, message, result);
    }
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (!isVisible())
            return;
        saveFrame();
        closed_(/*destroyed=*/false);
    }
    // Escape that no control took (a help text open, a shortcut being recorded, a list open take it first)
    // closes the window, as in a dialog; not while a text field has the focus, where it belongs to the
    // typing.
    void keyPressEvent(QKeyEvent* event) override {
        const QWidget* focused = QApplication::focusWidget();
        const bool typing = qobject_cast<const QLineEdit*>(focused) || qobject_cast<const QPlainTextEdit*>(focused) ||
                            qobject_cast<const QTextEdit*>(focused);
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !typing) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (isVisible())
            saveFrame();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (isVisible())
            saveFrame();
    }

private:
    QSettings& defaults_;
    std::function<void(bool destroyed)> closed_;
};

SettingsWindowController::SettingsWindowController(SettingsServices services, const RootMaker& makeRoot,
                                                   MenuMaker makeMenu, std::function<void()> onClose,
                                                   const WorkScreen& screens)
    : makeMenu_(std::move(makeMenu))
    , onClose_(std::move(onClose)) {
    QSettings& defaults = services.defaults;
    services.rebuildMenu = [this](AppLanguage language) { rebuildMenu(language); };
    services.ask = [this](const AlertQuestion& question) { return askInAlertOver(question, window_.get()); };
    model_ = std::make_unique<SettingsModel>(std::move(services));
    window_ = std::make_unique<SettingsWindowFrame>(defaults, [this](bool destroyed) { windowClosed(destroyed); });

    SettingsWindowFrame& window = *window_;
    window.setWindowTitle(QStringLiteral("Velto"));
    // A plain widget made a window reads as a filler; a screen reader finds an application's windows as frames,
    // named by their titles.
    exposeAs(&window, QAccessible::Window, QString());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::unique_ptr<QWidget> root = makeRoot(*model_);
    root->setMinimumSize(minimumContentWidth, minimumContentHeight);
    layout->addWidget(root.release());
    rebuildMenu(model_->language());

    const int menuHeight = layout->menuBar()->sizeHint().height();
    // Declared on the window itself, so that it reaches the window manager's size hints: the layout's own
    // minimum holds only for resizes that Qt makes.
    window.setMinimumSize(minimumContentWidth, minimumContentHeight + menuHeight);
    window.resize(contentWidth, contentHeight + menuHeight);
    if (const QScreen* screen = screens.screen()) {
        QRect centred(QPoint(), window.size());
        centred.moveCenter(screen->availableGeometry().center());
        window.move(centred.topLeft());
    }
    if (const std::optional<QRect> saved = readFrame(defaults))
        window.setGeometry(ScreenPlacement::keptOnScreens(
            QRect(saved->topLeft(), QSize(std::max(saved->width(), window.minimumSizeHint().width()),
                                          std::max(saved->height(), window.minimumSizeHint().height())))));
    // Its title bar and borders count too, and the window manager tells them only once it has framed it.
    ScreenPlacement::keepFramedWindowWhole(window);
}

SettingsWindowController::~SettingsWindowController() {
    // The views go before the model they show.
    window_.reset();
    model_.reset();
}

QWidget& SettingsWindowController::window() {
    return *window_;
}

void SettingsWindowController::reload() {
    model_->reload();
}

const Config& SettingsWindowController::config() const {
    return model_->config();
}

void SettingsWindowController::setConfig(const Config& config) {
    model_->setConfig(config);
}

void SettingsWindowController::show() {
    // Raising and activating leave a minimized window minimized: it is restored first, keeping whether it was
    // maximized.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::whenShown(std::function<void(Showing)> done) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        done(Showing::noDisplay);
        return;
    }
    QWindow* const handle = window_->windowHandle();
    if (!handle || !window_->isVisible())
        return;
    if (handle->isExposed()) {
        done(Showing::shown);
        return;
    }
    new ExposureWait(*handle, [done = std::move(done)] { done(Showing::shown); });
}

void SettingsWindowController::performClose() {
    window_->close();
}

void SettingsWindowController::rebuildMenu(AppLanguage language) {
    std::unique_ptr<QMenuBar> bar = makeMenu_(language, [this] { performClose(); });
    // The bar draws on the window's dark background: its texts take the window's light colour, not the
    // desktop's dark one. Its menus are windows of their own, in the desktop's colours.
    QPalette shades = bar->palette();
    shades.setColor(QPalette::Window, background);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        shades.setColor(role, Theme::textPrimary);
    shades.setColor(QPalette::Highlight, Theme::bgItemActive);
    shades.setColor(QPalette::HighlightedText, Theme::textPrimary);
    bar->setPalette(shades);
    auto* layout = static_cast<QVBoxLayout*>(window_->layout());
    QWidget* old = layout->menuBar();
    layout->setMenuBar(bar.release());
    delete old;
}

void SettingsWindowController::windowClosed(bool destroyed) {
    // The shell's handler drops this controller: it runs once the close has returned, and not at all when
    // the window went first, or when it was closed and then shown again meanwhile (a request for the settings
    // that came with the close). A window another client destroyed cannot be shown again.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [this, destroyed, window = QPointer<QWidget>(window_.get())] {
                           if (window && (destroyed || !window->isVisible()))
                               onClose_();
                       });
}

} // namespace velto
