#include "velto/app/main_menu.h"

#include "velto/settings/localization/localization.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>

namespace velto::MainMenu {
namespace {

// The menu's chords as a PC's keyboard makes them, with Control; each also answers to the Super key in its
// place, the key that stands for the Command key of the stored shortcuts. The menu shows the first.
QList<QKeySequence> chord(Qt::Key key, Qt::KeyboardModifiers others = {}) {
    return {QKeySequence(QKeyCombination(others | Qt::ControlModifier, key)),
            QKeySequence(QKeyCombination(others | Qt::MetaModifier, key))};
}

// Calls the slot `name` (undo, copy, selectAll...) of the widget with the keyboard focus, when it has one.
void toFocusWidget(const char* name) {
    QWidget* widget = QApplication::focusWidget();
    if (widget && widget->metaObject()->indexOfMethod(QByteArray(name) + "()") >= 0)
        QMetaObject::invokeMethod(widget, name);
}

void closeActiveWindow() {
    if (QWidget* window = QApplication::activeWindow())
        window->close();
}

void minimizeActiveWindow() {
    if (QWidget* window = QApplication::activeWindow())
        window->showMinimized();
}

void showAbout() {
    QMessageBox::about(QApplication::activeWindow(), QStringLiteral("Velto"),
                       QStringLiteral("Velto %1").arg(QApplication::applicationVersion()));
}

template <typename Action>
void addItem(QMenu* menu, const QString& text, const QList<QKeySequence>& shortcuts, Action action) {
    QAction* item = menu->addAction(text, menu, action);
    item->setShortcuts(shortcuts);
}

} // namespace

std::unique_ptr<QMenuBar> make(std::optional<AppLanguage> language, std::function<void()> closeSettings) {
    const AppLanguage chosen = language.value_or(Localization::currentLanguage());
    const auto text = [chosen](const char* key) {
        return Localization::string(QString::fromLatin1(key), chosen);
    };
    auto bar = std::make_unique<QMenuBar>();

    QMenu* application = bar->addMenu(QStringLiteral("Velto"));
    addItem(application, text("menu.about"), {}, &showAbout);
    application->addSeparator();
    // Only the settings window: Control-Q never closes another of the program's windows.
    addItem(application, text("menu.close"), chord(Qt::Key_Q),
            [closeSettings = std::move(closeSettings)] {
                if (closeSettings)
                    closeSettings();
            });
    addItem(application, text("menu.quit"), chord(Qt::Key_Q, Qt::AltModifier), &QApplication::quit);

    QMenu* edit = bar->addMenu(text("menu.edit"));
    addItem(edit, text("menu.undo"), chord(Qt::Key_Z), [] { toFocusWidget("undo"); });
    addItem(edit, text("menu.redo"), chord(Qt::Key_Z, Qt::ShiftModifier),
            [] { toFocusWidget("redo"); });
    edit->addSeparator();
    addItem(edit, text("menu.cut"), chord(Qt::Key_X), [] { toFocusWidget("cut"); });
    addItem(edit, text("menu.copy"), chord(Qt::Key_C), [] { toFocusWidget("copy"); });
    addItem(edit, text("menu.paste"), chord(Qt::Key_V), [] { toFocusWidget("paste"); });
    addItem(edit, text("menu.select_all"), chord(Qt::Key_A),
            [] { toFocusWidget("selectAll"); });

    QMenu* window = bar->addMenu(text("menu.window"));
    addItem(window, text("menu.close"), chord(Qt::Key_W), &closeActiveWindow);
    addItem(window, text("menu.minimize"), chord(Qt::Key_M), &minimizeActiveWindow);
    return bar;
}

} // namespace velto::MainMenu
