#include "velto/previews/settings/live_preview_frame.h"

#include "velto/previews/settings/html_preview_maker.h"
#include "velto/settings/views/settings_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

namespace velto {

namespace {

constexpr double cornerRadius = 6;

QPainterPath roundedOutline(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

// The outline drawn over the web view; clicks pass through it to the page.
class PreviewOutline final : public QWidget {
public:
    explicit PreviewOutline(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::borderStrong, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        painter.drawPath(roundedOutline(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25)));
    }
};

} // namespace

LivePreviewFrame::LivePreviewFrame(HTMLPreviewLoader loader, int height, QWidget* parent)
    : QWidget(parent)
    , loader_(std::move(loader)) {
    setObjectName(QStringLiteral("livePreview"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    outline_ = new PreviewOutline(this);
}

void LivePreviewFrame::showPage(const QString& html) {
    page_ = html;
    if (view_)
        view_->showPage(page_);
}

void LivePreviewFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (view_ || viewComing_)
        return;
    viewComing_ = true;
    loader_.prepareWindow(this);
    window()->installEventFilter(this);
}

bool LivePreviewFrame::eventFilter(QObject* watched, QEvent* event) {
    // The window is about to draw what changed, the new page among it: the view, whose plugin can take seconds
    // to load the first time, is made once that drawing is on the screen.
    if (watched == window() && event->type() == QEvent::UpdateRequest) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &LivePreviewFrame::makeView);
    }
    return QWidget::eventFilter(watched, event);
}

void LivePreviewFrame::makeView() {
    viewComing_ = false;
    // Hidden meanwhile: the next showing starts over.
    if (view_ || !isVisible())
        return;
    view_ = loader_.makeView(this);
    if (!view_)
        return;
    layout()->addWidget(view_);
    outline_->raise();
    // A page the model has not rendered yet (empty) stays unloaded.
    view_->showPage(page_);
}

void LivePreviewFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    outline_->setGeometry(rect());
    outline_->raise();
    setMask(QRegion(roundedOutline(QRectF(rect())).toFillPolygon().toPolygon()));
}

} // namespace velto

#include "moc_live_preview_frame.cpp"
