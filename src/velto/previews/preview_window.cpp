#include "velto/previews/preview_window.h"

#include "velto/previews/preview_page.h"
#include "velto/previews/preview_profile.h"
#include "velto/previews/preview_schemes.h"
#include "velto/theme/screen_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace velto {
namespace {

// Whether the focused element of the page takes typed text.
constexpr char focusTakesText[] = R"((function () {
    const element = document.activeElement;
    if (!element) return false;
    if (element.isContentEditable) return true;
    if (element.tagName === "TEXTAREA" || element.tagName === "SELECT") return true;
    if (element.tagName !== "INPUT") return false;
    return !/^(button|checkbox|radio|submit|reset|image|color|file|range)$/i.test(element.type);
})())";

} // namespace

PreviewWindow::PreviewWindow(PreviewReply reply, const QString& filePath,
                             std::function<void(const QUrl&)> openLink, const WorkScreen& screens) {
    const QUrl pageUrl = PreviewSchemes::pageUrl(filePath);
    setWindowTitle(reply.title);
    if (const QScreen* screen = screens.screen()) {
        const QRect available = screen->availableGeometry();
        QRect frame(QPoint(), fittedSize(reply.contentSize, available.size()));
        frame.moveCenter(available.center());
        setGeometry(frame);
    } else {
        resize(reply.contentSize);
    }
    // Its title bar and borders count too, and the window manager tells them only once it has framed it.
    ScreenPlacement::keepFramedWindowWhole(*this);

    profile_ = PreviewProfile::make(std::make_shared<const PreviewReply>(std::move(reply)), pageUrl).profile;

    page_ = std::make_unique<PreviewPage>(
        profile_.get(), pageUrl, openLink ? std::move(openLink) : &PreviewPage::openWithDesktop, nullptr);
    setPage(page_.get());
    page_->load(pageUrl);
    qApp->installEventFilter(this);
}

PreviewWindow::~PreviewWindow() {
    qApp->removeEventFilter(this);
    setPage(nullptr);
}

QSize PreviewWindow::fittedSize(QSize content, QSize available) {
    return content.boundedTo(available);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || key->modifiers() != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key->key() == Qt::Key_Space)
        closeUnlessEditing();
    // Space still reaches the page: in a text field it is typed.
    return false;
}

void PreviewWindow::closeUnlessEditing() {
    page_->runJavaScript(QString::fromLatin1(focusTakesText), QWebEngineScript::ApplicationWorld,
                         [window = QPointer<PreviewWindow>(this)](const QVariant& editing) {
                             if (window && !editing.toBool())
                                 window->close();
                         });
}

} // namespace velto
