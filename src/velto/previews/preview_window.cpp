#include "velto/previews/preview_window.h"

#include "velto/previews/preview_page.h"
#include "velto/previews/preview_profile.h"
#include "velto/previews/preview_schemes.h"
#include "velto/theme/screen_placement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineScript>

namespace velto {
namespace {

// Space closes the window unless the focused element of the page takes typed text. The page decides on the
// key itself: it is the one that knows where the focus is when the key comes, after every click before it.
constexpr char spaceClosesUnlessEditing[] = R"((function () {
    function takesText(element) {
        if (!element) return false;
        if (element.isContentEditable) return true;
        if (element.tagName === "TEXTAREA" || element.tagName === "SELECT") return true;
        if (element.tagName !== "INPUT") return false;
        return !/^(button|checkbox|radio|submit|reset|image|color|file|range)$/i.test(element.type);
    }
    addEventListener("keydown", function (event) {
        if (event.key !== " " || event.repeat || event.isComposing) return;
        if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
        if (takesText(document.activeElement)) return;
        event.preventDefault();
        location.search = "%1";
    }, true);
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
    page_->setCloseAsked([this] { close(); });
    QWebEngineScript space;
    space.setSourceCode(
        QString::fromLatin1(spaceClosesUnlessEditing).arg(QLatin1String(PreviewPage::closeQuery)));
    space.setInjectionPoint(QWebEngineScript::DocumentCreation);
    space.setWorldId(QWebEngineScript::ApplicationWorld);
    page_->scripts().insert(space);
    connect(page_.get(), &QWebEnginePage::loadFinished, this, [this] { pageDecidesSpace_ = true; });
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
    if (key->isAutoRepeat())
        return false;
    // Control+W closes it as it closes the settings and most windows of the desktop.
    if (key->key() == Qt::Key_W && key->modifiers() == Qt::ControlModifier) {
        close();
        return true;
    }
    if (key->modifiers() != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Before its page is there, nothing in it can have the focus; a Space the page gets it decides itself.
    if (key->key() == Qt::Key_Space && !pageDecidesSpace_)
        close();
    return false;
}

} // namespace velto
